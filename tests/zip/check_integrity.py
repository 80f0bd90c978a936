#!/usr/bin/env python3
"""Archives written through VELMOR.dll under Wine (with zip_host.exe) are
complete and readable by independent readers, or not written at all: names
with bytes above 127, dates outside the DOS range, names that would escape
the extraction folder, a full disk, a killed zip, two zips at once and a
cancel on the workers."""
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from archives import assert_readers_accept, entry_name, zip_host  # noqa: E402
from winetests import ARGS, WineTestCase, main, set_mtime, win  # noqa: E402


def mixed(rnd, size):
    """Log-like text with stretches of random bytes."""
    out = bytearray()
    while len(out) < size:
        if rnd.random() < 0.3:
            out += rnd.randbytes(2000)
        else:
            out += b"2026-12-23 18:%02d request %d served\r\n" % (rnd.randrange(60), rnd.randrange(1000))
    return bytes(out[:size])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def partial_files(folder):
    return glob.glob(os.path.join(folder, "*velmor-partial*"))


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:  # gone meanwhile
        return 0


class Integrity(WineTestCase):
    prefix = "velmor-integrity-"

    def random_file(self, name, mebibytes, seed):
        """A file of one mebibyte of random hex digits repeated: too big to zip
        in a moment, since deflate makes it smaller (so it is not stored) but
        slowly."""
        block = bytes(random.Random(seed).choices(b"0123456789abcdef", k=1 << 20))
        path = os.path.join(self.dir, name)
        with open(path, "wb") as out:
            for _ in range(mebibytes):
                out.write(block)
        return path

    def wait_for_partial(self, process, size, ended):
        """Waits until a partial file beside the target has size bytes."""
        deadline = time.time() + 60
        while time.time() < deadline and process.poll() is None:
            if any(size_of(p) >= size for p in partial_files(self.dir)):
                break
            time.sleep(0.01)
        self.assertIsNone(process.poll(), ended)

    def test_names_above_ascii_are_utf8_and_flagged(self):
        names = ["café.txt", "Grüße.txt", "naïve.log", "plain.txt"]
        paths = [self.file(name, name.encode("utf-8") * 3) for name in names]
        archive = os.path.join(self.dir, "names.zip")
        zip_host(win(archive), [win(os.path.join(self.dir, "*.*"))])
        with zipfile.ZipFile(archive) as z:
            flags = {info.filename: info.flag_bits & 0x800 for info in z.infolist()}
        expected = {entry_name(p): read(p) for p in paths}
        self.assertEqual(sorted(flags), sorted(expected))
        for name, flag in flags.items():
            self.assertEqual(bool(flag), not name.isascii(), name)
        with zipfile.ZipFile(archive) as z:
            order = z.namelist()
        assert_readers_accept(self, archive, {name: expected[name] for name in order})

    def test_names_outside_the_code_page_are_zipped_with_their_data(self):
        self.file("日本語.txt", b"kanji")
        self.file("plain.txt", b"plain")
        archive = os.path.join(self.dir, "short.zip")
        zip_host(win(archive), [win(os.path.join(self.dir, "*.txt"))])
        with zipfile.ZipFile(archive) as z:
            entries = {info.filename: z.read(info) for info in z.infolist()}
            stamps = [info.date_time for info in z.infolist()]
        self.assertEqual(sorted(entries.values()), [b"kanji", b"plain"])
        self.assertNotIn((1980, 1, 1, 0, 0, 0), stamps)
        for name in entries:
            self.assertNotIn("?", name)

    def test_the_same_archive_for_every_thread_count(self):
        rnd = random.Random(13)
        # Small, medium and chunked files (two chunks of 4 MiB and a piece).
        sizes = [0, 1, 100, 8192, 70000, 500_000, 3_000_000, 9_000_000] + [rnd.randrange(200_000) for _ in range(40)]
        paths = [self.file("files/f%02d.%s" % (i, "bin" if i % 3 else "log"),
                           rnd.randbytes(size) if i % 5 == 4 else mixed(rnd, size)) for i, size in enumerate(sizes)]
        paths.append(self.file("files/plain.log", b"a line of plain text\r\n" * 3000))
        expected = {entry_name(p): read(p) for p in sorted(paths)}
        archives = {}
        for threads in (1, 2, 3, 8):
            archive = os.path.join(self.dir, "t%d.zip" % threads)
            zip_host(win(archive), [win(os.path.join(self.dir, "files", "*"))], threads=threads)
            archives[threads] = read(archive)
        for threads in (2, 3, 8):
            self.assertEqual(archives[threads], archives[1], threads)
        with zipfile.ZipFile(os.path.join(self.dir, "t8.zip")) as z:
            order = z.namelist()
            texts = {info.filename: info.internal_attr for info in z.infolist()}
        self.assertEqual(texts[entry_name(paths[0])], 0)  # empty
        self.assertEqual(texts[entry_name(paths[-1])], 1)  # zlib's verdict: text
        assert_readers_accept(self, os.path.join(self.dir, "t8.zip"), {name: expected[name] for name in order})

    def test_a_file_larger_than_a_chunk_reads_back_whole(self):
        rnd = random.Random(17)
        big = self.file("big/large.log", mixed(rnd, 13_000_000))
        small = self.file("big/small.txt", b"after the large one")
        archives = {}
        for threads in (2, 8):
            archive = os.path.join(self.dir, "c%d.zip" % threads)
            zip_host(win(archive), [win(big), win(small)], threads=threads)
            archives[threads] = read(archive)
            assert_readers_accept(self, archive, {entry_name(big): read(big), entry_name(small): b"after the large one"})
        self.assertEqual(archives[2], archives[8])

    def test_a_cancel_stops_the_workers_within_their_pieces(self):
        # Once the host cancels, eight workers read no more than what they
        # hold (the budget of 128 MiB, and a 4 MiB piece each), never on to
        # the file's end. strace counts the bytes read from the file,
        # whatever the timing.
        path = self.random_file("long.txt", 512, 8)
        archive = os.path.join(self.dir, "out.zip")
        log = os.path.join(self.dir, "reads.log")
        command = ["strace", "-f", "-y", "-qq", "-e", "trace=read,pread64", "-o", log, ARGS.wine,
                   os.path.abspath(ARGS.host), "--cancel-at", str(4 << 20), win(archive), win(path)]
        done = subprocess.run(command, env=dict(os.environ, VELMOR_ZIP_THREADS="8"), stdout=subprocess.PIPE,
                              timeout=600, check=True).stdout.decode()
        self.assertIn("status -8", done)
        cancelled = int(re.search(r"^cancelled at (\d+)", done, re.M).group(1))
        self.assertLess(cancelled, 128 << 20, "the cancel came too late to tell")
        with open(log, errors="replace") as f:
            reads = re.findall(r"(?:read|pread64)\(\d+<[^>]*long\.txt>.*\)\s+=\s+(\d+)$", f.read(), re.M)
        read = sum(int(n) for n in reads)
        self.assertGreaterEqual(read, cancelled)
        self.assertLess(read, cancelled + (128 << 20) + 8 * (4 << 20) + (16 << 20),
                        "%d MiB of 512 read after a cancel at %d MiB" % (read >> 20, cancelled >> 20))
        self.assertFalse(os.path.exists(archive))

    def test_dates_outside_the_dos_range_are_clamped(self):
        cases = [
            ("old.txt", (1970, 6, 15, 12, 0, 0), (1980, 1, 1, 0, 0, 0)),
            ("late.txt", (2110, 3, 1, 12, 0, 0), (2107, 12, 31, 23, 59, 58)),
            ("edge.txt", (1980, 1, 1, 0, 0, 0), (1980, 1, 1, 0, 0, 0)),
            ("normal.txt", (2021, 8, 9, 10, 11, 12), (2021, 8, 9, 10, 11, 12)),
        ]
        paths = [self.file(name, b"dated", moment) for name, moment, _ in cases]
        missing = os.path.join(self.dir, "missing.txt")
        archive = os.path.join(self.dir, "dates.zip")
        zip_host(win(archive), [win(p) for p in paths + [missing]])
        with zipfile.ZipFile(archive) as z:
            stamps = [info.date_time for info in z.infolist()]
        self.assertEqual(stamps, [stored for _, _, stored in cases] + [(1980, 1, 1, 0, 0, 0)])
        assert_readers_accept(self, archive, {entry_name(p): b"dated" for p in paths} | {entry_name(missing): b""})

    def test_rooted_and_parent_paths_stay_inside_the_archive(self):
        inner = os.path.join(self.dir, "data", "x")
        path = self.file(os.path.join("data", "x", "a.txt"), b"inside")
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        archive = os.path.join(self.dir, "rooted.zip")
        rooted = win(inner)[2:] + "\\*.txt"  # \tmp\...\data\x\*.txt: no drive
        zip_host(win(archive), [rooted, "..\\data\\x\\*.txt", ".\\..\\data\\.\\x\\a.txt"], cwd=work)
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
        self.assertEqual(names, [entry_name(path), "data/x/a.txt", "data/x/a.txt"])

    def test_a_full_disk_fails_and_keeps_the_previous_archive(self):
        small = self.small_disk("2m")
        archive = os.path.join(small, "keep.zip")
        zip_host(win(archive), [win(self.file("first.txt", b"the first archive"))])
        before = read(archive)
        rnd = random.Random(3)
        big = [self.file("r%d.bin" % i, rnd.randbytes(1_500_000)) for i in range(3)]
        zip_host(win(archive), [win(p) for p in big])
        self.assertEqual(read(archive), before)
        self.assertEqual(partial_files(small), [])
        assert_readers_accept(self, archive, {entry_name(os.path.join(self.dir, "first.txt")): b"the first archive"})

    def test_a_killed_zip_leaves_the_previous_archive_whole(self):
        archive = os.path.join(self.dir, "keep.zip")
        first = self.file("first.txt", b"the first archive")
        zip_host(win(archive), [win(first)])
        before = read(archive)
        big = self.random_file("big.bin", 600, 5)
        process = zip_host(win(archive), [win(big)], wait=False)
        # Killed once some of the entry is written, however fast the zip is.
        self.wait_for_partial(process, 8 << 20, "the zip ended before it could be killed")
        process.kill()
        process.wait()
        self.assertEqual(read(archive), before)
        strays = partial_files(self.dir)
        for stray in strays:
            self.assertIn(".velmor-partial-", os.path.basename(stray))
        assert_readers_accept(self, archive, {entry_name(first): b"the first archive"})
        # The next zip to that target removes what the killed one left, and
        # leaves another target's partial file alone.
        other = self.file("other.zip.velmor-partial-4000000-0-1", b"another target's")
        zip_host(win(archive), [win(first)])
        self.assertEqual(partial_files(self.dir), [other], strays)

    def test_two_zips_to_one_path_give_one_whole_archive(self):
        archive = os.path.join(self.dir, "both.zip")
        sets = []
        for n in range(2):
            rnd = random.Random(n)
            paths = [self.file("set%d/f%d.bin" % (n, i), rnd.randbytes(200_000)) for i in range(20)]
            sets.append({entry_name(p): read(p) for p in paths})
        for _ in range(3):
            processes = [zip_host(win(archive), [win(os.path.join(self.dir, "set%d" % n, "*.bin"))], wait=False)
                         for n in range(2)]
            for process in processes:
                process.wait(timeout=300)
            with zipfile.ZipFile(archive) as z:
                names = set(z.namelist())
            winner = [s for s in sets if set(s) == names]
            self.assertEqual(len(winner), 1, sorted(names)[:3])
            with zipfile.ZipFile(archive) as z:
                order = z.namelist()
            assert_readers_accept(self, archive, {name: winner[0][name] for name in order})
            self.assertEqual(partial_files(self.dir), [])


    def another_machine(self):
        """A Wine prefix standing for another machine on the same shared
        folder: this prefix's registry with a machine GUID of its own, and
        the same drives. Its wineserver is stopped afterwards."""
        ours = os.environ["WINEPREFIX"]
        other = tempfile.mkdtemp(prefix="velmor-machine-")
        self.addCleanup(shutil.rmtree, other, True)
        for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
            shutil.copy2(os.path.join(ours, name), other)
        os.symlink(os.path.join(ours, "drive_c"), os.path.join(other, "drive_c"))
        shutil.copytree(os.path.join(ours, "dosdevices"), os.path.join(other, "dosdevices"), symlinks=True)
        registry = os.path.join(other, "system.reg")
        with open(registry, encoding="latin-1") as f:
            text = f.read()
        text, count = re.subn(r'"MachineGuid"="[^"]*"', '"MachineGuid"="0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b"', text)
        self.assertEqual(count, 1)
        with open(registry, "w", encoding="latin-1") as f:
            f.write(text)
        env = dict(os.environ, WINEPREFIX=other, VELMOR_ZIP_THREADS="1")
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=env)
        return env

    def test_a_zip_leaves_another_machines_partials_alone(self):
        archive = os.path.join(self.dir, "shared.zip")
        first = self.file("first.txt", b"from this machine")
        big = self.random_file("big.bin", 300, 6)
        env = self.another_machine()
        command = [ARGS.wine, os.path.abspath(ARGS.host), win(archive)]
        other = subprocess.Popen(command + [win(big)], env=env, stdout=subprocess.PIPE)
        self.wait_for_partial(other, 4 << 20, "the other machine's zip ended before this one began")
        live = partial_files(self.dir)
        self.assertEqual(len(live), 1, live)
        # What a killed zip of the other machine left, under a process number
        # that runs on neither.
        machine = re.search(r"\.velmor-partial-([0-9a-f]{8})-", live[0]).group(1)
        stale = self.file("shared.zip.velmor-partial-%s-4000000-1-1" % machine, b"the other machine's")
        # This machine zips to the same target meanwhile: both succeed.
        self.assertIn("status 1", zip_host(win(archive), [win(first)]))
        self.assertTrue(os.path.exists(live[0]))
        out, _ = other.communicate(timeout=300)
        self.assertIn(b"status 1", out)
        assert_readers_accept(self, archive, {entry_name(big): read(big)})
        self.assertEqual(partial_files(self.dir), [stale])
        # The machine that wrote it removes it, once its process is gone.
        done = subprocess.run(command + [win(first)], env=env, stdout=subprocess.PIPE, timeout=300)
        self.assertIn(b"status 1", done.stdout)
        self.assertEqual(partial_files(self.dir), [])


if __name__ == "__main__":
    main("--host")
