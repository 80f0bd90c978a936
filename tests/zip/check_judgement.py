#!/usr/bin/env python3
"""One judgement of an archive: CVELMOR_listZip, CVELMOR_testZip and
CVELMOR_unzipFile read every archive by the same rules and give the same
reason for the same entry. Hostile layouts built byte by byte, archives put
after other bytes, end records that lie, and other projects' own zip test
archives (Go's archive/zip, libarchive's, CPython's zipfile, fetched from
Debian's source packages at set-up), each read as that project's tests
expect, or, where this library deliberately differs, as it says why."""
import base64
import binascii
import os
import struct
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from byte_built import (BROKEN_DIRECTORY, CANCELLED, DAMAGED, DUPLICATE, ENCRYPTED, INCOMPLETE, LINK,  # noqa: E402
                        LOCAL_NAME, LONGER, METHOD, NOT_AN_ARCHIVE, OVERLAPS, SPLIT, TEST_FAILED, WRITTEN, WRONG_CRC, build_zip,
                        deflated, descriptor, entry, extract, list_archive, test_archive)
from winetests import ARGS, WineTestCase, main  # noqa: E402


def local_header(name, data, method=0, flags=0):
    payload = deflated(data) if method == 8 else data
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x5821, zlib.crc32(data), len(payload),
                       len(data), len(name), 0) + name + payload


def central_record(name, data, offset, method=0, comment=b""):
    payload = deflated(data) if method == 8 else data
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x5821, zlib.crc32(data),
                       len(payload), len(data), len(name), 0, len(comment), 0, 0, 0, offset) + name + comment


def end_record(count, size, offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, offset, len(comment)) + comment


class Judgement(WineTestCase):
    prefix = "velmor-judgement-"

    def read_three_ways(self, archive):
        out = os.path.join(self.dir, "out-" + os.path.basename(archive))
        return list_archive(archive), test_archive(archive), extract(archive, out), out

    def assert_judged(self, archive, layout=(), data=(), target=(), status=None, msg=""):
        """The listing names each problem of layout (what is refused before
        any data is read); the test names those and each of data; the
        extraction those of both and each of target. status: the one
        failure all three give instead."""
        listed, tested, extracted, out = self.read_three_ways(archive)
        label = msg or os.path.basename(archive)
        if status is not None:
            for what, reported in (("list", listed), ("test", tested), ("unzip", extracted)):
                self.assertEqual(reported.status, status, "%s %s: %s" % (label, what, reported.sentence))
            return listed, tested, extracted, out
        self.assertEqual((listed.status, sorted(listed.problems)), (WRITTEN, sorted(layout)),
                         label + " list: " + listed.sentence)
        read_back = sorted(list(layout) + list(data))
        self.assertEqual((tested.status, sorted(tested.problems)), (TEST_FAILED if read_back else WRITTEN, read_back),
                         label + " test: " + tested.sentence)
        refused = sorted(read_back + list(target))
        self.assertEqual((extracted.status, sorted(extracted.problems)),
                         (INCOMPLETE if refused else WRITTEN, refused), label + " unzip: " + extracted.sentence)
        return listed, tested, extracted, out

    # ---- layouts that show two readers two archives, or one stretch many times -------------

    def test_hostile_layouts_have_one_reason_in_all_three(self):
        data = b"the data of an entry, " * 40
        payload = deflated(data)
        runs_on = entry("runs-on.txt", data)
        runs_on["csize"] += 3  # a few bytes into the next local header
        shared = entry("shared-a.txt", data)
        cases = [
            ([entry("a.txt", data, local_name=b"abc.txt")], [("a.txt", LOCAL_NAME)], []),
            ([runs_on, entry("after.txt", b"after")], [("runs-on.txt", OVERLAPS)], []),
            ([shared, entry("shared-b.txt", data, share=shared["name"]),
              entry("shared-c.txt", data, share=shared["name"])],
             [("shared-a.txt", OVERLAPS), ("shared-b.txt", OVERLAPS), ("shared-c.txt", OVERLAPS)], []),
            ([entry("past-the-end.txt", data, at=1 << 30)], [("past-the-end.txt", DAMAGED)], []),
            ([entry("dd-crc.txt", data, flags=8, descriptor=descriptor(data, payload, crc=zlib.crc32(data) ^ 1))],
             [("dd-crc.txt", WRONG_CRC)], []),
            ([entry("dd-size.txt", data, flags=8,
                    descriptor=descriptor(data + b"!", payload, crc=zlib.crc32(data)))],
             [("dd-size.txt", DAMAGED)], []),
            ([entry("dd-unsigned.txt", data, flags=8, descriptor=descriptor(data, payload, signed=False))], [], []),
            ([entry("encrypted.txt", data, flags=1)], [("encrypted.txt", ENCRYPTED)], []),
            ([entry("lzma.txt", data, method=14, payload=b"\0" * 40)], [("lzma.txt", METHOD)], []),
            # Checked as data is read: a listing cannot know.
            ([entry("crc.txt", data, crc=zlib.crc32(data) ^ 1)], [], [("crc.txt", WRONG_CRC)]),
        ]
        for number, (entries, layout, damaged) in enumerate(cases):
            archive = build_zip(os.path.join(self.dir, "case%d.zip" % number), entries + [entry("ok.txt", b"ok")])
            _, _, _, out = self.assert_judged(archive, layout, damaged, msg=entries[0]["name"].decode())
            with open(os.path.join(out, "ok.txt"), "rb") as f:
                self.assertEqual(f.read(), b"ok")
        # Many records in a row, read a window at a time: a header whose
        # name runs past a window's end is read whole (every byte of these
        # names would read as the flag of a data descriptor).
        many = [entry("x" * (100 + i % 101) + "%d" % i, b"%d" % i) for i in range(6000)]
        self.assert_judged(build_zip(os.path.join(self.dir, "many.zip"), many), msg="6000 records")
        # The sentence names both names.
        archive = os.path.join(self.dir, "case0.zip")
        self.assertIn('a.txt names another file in its local header', test_archive(archive).sentence)
        self.assertIn('"abc.txt"', list_archive(archive).sentence)

    def test_a_bomb_of_quoted_overlapping_entries_is_never_called_whole(self):
        # Each entry's data holds the next entry's local header, at distinct
        # offsets: the layout of the published non-recursive bomb (CPython's
        # test_quoted_overlap). Only the innermost entry reads its own bytes.
        inner_name, inner = b"z0.bin", b"\0" * (1 << 20)
        records = local_header(inner_name, inner, method=8)
        names = [inner_name]
        for depth in range(1, 6):
            # Stored: this entry's data is every record after its own header.
            name = b"z%d.bin" % depth
            records = local_header(name, records) + records
            names.insert(0, name)
        # Each header follows the one before it directly.
        central, at = b"", 0
        for name in names:
            if name == inner_name:
                central += central_record(name, inner, at, method=8)
            else:
                central += central_record(name, records[at + 30 + len(name):], at)
            at += 30 + len(name)
        archive = os.path.join(self.dir, "bomb.zip")
        with open(archive, "wb") as f:
            f.write(records + central + end_record(len(names), len(central), len(records)))
        outer = [(n.decode(), OVERLAPS) for n in names if n != inner_name]
        self.assert_judged(archive, outer)
        self.assertIn("overlaps", test_archive(archive).sentence)

    def test_the_test_stops_where_the_archive_lies_and_when_the_host_says(self):
        # 1 GiB of zeros declared as 1,000 bytes: damaged once the declared
        # size is passed, not after a gigabyte (the host's own watchdog).
        gigabyte = zlib.compressobj(9, zlib.DEFLATED, -15)
        payload = b"".join(gigabyte.compress(b"\0" * (64 << 20)) for _ in range(16)) + gigabyte.flush()
        bomb = entry("bomb.bin", b"", payload=payload, size=1000, crc=0)
        archive = build_zip(os.path.join(self.dir, "gigabyte.zip"), [bomb])
        self.assert_judged(archive, [], [("bomb.bin", LONGER)])
        # A cancel within a 200 MiB entry: no problem named, nothing more read.
        zeros = b"\0" * (200 << 20)
        archive = build_zip(os.path.join(self.dir, "cancel.zip"),
                            [entry("damaged.txt", b"data", crc=1), entry("large.bin", zeros)])
        tested = test_archive(archive, "--cancel-at", "half")
        self.assertEqual((tested.status, tested.problems), (CANCELLED, []), tested.sentence)
        total = tested.progress[-1][1]
        answered = [i for i, call in enumerate(tested.progress) if call[0] * 2 >= total][0]
        self.assertLess(tested.progress[-1][0], total, "the cancel came only at the end")
        self.assertLessEqual(len(tested.progress) - answered, 2, tested.progress[answered:])

    # ---- where the archive is, and what its end records say ----------------------------------

    def test_an_archive_after_other_bytes_is_read_past_them(self):
        stub = b"#!/bin/sh\nexec unzip \"$0\"\n" + b"\x90" * 4070
        files = {"a.txt": b"alpha " * 100, "dir/b.bin": os.urandom(5000)}
        cases = {
            "stub.zip": dict(prefix=stub),
            "stub64.zip": dict(prefix=stub, zip64=True),
        }
        for name, options in cases.items():
            archive = build_zip(os.path.join(self.dir, name), [entry(n, d) for n, d in files.items()], **options)
            listed, tested, extracted, out = self.assert_judged(archive)
            for reported in (listed, tested, extracted):
                self.assertIn("%d bytes stand before the archive" % len(stub), reported.sentence, name)
            for entry_name, data in files.items():
                with open(os.path.join(out, entry_name), "rb") as f:
                    self.assertEqual(f.read(), data, name + ": " + entry_name)
        # Another writer's archive, a script put before it afterwards.
        plain = os.path.join(self.dir, "python.zip")
        with zipfile.ZipFile(plain, "w", zipfile.ZIP_DEFLATED) as z:
            for entry_name, data in files.items():
                z.writestr(entry_name, data)
        shifted = os.path.join(self.dir, "script.zip")
        with open(plain, "rb") as f, open(shifted, "wb") as out:
            out.write(stub + f.read())
        self.assert_judged(shifted)

    def test_bytes_that_only_look_like_a_zip64_locator_are_left_alone(self):
        # An entry comment that ends in the locator's signature and 16 bytes
        # of nonsense, right before a plain end record (Go's TestIssue12449).
        for number, nonsense in enumerate((b"\xff" * 16, b"\0" * 16, struct.pack("<IQI", 0, 4, 1))):
            archive = build_zip(os.path.join(self.dir, "look-alike%d.zip" % number),
                                [entry("a.txt", b"a"), entry("b.txt", b"b", comment=b"note PK\x06\x07" + nonsense)])
            listed, _, _, _ = self.assert_judged(archive, msg=nonsense.hex())
            self.assertEqual([e[0] for e in listed.entries], ["a.txt", "b.txt"])

    def test_end_records_that_lie(self):
        files = [entry("a.txt", b"a"), entry("b.txt", b"bb")]
        # Split across several files: a status of its own.
        self.assert_judged(build_zip(os.path.join(self.dir, "disk1.zip"), files, disk=1), status=SPLIT)
        self.assert_judged(build_zip(os.path.join(self.dir, "spanned.zip"), files, prefix=b"PK\x07\x08"), status=SPLIT)
        self.assertIn("split across several files", list_archive(os.path.join(self.dir, "disk1.zip")).sentence)
        # A zip64 end record too small, or one that runs past its locator.
        for size in (40, 0, 60):
            self.assert_judged(build_zip(os.path.join(self.dir, "z64-%d.zip" % size), files, zip64=True,
                                         zip64_size=size), status=BROKEN_DIRECTORY, msg="zip64 size %d" % size)
        # A fake end record at the end of the comment is part of the comment.
        fake = end_record(0, 0, 0)
        listed = list_archive(build_zip(os.path.join(self.dir, "fake.zip"), files, comment=b"see below " + fake))
        self.assertEqual(([e[0] for e in listed.entries], listed.status), (["a.txt", "b.txt"], WRITTEN))
        # An end record that points to a copy of the directory in its comment.
        real = build_zip(os.path.join(self.dir, "real.zip"), files)
        with open(real, "rb") as f:
            body = f.read()
        start = struct.unpack("<I", body[-6:-2])[0]
        central = body[start:-22]
        moved = body[:start] + central + end_record(2, len(central), len(body), comment=central)
        with open(os.path.join(self.dir, "comment-directory.zip"), "wb") as f:
            f.write(moved)
        self.assert_judged(os.path.join(self.dir, "comment-directory.zip"), status=BROKEN_DIRECTORY)

    def test_directory_counts_and_zip64_fields(self):
        # 65,536 entries, counted as 0xFFFF without zip64 records: all listed.
        many = build_zip(os.path.join(self.dir, "many.zip"),
                         [entry("f%05d" % i, b"", method=0) for i in range(65536)])
        listed = list_archive(many)
        self.assertEqual((listed.status, len(listed.entries)), (WRITTEN, 65536), listed.sentence)
        self.assertEqual(listed.entries[-1][0], "f65535")
        # A zip64 extra field holds the size first, then the compressed size.
        data = b"zip64 fields " * 300
        wide = entry("wide.txt", data, extra=struct.pack("<HHQQ", 1, 16, len(data), len(deflated(data))))
        wide["size"] = wide["csize"] = 0xFFFFFFFF
        archive = os.path.join(self.dir, "wide.zip")
        build_zip(archive, [wide])
        # The local header keeps the true sizes; only the directory is wide.
        with open(archive, "rb") as f:
            bytes_ = bytearray(f.read())
        struct.pack_into("<II", bytes_, 18, len(deflated(data)), len(data))
        with open(archive, "wb") as f:
            f.write(bytes_)
        listed, _, _, out = self.assert_judged(archive)
        self.assertEqual(listed.entries[0][1], len(data))
        with open(os.path.join(out, "wide.txt"), "rb") as f:
            self.assertEqual(f.read(), data)

    # ---- other projects' own test archives ---------------------------------------------------

    def corpus(self, project):
        folder = os.path.join(ARGS.corpora, project)
        if not os.path.isdir(folder):
            self.fail("the test archives of %s are missing: scripts/setup.sh fetches them" % project)
        return folder

    def test_gos_archives_read_as_gos_reader_tests_expect(self):
        folder = self.corpus("go")
        work = os.path.join(self.dir, "go")
        os.makedirs(work)
        with open(os.path.join(folder, "go-no-datadesc-sig.zip.base64"), "rb") as f:
            with open(os.path.join(work, "go-no-datadesc-sig.zip"), "wb") as out:
                out.write(base64.b64decode(f.read()))

        def messed(name, change):
            with open(os.path.join(folder, name), "rb") as f:
                data = bytearray(f.read())
            change(data)
            path = os.path.join(work, "messed-" + name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        def bump(*offsets):
            def change(data):
                for offset in offsets:
                    data[offset] += 1
            return change

        # Go's reader_test.go: each of these reads; readme.notzip is ErrFormat.
        readable = ["test.zip", "test-trailing-junk.zip", "test-prefix.zip", "test-baddirsz.zip", "readme.zip",
                    "dd.zip", "winxp.zip", "unix.zip", "go-with-datadesc-sig.zip", "crc32-not-streamed.zip",
                    "zip64.zip", "zip64-2.zip", "utf8-7zip.zip", "utf8-infozip.zip", "utf8-osx.zip",
                    "utf8-winrar.zip", "utf8-winzip.zip", "time-7zip.zip", "time-infozip.zip", "time-osx.zip",
                    "time-win7.zip", "time-winrar.zip", "time-winzip.zip", "time-go.zip", "time-22738.zip",
                    "subdir.zip"]
        for name in readable:
            self.assert_judged(os.path.join(folder, name))
        self.assert_judged(os.path.join(work, "go-no-datadesc-sig.zip"))
        self.assert_judged(os.path.join(folder, "readme.notzip"), status=NOT_AN_ARCHIVE)
        # Read, but not made here: links are not made, and within one
        # extraction the first entry of a name wins ("a/b" is a file).
        self.assert_judged(os.path.join(folder, "symlink.zip"), target=[("symlink", LINK)])
        self.assert_judged(os.path.join(folder, "dupdir.zip"), target=[("a/b/", DUPLICATE), ("a/b/c", DUPLICATE)])
        # ErrChecksum: a data descriptor's CRC, or the data's, is wrong.
        self.assert_judged(messed("go-with-datadesc-sig.zip", bump(0x2D)), [("foo.txt", WRONG_CRC)])
        self.assert_judged(messed("crc32-not-streamed.zip", bump(0x11, 0x9D)), [], [("foo.txt", WRONG_CRC)])

    def test_cpythons_archives_read_as_its_zipfile_tests_expect(self):
        folder = self.corpus("cpython")
        # A zip appended to an executable and to a shell script, offsets not
        # moved (test_execute_zip2, test_execute_zip64).
        for name in ("exe_with_zip", "exe_with_z64"):
            listed, _, _, _ = self.assert_judged(os.path.join(folder, name))
            self.assertIn("bytes stand before the archive", listed.sentence, name)
        self.assert_judged(os.path.join(folder, "zipdir.zip"))

    def test_libarchives_archives_read_as_its_tests_expect(self):
        folder = self.corpus("libarchive")
        work = os.path.join(self.dir, "libarchive")
        os.makedirs(work)
        archives = {}
        # Set-up's record of the version taken lies beside the archives.
        for name in sorted(n for n in os.listdir(folder) if n.endswith(".uu")):
            decoded = bytearray()
            with open(os.path.join(folder, name), "rb") as f:
                inside = False
                for line in f.read().splitlines():
                    if line.startswith(b"begin "):
                        inside = True
                    elif line == b"end":
                        break
                    elif inside and line:
                        decoded += binascii.a2b_uu(line)
            short = name[len("test_read_format_zip"):-len(".uu")].lstrip("_")
            short = "basic" + short if short.startswith(".") else short
            path = os.path.join(work, short)
            with open(path, "wb") as out:
                out.write(decoded)
            archives[short] = path

        unread = {"lzma", "bzip2", "xz", "zstd", "ppmd8"}  # methods read nowhere here
        expected = {
            # file2 has a bad CRC in its data descriptor (test_read_format_zip.c).
            "basic.zip": ([("file2", WRONG_CRC)], [], []),
            # libarchive takes the local header's name where the directory
            # names another file: two readers, two archives; refused here.
            "7075_utf8_paths.zip": ([("File 4 - \u00e5.txt", LOCAL_NAME)], [], []),
            "7z_deflate.zip": ([], [], [("libxkbcommon-x11.so", LINK), ("libxkbcommon-x11.so.0", LINK)]),
            "symlink.zip": ([], [], [("symlink", LINK)]),
            # Two names that NTFS holds as one.
            "filename_utf8_ru.zip": ([], [], [("\u043f\u0440\u0438\u0432\u0435\u0442", DUPLICATE)]),
            # libarchive's encryption tests: the entries are named, not read.
            "encryption_data.zip": ([("bar.txt", ENCRYPTED), ("foo.txt", ENCRYPTED)], [], []),
            "encryption_partially.zip": ([("foo.txt", ENCRYPTED)], [], []),
            "traditional_encryption_data.zip": ([("bar.txt", ENCRYPTED), ("foo.txt", ENCRYPTED)], [], []),
            "winzip_aes128.zip": ([("README", ENCRYPTED)], [], []),
            "winzip_aes256.zip": ([("README", ENCRYPTED)], [], []),
            "winzip_aes256_stored.zip": ([("README", ENCRYPTED)], [], []),
            "winzip_aes256_large.zip": ([(n, ENCRYPTED) for n in ("Makefile", "NEWS", "README", "config.h")], [],
                                        []),
        }
        # Not readable as archives: libarchive's tests expect them refused
        # too (malformed, crashes and hangs of other readers; an encrypted
        # directory), or read them as a stream of local headers, which a
        # reader of the directory does not (extra_padding: no end record).
        failing = {"malformed1.zip": NOT_AN_ARCHIVE, "bz2_hang.zip": NOT_AN_ARCHIVE,
                   "lzma_alone_leak.zipx": NOT_AN_ARCHIVE, "ppmd8_crash_1.zipx": NOT_AN_ARCHIVE,
                   "ppmd8_crash_2.zipx": NOT_AN_ARCHIVE, "encryption_header.zip": BROKEN_DIRECTORY,
                   "extra_padding.zip": NOT_AN_ARCHIVE}
        shifted = {"sfx", "padded1.zip", "padded3.zip"}
        for short, path in archives.items():
            if short in failing:
                self.assert_judged(path, status=failing[short], msg=short)
                continue
            if any(method in short for method in unread):
                listed = list_archive(path)
                self.assertEqual(listed.status, WRITTEN, short)
                self.assertTrue(listed.problems, short)
                self.assertEqual({reason for _, reason in listed.problems}, {METHOD}, short)
                self.assert_judged(path, listed.problems, msg=short)
                continue
            layout, damaged, target = expected.get(short, ([], [], []))
            listed, _, _, _ = self.assert_judged(path, layout, damaged, target, msg=short)
            self.assertEqual("bytes stand before the archive" in listed.sentence, short in shifted, short)


if __name__ == "__main__":
    main("--host", "--corpora")
