#!/usr/bin/env python3
"""Updates and syncs of an archive through VELMOR.dll under Wine (zip_host
--update): unchanged entries copied as their bytes, a sync giving a fresh
zip's bytes, other writers' archives updated and read whole by unzip, 7zz,
Python's zipfile and bsdtar, what counts as changed, and what is refused or
cancelled leaving the old archive as it was."""
import io
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from archives import entry_name, zip_host  # noqa: E402
from winetests import WineTestCase, main, win  # noqa: E402

NEW, UPDATE, SYNC = 0, 1, 2
WRITTEN, INCOMPLETE, DISK_FULL, CANCELLED, TEST_FAILED, NOT_AN_ARCHIVE, DAMAGED_ARCHIVE = 1, 2, -6, -8, -9, -11, -21
IS_FOLDER, WRONG_CRC = 2, 21
SECRET = "secret"


def run(archive, paths, mode, threads=None, options=()):
    """Zips paths into archive in mode; (status, sentence, problems)."""
    out = zip_host(win(archive), [win(p) for p in paths], threads=threads,
                   options=["--update", str(mode)] + list(options))
    status = int(re.search(r"^status (-?\d+)$", out, re.M).group(1))
    sentence = re.search(r"^sentence (.*)$", out, re.M).group(1)
    problems = [(int(m.group(1)), m.group(2)) for m in re.finditer(r"^problem (\d+) (.*)$", out, re.M)]
    return status, sentence, problems


def read(path):
    with open(path, "rb") as f:
        return f.read()


def counts(sentence):
    """(copied, replaced, added, dropped) as the sentence tells them."""
    m = re.search(r"(\d+) entries copied as they were, (\d+) replaced, (\d+) added, (\d+) dropped", sentence)
    assert m, sentence
    return tuple(int(g) for g in m.groups())


def records(archive):
    """Each entry's name -> its record as it lies in the archive (local
    header, data and data descriptor: bytes that hold no offset) and its
    directory record's fields other than the offset."""
    with open(archive, "rb") as f:
        raw = f.read()
    found = {}
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            start = info.header_offset
            name_length, extra_length = struct.unpack("<HH", raw[start + 26:start + 30])
            end = start + 30 + name_length + extra_length + info.compress_size
            if info.flag_bits & 8:
                end += (4 if raw[end:end + 4] == b"PK\x07\x08" else 0) + 12
            central = (info.create_system, info.create_version, info.extract_version, info.flag_bits,
                       info.compress_type, info.date_time, info.CRC, info.compress_size, info.file_size,
                       info.extra, info.comment, info.internal_attr, info.external_attr)
            found[info.filename] = (raw[start:end], central)
    return found


# A last-access time after every last-write time here, within the day.
LATER = time.time_ns() + 3600 * 10 ** 9


def fixed_access_times(folder):
    """Gives every file below folder the same last-access time, LATER:
    reading it then leaves it as it is, and each zip records the same."""
    later = LATER
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            os.utime(path, ns=(later, os.stat(path).st_mtime_ns))


class UnwrittenBack(io.RawIOBase):
    """A file that cannot seek: Python's zipfile then writes data descriptors."""

    def __init__(self, out):
        self.out = out

    def writable(self):
        return True

    def write(self, data):
        return self.out.write(data)


class UpdateCase(WineTestCase):
    prefix = "velmor-update-"

    def tree(self, files):
        """Writes files (relative name -> bytes) under a folder of its own;
        their paths, in the order given."""
        paths = []
        for name, data in files.items():
            paths.append(self.file(os.path.join("tree", name), data))
        fixed_access_times(os.path.join(self.dir, "tree"))
        return paths

    def assert_readers_accept(self, archive, expected, password=None):
        """unzip, 7zz, Python's zipfile and bsdtar each read every entry whole,
        with the names and bytes of expected (in the archive's order)."""
        secret = ["-P", password] if password else []
        for command in (["unzip", "-tq"] + secret, ["7zz", "t", "-bd"] + (["-p" + password] if password else [])):
            result = subprocess.run(command + [archive], capture_output=True, text=True, errors="replace")
            self.assertEqual(result.returncode, 0, " ".join(command) + ": " + result.stdout + result.stderr)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), list(expected))
            for name, data in expected.items():
                self.assertEqual(z.read(name, pwd=password.encode() if password else None), data, name)
        out = os.path.join(self.dir, "bsdtar-out")
        shutil.rmtree(out, True)
        os.makedirs(out)
        command = ["bsdtar", "-x", "-f", archive, "-C", out] + (["--passphrase", password] if password else [])
        result = subprocess.run(command, capture_output=True, text=True, errors="replace")
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, data in expected.items():
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), data, "bsdtar: " + name)


class Sync(UpdateCase):
    def test_an_unchanged_folder_keeps_its_bytes_and_a_changed_one_gets_a_fresh_zips(self):
        rnd = random.Random(38)
        files = {
            "log.txt": b"2026-12-26 request served\r\n" * 20000,
            "photo.jpg": rnd.randbytes(300000),  # does not shrink: stored
            "empty.txt": b"",
            "large.bin": (rnd.randbytes(1000) + b"x" * 3000) * 1500,  # two pieces of 4 MiB
            "sub/notes.txt": b"notes\n" * 100,
            "sub/gone.txt": b"to be removed",
        }
        paths = self.tree(files)
        archive = os.path.join(self.dir, "a.zip")
        self.assertEqual(run(archive, paths, NEW)[0], WRITTEN)
        with open(archive, "rb") as f:
            first = f.read()
        for threads in (1, 4):
            status, sentence, _ = run(archive, paths, SYNC, threads=threads)
            self.assertEqual(status, WRITTEN, sentence)
            self.assertEqual(counts(sentence), (6, 0, 0, 0))
            with open(archive, "rb") as f:
                self.assertEqual(f.read(), first, "%d threads" % threads)

        with open(paths[0], "ab") as f:
            f.write(b"one more line\r\n")
        os.utime(paths[4], ns=(os.stat(paths[4]).st_atime_ns, os.stat(paths[4]).st_mtime_ns + 10 ** 9 * 60))
        os.remove(paths[5])
        added = self.file("tree/sub/new.txt", b"new\n" * 50)
        fixed_access_times(os.path.join(self.dir, "tree"))
        now = paths[:5] + [added]
        status, sentence, _ = run(archive, now, SYNC)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (3, 2, 1, 1)), sentence)
        fresh = os.path.join(self.dir, "fresh.zip")
        self.assertEqual(run(fresh, now, NEW, threads=1)[0], WRITTEN)
        with open(archive, "rb") as a, open(fresh, "rb") as b:
            self.assertEqual(a.read(), b.read())
        names = [entry_name(p) for p in now]
        self.assert_readers_accept(archive, {n: read(p) for n, p in zip(names, now)})

    def test_an_archive_that_would_come_out_the_same_is_left_untouched(self):
        paths = self.tree({"a.txt": b"alpha\n" * 100, "b.txt": b"beta\n" * 100, "sub/c.txt": b"gamma\n" * 30})
        archive = os.path.join(self.dir, "a.zip")
        self.assertEqual(run(archive, paths, NEW)[0], WRITTEN)
        first = read(archive)
        # A date no new file would have.
        old = LATER - 7 * 86400 * 10 ** 9
        os.utime(archive, ns=(old, old))
        for mode, listed, options in ((SYNC, paths, []), (SYNC, paths, ["--read-back"]), (UPDATE, paths[1:2], [])):
            with self.subTest(mode=mode, listed=len(listed), options=options):
                status, sentence, _ = run(archive, listed, mode, options=options)
                self.assertEqual((status, counts(sentence)), (WRITTEN, (3, 0, 0, 0)), sentence)
                self.assertEqual(os.stat(archive).st_mtime_ns, old)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.zip", "tree"])
        # Another order, or bytes before the archive (a stub, not copied):
        # the archive comes out otherwise, and is written anew.
        reordered = paths[::-1]
        fresh = os.path.join(self.dir, "fresh.zip")
        self.assertEqual(run(fresh, reordered, NEW, threads=1)[0], WRITTEN)
        status, sentence, _ = run(archive, reordered, SYNC)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (3, 0, 0, 0)), sentence)
        self.assertEqual(read(archive), read(fresh))
        self.assertNotEqual(os.stat(archive).st_mtime_ns, old)
        with open(archive, "wb") as f:
            f.write(b"#!/bin/sh\nexit 0\n" + first)
        status, sentence, _ = run(archive, paths, SYNC)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (3, 0, 0, 0)), sentence)
        self.assertEqual(read(archive), first)

    def test_update_keeps_entries_of_files_not_listed_and_adds_new_ones_at_the_end(self):
        paths = self.tree({"a.txt": b"alpha\n" * 100, "b.txt": b"beta\n" * 100, "c.txt": b"gamma\n" * 100})
        archive = os.path.join(self.dir, "a.zip")
        run(archive, paths, NEW)
        before = records(archive)
        with open(paths[1], "wb") as f:
            f.write(b"beta, longer\n" * 100)
        d = self.file("tree/d.txt", b"delta\n" * 10)
        fixed_access_times(os.path.join(self.dir, "tree"))
        status, sentence, _ = run(archive, [d, paths[1]], UPDATE)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (2, 1, 1, 0)), sentence)
        after = records(archive)
        self.assertEqual(list(after), [entry_name(p) for p in paths + [d]])
        for kept in (paths[0], paths[2]):
            self.assertEqual(after[entry_name(kept)], before[entry_name(kept)])
        self.assert_readers_accept(archive, {entry_name(p): read(p) for p in paths + [d]})
        # With nothing listed, an update keeps the archive as it is.
        with open(archive, "rb") as f:
            kept = f.read()
        status, sentence, _ = run(archive, [], UPDATE)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (4, 0, 0, 0)), sentence)
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), kept)


class OtherWriters(UpdateCase):
    def other_archive(self, writer, paths, secret):
        """An archive of paths (and of secret, encrypted) written by writer,
        its entries named as our zip names them."""
        archive = os.path.join(self.dir, writer + ".zip")
        relative = [os.path.relpath(p, "/") for p in paths]
        if writer == "infozip":
            subprocess.run(["zip", "-q", "-X", archive] + relative, cwd="/", check=True)
            subprocess.run(["zip", "-q", "-P", SECRET, archive, os.path.relpath(secret, "/")], cwd="/", check=True)
        elif writer == "7zz":
            subprocess.run(["7zz", "a", "-tzip", "-bd", archive] + relative, cwd="/", check=True,
                           capture_output=True)
            subprocess.run(["7zz", "a", "-tzip", "-bd", "-p" + SECRET, archive, os.path.relpath(secret, "/")],
                           cwd="/", check=True, capture_output=True)
        else:
            # Python: a data descriptor after each entry (the file cannot
            # seek), and methods our reader does not read.
            with open(archive, "wb") as out, zipfile.ZipFile(UnwrittenBack(out), "w") as z:
                for i, path in enumerate(paths):
                    method = (zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA)[i % 3]
                    z.write(path, os.path.relpath(path, "/"), compress_type=method)
        return archive

    def test_entries_of_other_writers_are_copied_as_their_bytes(self):
        for writer in ("infozip", "7zz", "python"):
            with self.subTest(writer=writer):
                folder = "tree-" + writer
                paths = [self.file(os.path.join(folder, n), d) for n, d in (
                    ("a.txt", b"alpha\n" * 300), ("b.bin", bytes(range(256)) * 40), ("c.txt", b"gamma\n" * 30))]
                secret = self.file(os.path.join(folder, "secret.txt"), b"kept encrypted\n" * 20)
                fixed_access_times(os.path.join(self.dir, folder))
                archive = self.other_archive(writer, paths, secret)
                listed = paths + ([secret] if writer != "python" else [])
                before = records(archive)
                self.assertEqual(list(before), [entry_name(p) for p in listed])
                with open(paths[1], "ab") as f:
                    f.write(b"changed")
                added = self.file(os.path.join(folder, "d.txt"), b"delta\n" * 40)
                fixed_access_times(os.path.join(self.dir, folder))
                status, sentence, _ = run(archive, listed + [added], UPDATE)
                self.assertEqual((status, counts(sentence)), (WRITTEN, (len(listed) - 1, 1, 1, 0)), sentence)
                after = records(archive)
                self.assertEqual(list(after), [entry_name(p) for p in listed + [added]])
                for path in listed:
                    if path != paths[1]:
                        self.assertEqual(after[entry_name(path)], before[entry_name(path)], path)
                expected = {entry_name(p): read(p) for p in listed + [added]}
                if writer == "python":
                    # bsdtar and unzip read neither bzip2 nor LZMA here alike:
                    # Python's zipfile reads them all.
                    with zipfile.ZipFile(archive) as z:
                        self.assertEqual({n: z.read(n) for n in z.namelist()}, expected)
                    result = subprocess.run(["7zz", "t", "-bd", archive], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, result.stdout)
                else:
                    self.assert_readers_accept(archive, expected, password=SECRET)


class WhatChanged(UpdateCase):
    def test_size_time_letter_case_and_a_folder_in_a_files_place(self):
        # An even second, so that one more stays within the DOS date's step.
        base = (int(time.time()) // 2 * 2 - 86400) * 10 ** 9
        for writer in ("ours", "infozip"):
            cases = [  # (name, change, replaced: with an NTFS time, with a DOS date only)
                ("same.txt", None, False, False),
                ("size.txt", "size", True, True),
                ("time.txt", "time+2", True, True),
                ("second.txt", "time+1", True, False),
            ]
            with self.subTest(writer=writer):
                folder = os.path.join(self.dir, "tree-" + writer)
                paths = []
                for name, _, _, _ in cases:
                    path = os.path.join(folder, name)
                    os.makedirs(folder, exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(b"twelve bytes")
                    os.utime(path, ns=(base, base))
                    paths.append(path)
                archive = os.path.join(self.dir, writer + ".zip")
                if writer == "ours":
                    run(archive, paths, NEW)
                else:
                    subprocess.run(["zip", "-q", "-X", archive] + [os.path.relpath(p, "/") for p in paths],
                                   cwd="/", check=True)
                before = records(archive)
                for (name, change, _, _), path in zip(cases, paths):
                    if change == "size":
                        with open(path, "wb") as f:
                            f.write(b"thirteen bytes")
                        os.utime(path, ns=(base, base))
                    elif change:
                        step = int(change[-1]) * 10 ** 9
                        os.utime(path, ns=(base, base + step))
                status, sentence, _ = run(archive, paths, SYNC)
                self.assertEqual(status, WRITTEN, sentence)
                after = records(archive)
                for (name, _, ntfs, dos), path in zip(cases, paths):
                    replaced = ntfs if writer == "ours" else dos
                    self.assertEqual(after[entry_name(path)] != before[entry_name(path)], replaced,
                                     "%s in %s's archive" % (name, writer))

        # A file that became a folder: replaced by an empty entry, named.
        paths = self.tree({"x": b"a file first", "Case.txt": b"letter case"})
        archive = os.path.join(self.dir, "kinds.zip")
        run(archive, paths, NEW)
        os.remove(paths[0])
        os.makedirs(paths[0])
        status, sentence, problems = run(archive, paths, SYNC)
        self.assertEqual((status, problems), (INCOMPLETE, [(IS_FOLDER, win(paths[0]))]), sentence)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.getinfo(entry_name(paths[0])).file_size, 0)
        # A name changed in letter case only names another entry: an update
        # keeps the old one beside it, a sync drops it.
        lower = os.path.join(os.path.dirname(paths[1]), "case.txt")
        os.rename(paths[1], lower)
        status, sentence, _ = run(archive, [lower], UPDATE)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (2, 0, 1, 0)), sentence)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), [entry_name(paths[0]), entry_name(paths[1]), entry_name(lower)])
        status, sentence, _ = run(archive, [lower], SYNC)
        self.assertEqual((status, counts(sentence)), (WRITTEN, (1, 0, 0, 2)), sentence)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), [entry_name(lower)])


class LeftAsItWas(UpdateCase):
    def assert_unchanged(self, archive, before):
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual([n for n in os.listdir(self.dir) if ".velmor-partial-" in n], [])

    def test_no_archive_and_a_damaged_one_are_never_replaced(self):
        paths = self.tree({"a.txt": b"alpha\n" * 100, "b.txt": b"beta\n" * 100})
        text = self.file("notes.zip", b"not an archive at all\n" * 10)
        with open(text, "rb") as f:
            before = f.read()
        for mode in (UPDATE, SYNC):
            self.assertEqual(run(text, paths, mode)[0], NOT_AN_ARCHIVE)
            self.assert_unchanged(text, before)
        # Two entries whose data overlap: the archive is refused whole.
        archive = os.path.join(self.dir, "a.zip")
        run(archive, paths, NEW)
        with open(archive, "rb") as f:
            raw = bytearray(f.read())
        with zipfile.ZipFile(archive) as z:
            second = z.infolist()[1]
        # The second entry's directory record points at the first's header.
        central = raw.rfind(b"PK\x01\x02")
        raw[central + 42:central + 46] = struct.pack("<I", 0)
        raw[central + 46:central + 46 + len(second.filename)] = z.infolist()[0].filename.encode()
        with open(archive, "wb") as f:
            f.write(raw)
        for mode in (UPDATE, SYNC):
            status, sentence, problems = run(archive, paths, mode)
            self.assertEqual(status, DAMAGED_ARCHIVE, sentence)
            self.assertIn("left as it is", sentence)
            self.assertTrue(problems, sentence)
            self.assert_unchanged(archive, bytes(raw))
        # Without an archive there, a new one.
        fresh = os.path.join(self.dir, "fresh.zip")
        status, sentence, _ = run(fresh, paths, UPDATE)
        self.assertEqual(status, WRITTEN, sentence)
        self.assertNotIn("copied", sentence)

    def test_a_full_disk_leaves_the_old_archive(self):
        small = self.small_disk("1m")
        paths = self.tree({"a.txt": b"alpha\n" * 100})
        archive = os.path.join(small, "a.zip")
        self.assertEqual(run(archive, paths, NEW)[0], WRITTEN)
        before = read(archive)
        big = self.file("tree/big.bin", random.Random(6).randbytes(3 << 20))
        status, sentence, _ = run(archive, paths + [big], UPDATE)
        self.assertEqual(status, DISK_FULL, sentence)
        self.assertEqual(read(archive), before)
        self.assertEqual(os.listdir(small), ["a.zip"])

    def test_damage_within_an_entrys_data_is_found_by_the_read_back(self):
        paths = self.tree({"a.txt": b"alpha\n" * 100, "noise.bin": random.Random(5).randbytes(5000)})
        archive = os.path.join(self.dir, "a.zip")
        run(archive, paths, NEW)
        with zipfile.ZipFile(archive) as z:
            noise = z.getinfo(entry_name(paths[1]))
        self.assertEqual(noise.compress_type, zipfile.ZIP_STORED)
        with open(archive, "r+b") as f:
            f.seek(noise.header_offset + 30 + len(noise.filename) + len(noise.extra) + 100)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0xFF]))
        before = read(archive)
        # Its headers are whole, so the update takes it; only reading its
        # data tells, and the read-back keeps the old archive then.
        status, sentence, problems = run(archive, paths, SYNC, options=["--read-back"])
        self.assertEqual((status, problems), (TEST_FAILED, [(WRONG_CRC, entry_name(paths[1]))]), sentence)
        self.assert_unchanged(archive, before)

    def test_a_cancel_leaves_the_old_archive_and_a_read_back_takes_what_is_copied(self):
        rnd = random.Random(3)
        paths = self.tree({"small.txt": b"small\n" * 10,
                           "big.txt": bytes(rnd.choices(b"0123456789abcdef", k=1 << 20)) * 24})
        archive = os.path.join(self.dir, "a.zip")
        run(archive, paths, NEW)
        with open(paths[1], "ab") as f:
            f.write(b"changed")
        with open(archive, "rb") as f:
            before = f.read()
        status, sentence, _ = run(archive, paths, UPDATE, options=["--cancel-at", str(4 << 20)])
        self.assertEqual(status, CANCELLED, sentence)
        self.assert_unchanged(archive, before)
        # An encrypted entry copied is no fault of the read-back.
        secret = self.file("tree/secret.txt", b"hidden\n" * 30)
        subprocess.run(["zip", "-q", "-P", SECRET, archive, os.path.relpath(secret, "/")], cwd="/", check=True)
        status, sentence, problems = run(archive, paths + [secret], UPDATE, options=["--read-back"])
        self.assertEqual((status, problems), (WRITTEN, []), sentence)
        self.assertEqual(counts(sentence), (2, 1, 0, 0))
        self.assert_readers_accept(archive, {entry_name(p): read(p) for p in paths + [secret]},
                                   password=SECRET)


if __name__ == "__main__":
    main("--host")
