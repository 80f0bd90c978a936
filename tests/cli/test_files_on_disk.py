#!/usr/bin/env python3
"""Every file as it is on disk, through velmor under Wine: exact names, long
names in the archive, dates the set can hold, walks that end, arguments the
code page lacks, and a copy that never destroys its target."""
import json
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from winetests import ARGS, WineTestCase, main, win  # noqa: E402
from test_cli import entry, velmor  # noqa: E402


def tree_of(folder):
    """Relative path ("/" between levels) -> bytes, of every file below folder."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return files


class FilesOnDisk(WineTestCase):
    prefix = "velmor-disk-"

    def assert_archive_holds(self, archive, expected):
        """Every reader accepts the archive, finds exactly the expected entries
        with their bytes, and extracts them to that same tree."""
        for command in (["unzip", "-tq"], ["7zz", "t", "-bd"]):
            result = subprocess.run(command + [archive], capture_output=True)
            self.assertEqual(result.returncode, 0, command + [result.stdout[-2000:], result.stderr[-2000:]])
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(sorted(z.namelist()), sorted(expected))
            for name, data in expected.items():
                self.assertEqual(z.read(name), data, name)
        for command in (["unzip", "-q", archive, "-d"], ["7zz", "x", "-bd", "-y", archive, "-o"]):
            with tempfile.TemporaryDirectory() as out:
                joined = command[:-1] + [command[-1] + out] if command[-1] == "-o" else command + [out]
                result = subprocess.run(joined, capture_output=True)
                self.assertEqual(result.returncode, 0, joined + [result.stderr[-2000:]])
                self.assertEqual(tree_of(out), expected, command[0])
        with tempfile.TemporaryDirectory() as out, zipfile.ZipFile(archive) as z:
            z.extractall(out)
            self.assertEqual(tree_of(out), expected, "extractall")

    def test_each_file_is_stored_with_its_own_bytes_under_its_real_name(self):
        files = {
            "data/report": b"plain",
            "data/report.": b"dotted",       # the system would open "report"
            "data/sub./a.txt": b"in sub.",  # and search "sub" for "sub."
            "data/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt": b"greek",  # listed by 8.3 names
            "data/\u65e5\u672c.txt": b"japanese",
            "data/caf\u00e9.txt": b"in the code page",
            "data/sub/deeper/x.log": b"deeper",
        }
        for name, data in files.items():
            self.file(name, data)
        archive = os.path.join(self.dir, "all.zip")
        code, _, err = velmor("zip", win(archive), win(self.dir) + "\\data", "--recursive", "--quiet")
        self.assertEqual(code, 0, err)
        self.assert_archive_holds(archive, {entry(self.dir, name): data for name, data in files.items()})
        # A wildcard gives both of a pair that differ by a trailing dot.
        pair = os.path.join(self.dir, "pair.zip")
        self.assertEqual(velmor("zip", win(pair), win(self.dir) + "\\data\\report*", "--quiet")[0], 0)
        self.assert_archive_holds(pair, {entry(self.dir, "data/report"): b"plain",
                                         entry(self.dir, "data/report."): b"dotted"})

    def test_names_in_any_script_are_taken_and_given_as_they_are(self):
        self.file("ab.txt", b"another file")
        japanese = win(self.dir) + "\\\u65e5\u672c.txt"
        archive = os.path.join(self.dir, "w.zip")
        # Never a wildcard that would match ab.txt.
        code, _, err = velmor("zip", win(archive), japanese, "--quiet")
        self.assertEqual(code, 1)
        self.assertIn(japanese + " does not exist", err)
        self.assertFalse(os.path.exists(archive))
        self.file("\u65e5\u672c.txt", b"japanese")
        self.file("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt", b"greek")
        self.file("\U0001f600.txt", b"emoji")
        long_greek = "\u03b1" * 120 + ".txt"  # 244 bytes in UTF-8, and no short name stands in
        self.file(long_greek, b"long")
        code, out, err = velmor("list", win(self.dir) + "\\*.txt", "--json")
        self.assertEqual(code, 0, err)
        names = sorted(json.loads(line)["name"][len(win(self.dir)) + 1:] for line in out.splitlines())
        self.assertEqual(names, sorted(["ab.txt", "\u65e5\u672c.txt", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt",
                                        "\U0001f600.txt", long_greek]))
        self.assertIn("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt", velmor("list", win(self.dir) + "\\*.txt")[1])
        code, _, err = velmor("zip", win(archive), japanese, win(self.dir) + "\\\U0001f600.txt",
                              win(self.dir) + "\\" + long_greek, "--quiet")
        self.assertEqual(code, 0, err)
        self.assert_archive_holds(archive, {entry(self.dir, "\u65e5\u672c.txt"): b"japanese",
                                            entry(self.dir, "\U0001f600.txt"): b"emoji",
                                            entry(self.dir, long_greek): b"long"})

    def test_dates_outside_the_dos_range_are_held_to_its_ends(self):
        for name, moment in (("future.txt", (2150, 6, 1, 12, 0, 0)), ("epoch.txt", (1970, 1, 1, 12, 0, 0)),
                             ("early.txt", (1979, 12, 31, 12, 0, 0)), ("now.txt", (2026, 12, 24, 10, 0, 0))):
            self.file(name, b"x", moment)
        code, out, err = velmor("list", win(self.dir) + "\\*.txt", "--newest-first", "--json")
        self.assertEqual(code, 0, err)
        records = [json.loads(line) for line in out.splitlines()]
        listed = [(r["name"].split("\\")[-1], r["modified"]) for r in records]
        self.assertEqual(listed[:2], [("future.txt", "2107-12-31T23:59:58"), ("now.txt", "2026-12-24T10:00:00")])
        # The two held to 1980 have one date: their order is the folder's.
        self.assertEqual(sorted(listed[2:]), [("early.txt", "1980-01-01T00:00:00"),
                                              ("epoch.txt", "1980-01-01T00:00:00")])
        code, out, _ = velmor("list", win(self.dir) + "\\future.txt")
        self.assertIn("31/12/2107 23:59:58", out)

    def test_walks_end_and_say_what_they_leave(self):
        self.file("tree/a.txt", b"a")
        self.file("tree/sub/b.txt", b"b")
        os.symlink("..", os.path.join(self.dir, "tree", "sub", "loop"))
        outside = os.path.dirname(self.file("outside/c.txt", b"c"))
        os.symlink(outside, os.path.join(self.dir, "tree", "out"))
        code, out, err = velmor("list", win(self.dir) + "\\tree", "--recursive", "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(json.loads(line)["name"] for line in out.splitlines()),
                         [win(self.dir) + "\\tree\\a.txt", win(self.dir) + "\\tree\\sub\\b.txt"])
        self.assertIn("tree\\sub\\loop is a link to a folder; not followed", err)
        self.assertIn("tree\\out is a link to a folder; not followed", err)
        # A folder without --recursive is refused.
        code, _, err = velmor("zip", win(self.dir) + "\\f.zip", win(self.dir) + "\\tree", "--quiet")
        self.assertEqual(code, 1)
        self.assertIn("--recursive", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "f.zip")))
        # The archive written into its own tree never holds its previous self.
        archive = os.path.join(self.dir, "tree", "t.zip")
        for _ in range(2):
            code, _, err = velmor("zip", win(archive), win(self.dir) + "\\tree", "--recursive", "--quiet")
            self.assertEqual(code, 0, err)
        self.assert_archive_holds(archive, {entry(self.dir, "tree/a.txt"): b"a",
                                            entry(self.dir, "tree/sub/b.txt"): b"b"})

    def test_deep_folders_are_walked_and_long_paths_listed_and_zipped(self):
        # Levels of 30 characters, down past 260: every file is listed and zipped.
        base = win(self.dir)
        folder, expected = "deep", []
        while len(win(os.path.join(self.dir, folder, "f.txt"))) < 300:
            expected.append(self.file(os.path.join(folder, "f.txt"), folder.encode()))
            folder = os.path.join(folder, "l" + "x" * 29)
        self.assertGreater(max(len(win(p)) for p in expected), 260)
        code, out, err = velmor("list", base + "\\deep", "--recursive", "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(json.loads(line)["name"] for line in out.splitlines()),
                         sorted(win(p) for p in expected))
        archive = os.path.join(self.dir, "deep.zip")
        code, _, err = velmor("zip", win(archive), base + "\\deep", "--recursive", "--quiet")
        self.assertEqual(code, 0, err)
        self.assert_archive_holds(archive, {entry(self.dir, os.path.relpath(p, self.dir)): os.path.relpath(
            os.path.dirname(p), self.dir).encode() for p in expected})

    def test_walks_leave_hidden_folders_out_and_go_in_sorted_order(self):
        for name in ("c", "a", "b"):
            self.file("tree/%s/x.txt" % name, name.encode())
        self.file("tree/top.txt", b"top")
        self.file("tree/.hidden/h.txt", b"hidden")  # Wine shows dot names as hidden
        self.file("tree/system/s.txt", b"system")
        folder = win(self.dir) + "\\tree\\system"
        subprocess.run([ARGS.wine, "attrib", "+s", folder], capture_output=True, check=True)
        shown = subprocess.run([ARGS.wine, "attrib", folder], capture_output=True, text=True).stdout
        self.assertIn("S", shown.split(folder)[0], "attrib could not mark the folder as a system one")
        code, out, err = velmor("list", win(self.dir) + "\\tree", "--recursive", "--json")
        self.assertEqual(code, 0, err)
        names = [json.loads(line)["name"][len(win(self.dir)) + 1:] for line in out.splitlines()]
        expected = ["tree\\top.txt", "tree\\a\\x.txt", "tree\\b\\x.txt", "tree\\c\\x.txt"]
        self.assertEqual(names, expected)

    def test_paths_past_260_characters_are_listed(self):
        base = win(self.dir)
        # A path of exactly 260 characters, and one two levels past the limit.
        exact = self.file(os.path.join("exact", "e" * (260 - len(base + "\\exact\\"))), b"e")
        self.assertEqual(len(win(exact)), 260)
        far = self.file(os.path.join("deep", "d" * 200, "l" * 60, "m" * 20, "far.txt"), b"far")
        self.assertGreater(len(win(far)), 280)
        for folder, path in (("exact", exact), ("deep", far)):
            code, out, err = velmor("list", base + "\\" + folder, "--recursive")
            self.assertEqual(code, 0, err)
            self.assertIn(win(path), out)
            # Named directly, the same.
            code, out, err = velmor("list", win(path))
            self.assertEqual(code, 0, err)
            self.assertIn(win(path), out)

    def test_a_copy_onto_a_full_disk_keeps_the_old_target(self):
        small = self.small_disk("3m")
        target = os.path.join(small, "target.bin")
        with open(target, "wb") as f:
            f.write(b"old" * 333_334)
        source = self.file("big.bin", os.urandom(6 << 20))
        code, _, _ = velmor("copy", win(source), win(target))
        self.assertEqual(code, 1)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"old" * 333_334)
        self.assertEqual(os.listdir(small), ["target.bin"])
        # A copy that fits replaces it whole.
        fits = self.file("fits.bin", b"new" * 1000)
        self.assertEqual(velmor("copy", win(fits), win(target))[0], 0)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"new" * 1000)
        self.assertEqual(os.listdir(small), ["target.bin"])


if __name__ == "__main__":
    main("--exe")
