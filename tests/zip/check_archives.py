#!/usr/bin/env python3
"""Zips files through VELMOR.dll under Wine (with tests/zip/zip_host.exe) and
reads the archives back with independent readers: Python's zipfile and
Debian's unzip -t."""
import os
import random
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from archives import entry_name, zip_host  # noqa: E402
from winetests import ARGS, WineTestCase, main, win  # noqa: E402


def zip_set(archive, paths, faults=()):
    """Zips paths (patterns too); faults are zip_host options staged after the
    set is filled, such as ("--lock", path). Returns what zip_host printed."""
    options = [item for option, path in faults for item in (option, win(path))]
    return zip_host(win(archive), [win(p) for p in paths], options=options)


# 1601-01-01 to 1970-01-01 in 100 ns.
EPOCH_AS_FILETIME = 116444736000000000


def ntfs_times(extra):
    """The last-write, last-access and creation times of an NTFS extra field
    (0x000A) that is the whole of extra."""
    tag, size, reserved, attribute, attribute_size = struct.unpack("<HHIHH", extra[:12])
    assert (tag, size, reserved, attribute, attribute_size, len(extra)) == (0x000A, 32, 0, 1, 24, 36), extra
    return struct.unpack("<QQQ", extra[12:])


def unzip_test(archive):
    return subprocess.run(["unzip", "-tq", archive], capture_output=True, text=True)


class ArchiveCase(WineTestCase):
    prefix = "velmor-zip-"

    def read_back(self, archive):
        self.assertTrue(os.path.exists(archive), "no archive written")
        z = zipfile.ZipFile(archive)
        if z.namelist():  # unzip reports an empty archive as a warning
            result = unzip_test(archive)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.addCleanup(z.close)
        self.assertIsNone(z.testzip())
        self.assertEqual(z.comment, b" ")
        return z


class Archives(ArchiveCase):
    def test_entries_carry_names_data_and_local_times(self):
        rnd = random.Random(8192)
        files = [
            ("text.txt", b"line of a log file\r\n" * 5000, (2004, 3, 15, 14, 7, 36)),
            ("zero.bin", b"", (1999, 12, 31, 23, 59, 58)),
            ("block.bin", bytes(rnd.getrandbits(8) for _ in range(8192)), (2010, 1, 1, 0, 0, 0)),
            ("block1.bin", bytes(rnd.getrandbits(8) for _ in range(8193)), (2023, 7, 4, 16, 0, 2)),
            ("odd.txt", b"odd seconds", (2020, 2, 29, 12, 30, 37)),
        ]
        paths = [self.file(name, data, moment) for name, data, moment in files]
        missing = os.path.join(self.dir, "missing.txt")
        archive = os.path.join(self.dir, "out.zip")
        zip_set(archive, paths + [missing])
        z = self.read_back(archive)
        self.assertEqual(z.namelist(), [entry_name(p) for p in paths + [missing]])
        for (name, data, moment), path in zip(files, paths):
            info = z.getinfo(entry_name(path))
            # Made by NTFS (so readers honour the UTF-8 flag), and in the
            # 32-bit form where nothing needs more: version needed 2.0 and
            # no zip64 field, in the central and in the local header. Both
            # hold the file's times to the 100 ns, and nothing else.
            self.assertEqual((info.create_system, info.create_version), (10, 20), name)
            self.assertEqual(info.extract_version, 20, name)
            stat = os.stat(path)
            times = (stat.st_mtime_ns, stat.st_atime_ns)
            self.assertEqual(ntfs_times(info.extra)[:2], tuple(t // 100 + EPOCH_AS_FILETIME for t in times), name)
            with open(archive, "rb") as raw:
                raw.seek(info.header_offset)
                local = raw.read(30 + len(info.filename) + len(info.extra))
            self.assertEqual(struct.unpack("<H", local[4:6])[0], 20, name)
            self.assertEqual(local[30 + len(info.filename):], info.extra, name)
            # Data that deflate cannot make smaller is stored: all but the text.
            method = zipfile.ZIP_DEFLATED if name == "text.txt" else zipfile.ZIP_STORED
            self.assertEqual(info.compress_type, method, name)
            self.assertEqual(info.file_size, len(data), name)
            self.assertEqual(info.CRC, zlib.crc32(data), name)
            self.assertEqual(z.read(info), data, name)
            expected = moment[:5] + (moment[5] // 2 * 2,)
            self.assertEqual(info.date_time, expected, name)
        gone = z.getinfo(entry_name(missing))
        self.assertEqual(gone.file_size, 0)
        self.assertEqual(gone.date_time, (1980, 1, 1, 0, 0, 0))  # an unknown date
        self.assertEqual(gone.extra, b"")  # and no times

    def test_empty_set_writes_an_archive_without_entries(self):
        archive = os.path.join(self.dir, "empty.zip")
        zip_set(archive, [])
        z = self.read_back(archive)
        self.assertEqual(z.namelist(), [])

    def test_existing_archive_is_replaced_not_extended(self):
        archive = self.file("out.zip", b"not a zip at all " * 1000)
        path = self.file("a.txt", b"fresh")
        zip_set(archive, [path])
        z = self.read_back(archive)
        self.assertEqual(z.namelist(), [entry_name(path)])
        self.assertLess(os.path.getsize(archive), 17000)

    def test_archive_in_a_missing_folder_is_not_created(self):
        path = self.file("a.txt", b"x")
        archive = os.path.join(self.dir, "missing", "out.zip")
        zip_set(archive, [path])
        self.assertFalse(os.path.exists(os.path.dirname(archive)))

    def test_an_archive_that_lists_itself_ends_and_stays_readable(self):
        archive = os.path.join(self.dir, "self.zip")
        first = self.file("a.txt", os.urandom(200000))
        zip_set(archive, [first, archive, first])
        z = self.read_back(archive)
        self.assertEqual(z.namelist(), [entry_name(first), entry_name(archive), entry_name(first)])
        self.assertLess(os.path.getsize(archive), 1000000)


class Faults(ArchiveCase):
    """Faults in the surroundings: each call ends and the archive stays readable."""

    def test_empty_entries_for_locked_deleted_and_removed_files(self):
        locked = self.file("locked.txt", b"held by another program")
        deleted = self.file("deleted.txt", b"gone before zipping")
        kept = self.file("kept.txt", b"still here")
        os.makedirs(os.path.join(self.dir, "sub"))
        self.file("sub/inner.txt", b"inner")
        archive = os.path.join(self.dir, "out.zip")
        said = zip_set(archive, [locked, deleted, kept, os.path.join(self.dir, "sub", "*.txt")],
                       faults=[("--lock", locked), ("--delete", deleted),
                               ("--rmdir", os.path.join(self.dir, "sub"))])
        z = self.read_back(archive)
        inner = os.path.join(self.dir, "sub", "inner.txt")
        # The library names each file it could not read, with its reason.
        self.assertIn("status 2\n", said)
        problems = [line for line in said.splitlines() if line.startswith("problem ")]
        self.assertEqual(problems, ["problem 1 " + win(locked), "problem 4 " + win(deleted), "problem 4 " + win(inner)])
        self.assertEqual(z.namelist(), [entry_name(p) for p in (locked, deleted, kept, inner)])
        for gone in (locked, deleted, inner):
            info = z.getinfo(entry_name(gone))
            self.assertEqual(info.file_size, 0, gone)
            self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0), gone)
        self.assertEqual(z.read(entry_name(kept)), b"still here")

    def test_read_only_files_are_zipped_whole(self):
        path = self.file("readonly.txt", b"read-only content")
        subprocess.run([ARGS.wine, "cmd", "/c", "attrib", "+r", win(path)], check=True,
                       capture_output=True, timeout=120)
        archive = os.path.join(self.dir, "out.zip")
        zip_set(archive, [path])
        z = self.read_back(archive)
        self.assertEqual(z.read(entry_name(path)), b"read-only content")

    def test_twenty_thousand_files_read_back_whole(self):
        folder = os.path.join(self.dir, "many")
        os.makedirs(folder)
        expected = {}
        for i in range(20000):
            data = ("file %d\n" % i).encode() * (i % 7 + 1)
            path = os.path.join(folder, "f%05d.txt" % i)
            with open(path, "wb") as out:
                out.write(data)
            expected[entry_name(path)] = data
        archive = os.path.join(self.dir, "many.zip")
        zip_set(archive, [os.path.join(folder, "*.txt")])
        z = self.read_back(archive)
        self.assertEqual(len(z.namelist()), 20000)
        for info in z.infolist():
            self.assertEqual(z.read(info), expected[info.filename])


if __name__ == "__main__":
    main("--host")
