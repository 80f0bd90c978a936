#!/usr/bin/env python3
"""The zip format's boundaries, through VELMOR.dll under Wine: an entry of
more than 4 GiB, an archive past 4 GiB with an entry that starts past it, and
more than 65,535 entries. Each archive is read back by unzip -t, 7zz t and
Python's zipfile with a byte comparison, and the first and the last are
extracted again by the library; the archive past 4 GiB is updated and synced
too, its entries copied across the boundary. Slow: a ctest label of its
own."""
import os
import random
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from archives import assert_readers_accept, entry_name, zip_host  # noqa: E402
from winetests import ARGS, WineTestCase, main, win  # noqa: E402

GIB = 1 << 30
MIB = 1 << 20


def sparse(path, size):
    with open(path, "wb") as out:
        out.truncate(size)


def zeros(size):
    def pieces():
        left = size
        while left:
            n = min(left, 64 * MIB)
            yield bytes(n)
            left -= n
    return pieces


def periodic(block, size):
    """Data that deflate cannot shrink: a random block longer than its
    32 KiB window, repeated."""
    def pieces():
        left = size
        while left:
            n = min(left, len(block))
            yield block[:n]
            left -= n
    return pieces


def unzip_host(archive, folder, pattern=None):
    """The status and problems unzip_host prints for the extraction."""
    command = [ARGS.wine, ARGS.unzip_host, win(archive), win(folder)] + ([pattern] if pattern else [])
    result = subprocess.run(command, capture_output=True, timeout=3600, check=True)
    return [line for line in result.stdout.decode("utf-8").splitlines() if not line.startswith("progress ")]


def same_bytes(path, pieces):
    """Whether the file holds exactly the pieces, read in pieces."""
    with open(path, "rb") as f:
        for piece in pieces():
            if f.read(len(piece)) != piece:
                return False
        return f.read(1) == b""


def write_pieces(path, pieces):
    with open(path, "wb") as out:
        for piece in pieces():
            out.write(piece)


class Boundaries(WineTestCase):
    prefix = "velmor-big-"

    def test_an_entry_of_more_than_4_gib(self):
        big = os.path.join(self.dir, "sparse.bin")
        size = 5 * GIB + 12345
        sparse(big, size)
        small = self.file("after.txt", b"after the big one")
        archive = os.path.join(self.dir, "big-entry.zip")
        said = zip_host(win(archive), [win(big), win(small)], timeout=3600, options=("--test",))
        self.assertIn("size 0 %d\n" % size, said)
        self.assertIn("status 1\n", said)
        self.assertIn("tested 1\n", said)
        assert_readers_accept(self, archive, {entry_name(big): zeros(size), entry_name(small): b"after the big one"})
        os.remove(big)
        out = os.path.join(self.dir, "out")
        said = unzip_host(archive, out)
        self.assertEqual(said[0], "status 1", said)
        self.assertTrue(same_bytes(os.path.join(out, entry_name(big)), zeros(size)))
        with open(os.path.join(out, entry_name(small)), "rb") as f:
            self.assertEqual(f.read(), b"after the big one")

    def test_an_archive_past_4_gib_with_an_entry_that_starts_past_it(self):
        free = shutil.disk_usage(self.dir).free
        if free < 12 * GIB:
            self.skipTest("needs 12 GiB free in %s, has %d MiB" % (self.dir, free // MIB))
        block = random.Random(4).randbytes(3 * MIB + 7)
        size = 3 * GIB // 2
        paths = []
        for i in range(3):
            path = os.path.join(self.dir, "part%d.bin" % i)
            write_pieces(path, periodic(block[i:], size))
            paths.append(path)
        last = self.file("last.txt", b"past four gigabytes")
        mid = self.file("mid.txt", b"below four gigabytes, at first")
        archive = os.path.join(self.dir, "big-archive.zip")
        zip_host(win(archive), [win(p) for p in paths[:2] + [mid, paths[2], last]], timeout=3600)
        self.assertGreater(os.path.getsize(archive), 4 * GIB)
        expected = {entry_name(p): periodic(block[i:], size) for i, p in enumerate(paths)}
        expected[entry_name(last)] = b"past four gigabytes"
        expected[entry_name(mid)] = b"below four gigabytes, at first"
        order = [entry_name(p) for p in paths[:2] + [mid, paths[2], last]]
        assert_readers_accept(self, archive, {name: expected[name] for name in order})
        # An update of the file past 4 GiB copies the rest as it stands; a
        # sync that puts mid.txt last moves its record past 4 GiB, where its
        # offset takes a zip64 field.
        with open(last, "ab") as f:
            f.write(b", and updated")
        expected[entry_name(last)] = b"past four gigabytes, and updated"
        said = zip_host(win(archive), [win(last)], timeout=3600, options=("--update", "1"))
        self.assertIn("status 1\n", said)
        self.assertIn("4 entries copied as they were, 1 replaced, 0 added, 0 dropped", said)
        assert_readers_accept(self, archive, {name: expected[name] for name in order})
        order = [entry_name(p) for p in paths + [last, mid]]
        said = zip_host(win(archive), [win(p) for p in paths + [last, mid]], timeout=3600, options=("--update", "2"))
        self.assertIn("5 entries copied as they were, 0 replaced, 0 added, 0 dropped", said)
        with zipfile.ZipFile(archive) as z:
            self.assertGreater(z.getinfo(entry_name(mid)).header_offset, 4 * GIB)
        assert_readers_accept(self, archive, {name: expected[name] for name in order})

    def test_more_than_65535_entries(self):
        count = 70000
        folder = os.path.join(self.dir, "many")
        os.makedirs(folder)
        for i in range(count):
            with open(os.path.join(folder, "f%05d.txt" % i), "wb") as out:
                out.write(b"%d" % i)
        archive = os.path.join(self.dir, "many.zip")
        zip_host(win(archive), [win(os.path.join(folder, "*.txt"))], timeout=3600)
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
        self.assertEqual(len(names), count)
        prefix = entry_name(folder) + "\\f"
        assert_readers_accept(self, archive, {name: b"%d" % int(name[len(prefix):-4]) for name in names})
        # Under Wine a file costs in proportion to the files of its folder:
        # seven extractions of 10,000 entries each, into folders of their own,
        # each reading the whole directory past 65,535 entries.
        shutil.rmtree(folder)
        for digit in range(7):
            out = os.path.join(self.dir, "out%d" % digit)
            said = unzip_host(archive, out, "*/f%d*" % digit)
            self.assertEqual(said[0], "status 1", said)
            self.assertIn("10000 of 10000 entries extracted", said[1])
            extracted = os.path.join(out, entry_name(folder))
            for i in range(digit * 10000, (digit + 1) * 10000):
                with open(os.path.join(extracted, "f%05d.txt" % i), "rb") as f:
                    self.assertEqual(f.read(), b"%d" % i)
            shutil.rmtree(out)


if __name__ == "__main__":
    main("--host", "--unzip-host")
