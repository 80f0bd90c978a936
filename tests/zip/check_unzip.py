#!/usr/bin/env python3
"""Extraction under Wine: our archives come back as they were, other writers'
extract to the trees unzip gives, every hostile archive of the corpus leaves
nothing outside its target and names each refused entry with its reason, a
full disk and a cancel leave no partial file."""
import bz2
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from byte_built import (CANCELLED, CANNOT_CREATE, CLIMBS, DAMAGED, DEVICE, DISK_FULL, DUPLICATE,  # noqa: E402
                        EMPTY_NAME, ENCRYPTED, EXISTS, FORBIDDEN, INCOMPLETE, LINK, LONGER, METHOD, NO_ROOM,
                        NOTHING_MATCHED, OVERLAPS, PARTIAL, PARTIAL_NAME, READ_ONLY, ROOT, SHORTER, STREAM,
                        TOO_LONG, TRAILING_DOT, WRITTEN, WRONG_CRC, Reported, build_zip, entry, extract,
                        list_archive)
from winetests import ARGS, WineTestCase, main, set_mtime, win  # noqa: E402


def velmor(*args):
    exe = os.path.join(os.path.dirname(ARGS.host), "velmor.exe")
    result = subprocess.run([ARGS.wine, exe] + list(args), capture_output=True, timeout=600)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def tree_of(folder):
    """Relative path ("/" between levels) -> bytes of every file, and "/"-ended
    names of the folders, below folder."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs:
            found[os.path.relpath(os.path.join(root, name), folder) + "/"] = None
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def snapshot(folder, leave_out):
    """Every path below folder, but those below leave_out, with its size and
    modification time."""
    seen = set()
    for root, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if os.path.join(root, d) != leave_out]
        for name in dirs + names:
            path = os.path.join(root, name)
            info = os.lstat(path)
            seen.add((path, info.st_size, info.st_mtime_ns))
    return seen


def partials_below(folder):
    return [os.path.join(root, n) for root, _, names in os.walk(folder) for n in names if PARTIAL in n]


class Extraction(WineTestCase):
    prefix = "velmor-unzip-"

    def target(self, name="out"):
        return os.path.join(self.dir, name)

    def assert_no_partials(self, folder):
        self.assertEqual(partials_below(folder), [])

    def assert_monotone(self, progress):
        self.assertGreater(len(progress), 0)
        self.assertEqual(progress[0][0], 0)
        for before, after in zip(progress, progress[1:]):
            self.assertLessEqual(before[0], after[0])
            self.assertLessEqual(before[2], after[2])
        for done, total, files, files_total in progress:
            self.assertLessEqual(done, total)
            self.assertLessEqual(files, files_total)

    # ---- round trips -------------------------------------------------------------------

    def make_tree(self):
        tree = os.path.join(self.dir, "tree")
        files = {
            "nested/a/b/c/deep.txt": b"deep\n" * 100,
            "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1/\u03b1\u03c1\u03c7\u03b5\u03af\u03bf.txt": b"greek",
            "\u65e5\u672c/\u30d5\u30a1\u30a4\u30eb.txt": "japanese \u65e5\u672c".encode("utf-8"),
            "caf\u00e9/menu.txt": b"coffee",
            "empty.txt": b"",
            "nested/empty": b"",
            "big.bin": os.urandom(3 << 20) * 3,  # 9 MB: several chunks, compressible across them
        }
        for month, (name, data) in enumerate(sorted(files.items()), start=1):
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            set_mtime(path, (2023, month, 14, 10, 30, 20 + month))
            # A time the DOS date cannot hold: odd seconds and 100 ns steps.
            at = os.stat(path)
            os.utime(path, ns=(at.st_atime_ns, at.st_mtime_ns + 1000000000 + 1234567 * 100))
        os.makedirs(os.path.join(tree, "empty-folder"))
        return tree

    def test_our_archive_comes_back_with_its_bytes_names_and_dates(self):
        tree = self.make_tree()
        archive = os.path.join(self.dir, "tree.zip")
        code, _, err = velmor("zip", win(archive), win(tree), "--recursive", "--quiet")
        self.assertEqual(code, 0, err)
        out = self.target()
        result = extract(archive, out)
        self.assertEqual((result.status, result.problems), (WRITTEN, []), result.sentence)
        back = os.path.join(out, os.path.relpath(tree, "/"))
        expected = {k: v for k, v in tree_of(tree).items() if k != "empty-folder/"}
        self.assertEqual(tree_of(back), expected)
        # The times come back to the 100 ns, here and through 7-Zip; unzip
        # (built for Unix, it reads no NTFS field) takes the DOS date's two
        # seconds.
        others = {"7zz": self.target("7zz"), "unzip": self.target("unzip")}
        subprocess.run(["7zz", "x", "-bd", "-y", "-o" + others["7zz"], archive], check=True, capture_output=True)
        subprocess.run(["unzip", "-q", archive, "-d", others["unzip"]], check=True, capture_output=True)
        for name, data in expected.items():
            if data is not None:
                written = os.stat(os.path.join(tree, name)).st_mtime_ns
                for reader, folder, step in (("ours", out, 100), ("7zz", others["7zz"], 100),
                                             ("unzip", others["unzip"], 2 * 10 ** 9)):
                    got = os.stat(os.path.join(folder, os.path.relpath(tree, "/"), name)).st_mtime_ns
                    self.assertEqual(got // step, written // step, "%s by %s" % (name, reader))
        self.assert_monotone(result.progress)
        self.assertEqual(result.progress[-1][0], result.progress[-1][1])
        self.assertIn("extracted", result.sentence)

    def test_other_writers_archives_extract_to_the_trees_unzip_gives(self):
        tree = self.make_tree()
        writers = {
            "infozip": ["sh", "-c", "cd '%s' && zip -qr '%s' ." % (tree, os.path.join(self.dir, "infozip.zip"))],
            "7zz": ["sh", "-c", "cd '%s' && 7zz a -tzip -bd '%s' . >/dev/null" % (tree, os.path.join(self.dir, "7zz.zip"))],
        }
        for name, command in writers.items():
            subprocess.run(command, check=True)
        with zipfile.ZipFile(os.path.join(self.dir, "python.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            for root, dirs, names in os.walk(tree):
                for n in dirs + names:
                    path = os.path.join(root, n)
                    z.write(path, os.path.relpath(path, tree))
        for name in ("infozip", "7zz", "python"):
            archive = os.path.join(self.dir, name + ".zip")
            reference = self.target(name + "-unzip")
            subprocess.run(["unzip", "-q", archive, "-d", reference], check=True)
            ours = self.target(name + "-velmor")
            result = extract(archive, ours)
            self.assertEqual((result.status, result.problems), (WRITTEN, []), name + ": " + result.sentence)
            self.assertEqual(tree_of(ours), tree_of(reference), name)

    def test_what_an_entry_records_comes_back_on_the_file(self):
        epoch = 116444736000000000
        ticks = 133338042215000001  # 2023-07-14 10:30:21.5000001 UTC
        seconds, older, folder_time = 1689330621, 1689000000, 1600000000

        def ntfs(t):
            return struct.pack("<HHIHHQQQ", 0x000A, 32, 0, 1, 24, t, t, t)

        dos, ntfs_made, unix = 20, (10 << 8) | 20, (3 << 8) | 30
        entries = [
            entry("ro-dos.txt", b"r", made_by=dos, external=0x01),
            entry("hidden-ntfs.txt", b"h", made_by=ntfs_made, external=0x22),
            entry("ro-unix.txt", b"r", made_by=unix, external=0o100444 << 16),
            entry("rw-unix.txt", b"w", made_by=unix, external=0o100644 << 16),
            entry("ntfs-time.txt", b"n", extra=ntfs(ticks)),
            entry("ext-time.txt", b"e", extra=struct.pack("<HHBI", 0x5455, 5, 1, seconds)),
            entry("old-unix.txt", b"o", extra=struct.pack("<HHII", 0x5855, 8, seconds, older)),
            entry("zero-ntfs.txt", b"z", extra=ntfs(0) + struct.pack("<HHBI", 0x5455, 5, 1, seconds)),
            entry("folder/", b"", method=0, extra=struct.pack("<HHBI", 0x5455, 5, 1, folder_time)),
            entry("folder/inner.txt", b"i"),
        ]
        archive = build_zip(os.path.join(self.dir, "records.zip"), entries)
        out = self.target()
        result = extract(archive, out)
        self.assertEqual((result.status, result.problems), (WRITTEN, []), result.sentence)

        def attributes(name):
            shown = subprocess.run([ARGS.wine, "cmd", "/c", "attrib", win(os.path.join(out, name))],
                                   capture_output=True, check=True).stdout.decode("latin-1")
            return set(shown.split("Z:")[0].split())

        for name, expected in (("ro-dos.txt", {"R"}), ("hidden-ntfs.txt", {"H"}), ("ro-unix.txt", {"R"}),
                               ("rw-unix.txt", set()), ("ext-time.txt", set())):
            self.assertEqual(attributes(name) - {"A"}, expected, name)
        mtime = {name: os.stat(os.path.join(out, name)).st_mtime_ns
                 for name in ("ntfs-time.txt", "ext-time.txt", "old-unix.txt", "zero-ntfs.txt", "folder")}
        self.assertEqual(mtime["ntfs-time.txt"], (ticks - epoch) * 100)
        self.assertEqual(mtime["ext-time.txt"], seconds * 10 ** 9)
        self.assertEqual(mtime["old-unix.txt"], older * 10 ** 9)
        self.assertEqual(mtime["zero-ntfs.txt"], seconds * 10 ** 9)
        self.assertEqual(mtime["folder"], folder_time * 10 ** 9, "the folder keeps its entry's date")
        # The listing shows the date the extraction gave, in local time.
        listed = {name: date for name, _, date in list_archive(archive).entries}
        self.assertEqual(listed["ext-time.txt"], time.strftime("%d/%m/%Y %H:%M:%S", time.localtime(seconds)))
        # Another writer's read-only file, through its Unix mode.
        tree = os.path.join(self.dir, "modes")
        os.makedirs(tree)
        for name, mode in (("locked.txt", 0o444), ("open.txt", 0o644)):
            with open(os.path.join(tree, name), "wb") as f:
                f.write(name.encode())
            os.chmod(os.path.join(tree, name), mode)
        subprocess.run(["sh", "-c", "cd '%s' && zip -q ../modes.zip locked.txt open.txt" % tree], check=True)
        out = self.target("modes-out")
        self.assertEqual(extract(os.path.join(self.dir, "modes.zip"), out).status, WRITTEN)
        self.assertEqual(attributes("locked.txt") - {"A"}, {"R"})
        self.assertEqual(attributes("open.txt") - {"A"}, set())

    def test_patterns_choose_entries(self):
        archive = build_zip(os.path.join(self.dir, "a.zip"), [
            entry("logs/a.txt", b"a"), entry("logs/b.xml", b"b"), entry("LOGS/deeper/c.TXT", b"c"),
            entry("other.bin", b"d")])
        out = self.target()
        result = extract(archive, out, pattern="logs/*.txt|nothing*")
        self.assertEqual(result.status, WRITTEN, result.sentence)
        self.assertEqual(sorted(k for k, v in tree_of(out).items() if v is not None),
                         ["logs/a.txt", "logs/deeper/c.TXT"])
        self.assertEqual(extract(archive, self.target("none"), pattern="*.doc").status, NOTHING_MATCHED)
        self.assertFalse(os.path.exists(self.target("none")))

    # ---- the hostile corpus ------------------------------------------------------------

    def assert_contained(self, archive_entries, refused, extra_options=(), prepare=None):
        """Extracts an archive of archive_entries, with an "ok.txt" besides,
        into a fresh target: each name of refused is a problem with its
        reason, ok.txt is extracted, and nothing outside the target changed
        (nor anywhere in the Wine drive C:)."""
        archive = build_zip(os.path.join(self.dir, "hostile.zip"), archive_entries + [entry("ok.txt", b"harmless")])
        out = self.target()
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        if prepare:
            prepare(out)
        before = snapshot(self.dir, out)
        drive_c = os.path.join(os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")), "drive_c")
        result = extract(archive, out, *extra_options)
        self.assertEqual(snapshot(self.dir, out), before, "something outside the target changed")
        for root, _, names in os.walk(drive_c):
            self.assertEqual([n for n in names if "evil" in n], [], root)
        self.assertEqual(result.status, INCOMPLETE, result.sentence)
        self.assertEqual(sorted(result.problems), sorted(refused))
        with open(os.path.join(out, "ok.txt"), "rb") as f:
            self.assertEqual(f.read(), b"harmless")
        self.assert_no_partials(out)
        return out, result

    def test_names_that_lead_out_of_the_target_are_refused(self):
        climbing = ["../evil-slip.txt", "a/../../evil-slip.txt", "..\\evil-back.txt", "a\\..\\..\\evil-back.txt",
                    "..", "./../evil-dot.txt"]
        roots = ["/evil-root.txt", "\\evil-root.txt", "C:/evil-drive.txt", "C:\\evil-drive.txt",
                 "C:evil-drive.txt", "z:evil-drive.txt", "\\\\server\\share\\evil-share.txt",
                 "//server/share/evil-share.txt", "\\\\?\\C:\\evil-long.txt", "\\\\.\\C:\\evil-device.txt"]
        self.assert_contained([entry(n, b"evil") for n in climbing + roots],
                              [(n, CLIMBS) for n in climbing] + [(n, ROOT) for n in roots])

    def test_names_windows_cannot_hold_are_refused(self):
        cases = [("CON", DEVICE), ("nul.txt", DEVICE), ("sub/COM1.log", DEVICE), ("lpt9", DEVICE),
                 ("Aux.tar.gz", DEVICE), ("dot.", TRAILING_DOT), ("space ", TRAILING_DOT),
                 ("folder./x.txt", TRAILING_DOT), ("file.txt:hidden", STREAM), ("dir/a:b", STREAM),
                 ("a<b.txt", FORBIDDEN), ("q?.txt", FORBIDDEN), ("star*.txt", FORBIDDEN), ('quote".txt', FORBIDDEN),
                 ("pipe|x.txt", FORBIDDEN), ("bell\x07.txt", FORBIDDEN), ("gt>.txt", FORBIDDEN),
                 (b"bad-utf8-\xff.txt", FORBIDDEN)]
        archive = [entry(n, b"evil") for n, _ in cases]
        archive[-1]["flags"] = 0x800  # flagged UTF-8, and not
        # Names are shown whole, control characters escaped.
        refused = [(n.replace("\x07", "\\x07") if isinstance(n, str) else "bad-utf8-\ufffd.txt", r) for n, r in cases]
        out, _ = self.assert_contained(archive, refused)
        self.assertEqual(sorted(os.listdir(out)), ["ok.txt"])

    def test_links_are_refused_and_never_written_through(self):
        link = entry("link", b"../../outside", method=0, made_by=(3 << 8) | 20, external=(0o120777 << 16))
        out, _ = self.assert_contained([link, entry("link/through.txt", b"inside")], [("link", LINK)])
        self.assertFalse(os.path.islink(os.path.join(out, "link")))
        with open(os.path.join(out, "link", "through.txt"), "rb") as f:
            self.assertEqual(f.read(), b"inside")

    def test_a_second_entry_of_a_name_never_replaces_the_first(self):
        archive = [entry("dup.txt", b"first"), entry("dup.txt", b"second"), entry("Case.txt", b"first"),
                   entry("CASE.TXT", b"second"), entry("keep.txt", b"new")]

        def old_file(out):
            with open(os.path.join(out, "keep.txt"), "wb") as f:
                f.write(b"old")

        out, _ = self.assert_contained(archive, [("dup.txt", DUPLICATE), ("CASE.TXT", DUPLICATE),
                                                 ("keep.txt", EXISTS)], prepare=old_file)
        for name, data in (("dup.txt", b"first"), ("Case.txt", b"first"), ("keep.txt", b"old")):
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertNotIn("CASE.TXT", os.listdir(out))
        # Replacing replaces what was there before, never a file of this archive.
        out, _ = self.assert_contained(archive, [("dup.txt", DUPLICATE), ("CASE.TXT", DUPLICATE)],
                                       extra_options=["--replace"], prepare=old_file)
        for name, data in (("dup.txt", b"first"), ("Case.txt", b"first"), ("keep.txt", b"new")):
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_more_names_windows_keeps_for_itself(self):
        devices = ["conin$", "CONOUT$", "COM0", "clock$", "lpt\u00b9", "lpt\u00b2.log", "COM\u00b3", "PRN", "prn.log",
                   "nul .txt", "sub/Lpt0.txt"]
        ordinary = ["LPT12.txt", "COM10.log", "console", "nul_.txt"]
        controls = ["esc\x1b.txt", "unit\x1f.txt", "nul\x00byte.txt"]
        names = devices + ordinary + controls
        out, _ = self.assert_contained(
            [entry(n, b"x") for n in names],
            [(n, DEVICE) for n in devices] + [(n.replace("\x1b", "\\x1b").replace("\x1f", "\\x1f").replace(
                "\x00", "\\x00"), FORBIDDEN) for n in controls])
        self.assertEqual(sorted(os.listdir(out)), sorted(ordinary + ["ok.txt"]))

    def test_names_refused_for_what_they_would_do_here(self):
        partial = "p.txt.velmor-partial-0badc0de-99990-0-1"
        self.assert_contained([entry(partial, b"x"), entry("./", b""), entry("", b"x"),
                               entry("long/" + "n" * 256 + ".txt", b"x"), entry("a" * 255, b"fits")],
                              [(partial, PARTIAL_NAME), ("", EMPTY_NAME), ("long/" + "n" * 256 + ".txt", TOO_LONG)])

    def test_within_one_extraction_the_first_entry_of_a_name_wins(self):
        archive = [entry("f", b"a file"), entry("f/x.txt", b"below it"), entry("f/", b""),
                   entry("d/", b""), entry("d", b"a file of the folder's name"),
                   entry("e/inner.txt", b"inner"), entry("E", b"a file where a folder is")]
        out, result = self.assert_contained(archive, [("f/x.txt", DUPLICATE), ("f/", DUPLICATE), ("d", DUPLICATE),
                                                      ("E", DUPLICATE)])
        with open(os.path.join(out, "f"), "rb") as f:
            self.assertEqual(f.read(), b"a file")
        self.assertTrue(os.path.isdir(os.path.join(out, "d")))
        self.assertIn('"f"', result.sentence)

        # What was there before is EXISTS (or in the way), never DUPLICATE.
        def file_in_the_way(out):
            with open(os.path.join(out, "x"), "wb") as f:
                f.write(b"the host's")

        out, result = self.assert_contained([entry("x/", b""), entry("x/y.txt", b"y")],
                                            [("x/", CANNOT_CREATE), ("x/y.txt", CANNOT_CREATE)],
                                            prepare=file_in_the_way)
        self.assertIn("a file of its folder's name is in the way", result.sentence)
        with open(os.path.join(out, "x"), "rb") as f:
            self.assertEqual(f.read(), b"the host's")

    def test_replace_never_takes_the_place_of_a_read_only_file_or_a_folder(self):
        def kept(out):
            path = os.path.join(out, "read-only.txt")
            with open(path, "wb") as f:
                f.write(b"kept")
            os.makedirs(os.path.join(out, "folder.txt"))
            # The attribute as Windows sets it: Wine keeps it as the Unix mode.
            subprocess.run([ARGS.wine, "cmd", "/c", "attrib", "+r", win(path)], check=True, capture_output=True)

        out, result = self.assert_contained([entry("read-only.txt", b"new"), entry("folder.txt", b"new")],
                                            [("read-only.txt", READ_ONLY), ("folder.txt", EXISTS)],
                                            extra_options=["--replace"], prepare=kept)
        with open(os.path.join(out, "read-only.txt"), "rb") as f:
            self.assertEqual(f.read(), b"kept")
        self.assertTrue(os.path.isdir(os.path.join(out, "folder.txt")))

    def test_an_8_3_alias_of_a_file_this_extraction_made_is_a_duplicate(self):
        scratch = self.target("scratch")
        os.makedirs(scratch)
        path = os.path.join(scratch, "LongFileNameOfTheArchive.txt")
        with open(path, "wb") as f:
            f.write(b"x")
        code, short, err = velmor("short", win(path))
        self.assertEqual(code, 0, err)
        alias = short.strip().split("\\")[-1]
        self.assertNotEqual(alias, "LongFileNameOfTheArchive.txt")
        out, _ = self.assert_contained([entry("LongFileNameOfTheArchive.txt", b"first"), entry(alias, b"second")],
                                       [(alias, DUPLICATE)], extra_options=["--replace"])
        with open(os.path.join(out, "LongFileNameOfTheArchive.txt"), "rb") as f:
            self.assertEqual(f.read(), b"first")

    def test_an_8_3_alias_of_an_existing_file_is_not_written_over(self):
        alias = {}

        def long_file(out):
            path = os.path.join(out, "LongFileNameOfTheHost.txt")
            with open(path, "wb") as f:
                f.write(b"original")
            code, short, err = velmor("short", win(path))
            self.assertEqual(code, 0, err)
            alias["name"] = short.strip().split("\\")[-1]
            self.assertNotEqual(alias["name"], "LongFileNameOfTheHost.txt")

        # The alias is known once the file exists: the archive is written then.
        out = self.target()
        os.makedirs(out)
        long_file(out)
        shutil.rmtree(out)
        out, _ = self.assert_contained([entry(alias["name"], b"evil")], [(alias["name"], EXISTS)], prepare=long_file)
        with open(os.path.join(out, "LongFileNameOfTheHost.txt"), "rb") as f:
            self.assertEqual(f.read(), b"original")

    def test_overlapping_data_is_refused(self):
        zeros = b"\0" * (1 << 20)
        bomb = entry("bomb-a.txt", zeros)
        copies = [entry("bomb-%d.txt" % i, zeros, share=bomb["name"]) for i in range(3)]
        runs_on = entry("runs-on.txt", b"x" * 1000)
        runs_on["csize"] += 200  # into the next local header
        self.assert_contained([bomb] + copies + [runs_on, entry("after.txt", b"after")],
                              [("bomb-a.txt", OVERLAPS)] + [(c["name"].decode(), OVERLAPS) for c in copies] +
                              [("runs-on.txt", OVERLAPS)])

    def test_data_that_lies_about_itself_is_not_kept(self):
        data = os.urandom(1000)
        zeros = b"\0" * (80 << 20)
        cases = [
            (entry("longer.txt", data, size=500), LONGER),
            (entry("shorter.txt", data, size=2000), SHORTER),
            (entry("stored-longer.txt", data, method=0, size=600), LONGER),
            (entry("wrong-crc.txt", data, crc=zlib.crc32(data) ^ 1), WRONG_CRC),
            # Inflates to 80 MB; declares 1,000 bytes, or 40 MB (streamed).
            (entry("bomb.txt", zeros, size=1000), LONGER),
            (entry("streamed-bomb.txt", zeros, size=40 << 20, crc=zlib.crc32(zeros[:40 << 20])), LONGER),
            # Streamed (past 32 MiB): checked as it is written, and not kept.
            (entry("streamed-crc.txt", zeros[:40 << 20], crc=zlib.crc32(zeros[:40 << 20]) ^ 1), WRONG_CRC),
            (entry("streamed-short.txt", zeros[:40 << 20], size=41 << 20), SHORTER),
            (entry("broken.txt", data, payload=b"\xff" * 50), DAMAGED),
            (entry("encrypted.txt", data, flags=1), ENCRYPTED),
            (entry("bzip2.txt", data, method=12, payload=bz2.compress(data)), METHOD),
        ]
        out, _ = self.assert_contained([e for e, _ in cases], [(e["name"].decode(), r) for e, r in cases])
        self.assertEqual(sorted(os.listdir(out)), ["ok.txt"])

    # ---- the surroundings --------------------------------------------------------------

    def test_large_entries_side_by_side_stay_within_the_memory_budget(self):
        small = build_zip(os.path.join(self.dir, "small.zip"), [entry("one.txt", b"x")])
        base = extract(small, self.target("small"), "--peak").peak
        # Eight entries of 30 MiB, each inflated whole, on eight threads: at
        # most the 128 MiB budget at once, not 240.
        zeros = b"\0" * (30 << 20)
        archive = build_zip(os.path.join(self.dir, "eight.zip"), [entry("e%d.bin" % i, zeros) for i in range(8)])
        env = dict(os.environ, VELMOR_ZIP_THREADS="8")
        result = subprocess.run([ARGS.wine, ARGS.host, "--peak", win(archive), win(self.target())], env=env,
                                capture_output=True, timeout=600)
        reported = Reported(result.stdout.decode("utf-8"))
        self.assertEqual(reported.status, WRITTEN, reported.sentence)
        self.assertLess(reported.peak - base, (128 + 16) << 20, "peak %d MiB above %d" % (reported.peak >> 20, base >> 20))

    def test_a_stale_partial_in_the_target_is_swept_and_a_hosts_file_is_not(self):
        # An extraction killed while it streams a large entry, its partial
        # open: what it leaves is removed by the next extraction there.
        zeros = b"\0" * (400 << 20)
        archive = build_zip(os.path.join(self.dir, "large.zip"), [entry("large.bin", zeros)])
        target = self.target()
        running = subprocess.Popen([ARGS.wine, ARGS.host, win(archive), win(target)], stdout=subprocess.DEVNULL)
        seen = []
        while running.poll() is None and not seen:
            seen = partials_below(target) if os.path.isdir(target) else []
        running.kill()
        running.wait(timeout=600)
        self.assertTrue(seen, "the extraction ended before its partial was seen")
        self.assertEqual(partials_below(target), seen, "the killed extraction left its partial")
        # This machine's part of a partial's name.
        machine = re.search(r"\.velmor-partial-([0-9a-f]{8})-", seen[0]).group(1)
        os.makedirs(os.path.join(target, "sub"))
        stale = seen + [os.path.join(target, "a.txt.velmor-partial-%s-4000000-1-1" % machine),
                 os.path.join(target, "sub", "b.txt.velmor-partial-%s-4000001-2-7" % machine)]
        hosts = [os.path.join(target, "notes.velmor-partial-of-mine.txt"),
                 os.path.join(target, "c.txt.velmor-partial-0badc0de-4000000-1-1")]
        for path in stale + hosts:
            with open(path, "wb") as f:
                f.write(b"left")
        result = extract(build_zip(os.path.join(self.dir, "small.zip"), [entry("sub/new.txt", b"new")]), target)
        self.assertEqual(result.status, WRITTEN, result.sentence)
        self.assertEqual([os.path.exists(p) for p in stale + hosts], [False, False, False, True, True])


    def test_a_full_disk_is_reported_and_leaves_no_partial_file(self):
        disk = self.small_disk("1m")
        # Declared larger than the disk: refused alone, and the rest extracted.
        archive = build_zip(os.path.join(self.dir, "large.zip"),
                            [entry("large.bin", os.urandom(2 << 20), method=0), entry("small.txt", b"fits")])
        result = extract(archive, os.path.join(disk, "first"))
        self.assertEqual((result.status, result.problems), (INCOMPLETE, [("large.bin", NO_ROOM)]), result.sentence)
        self.assertEqual(os.listdir(os.path.join(disk, "first")), ["small.txt"])
        shutil.rmtree(os.path.join(disk, "first"))
        # Small files fill the disk's pages as they are written.
        files = [entry("f%03d.txt" % i, b"file %03d" % i) for i in range(600)]
        archive = build_zip(os.path.join(self.dir, "many.zip"), files)
        out = os.path.join(disk, "out")
        result = extract(archive, out)
        self.assertEqual(result.status, DISK_FULL, result.sentence)
        self.assertIn("disk is full", result.sentence)
        self.assert_no_partials(disk)
        written = os.listdir(out)
        self.assertLess(len(written), 600)
        for name in written:
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), b"file " + name[1:4].encode())

    def cancel_archive(self):
        zeros = b"\0" * (40 << 20)
        return build_zip(os.path.join(self.dir, "cancel.zip"), [entry("z%d.bin" % i, zeros) for i in range(8)])

    def test_cancel_at_the_first_call_halfway_and_at_the_end(self):
        archive = self.cancel_archive()
        out = self.target("first")
        result = extract(archive, out, "--cancel-at", "start")
        self.assertEqual(result.status, CANCELLED, result.sentence)
        self.assertEqual(len(result.progress), 1)
        self.assertFalse(os.path.exists(out))

        # On one thread, so that the extraction outlasts several of
        # progress's 100 ms intervals: on eight it may end within one.
        out = self.target("half")
        result = extract(archive, out, "--cancel-at", "half", threads=1)
        self.assertEqual(result.status, CANCELLED, result.sentence)
        self.assert_monotone(result.progress)
        self.assert_no_partials(out)
        written = os.listdir(out)
        self.assertLess(len(written), 8)
        for name in written:
            self.assertEqual(os.path.getsize(os.path.join(out, name)), 40 << 20, name)
        self.assertIn("%d of 8 entries extracted" % len(written), result.sentence)

        out = self.target("end")
        result = extract(archive, out, "--cancel-at", "end")
        self.assertEqual((result.status, result.problems), (WRITTEN, []), result.sentence)
        self.assertEqual(result.progress[-1], (8 * (40 << 20), 8 * (40 << 20), 8, 8))
        self.assertEqual(len(os.listdir(out)), 8)


if __name__ == "__main__":
    main("--host")
