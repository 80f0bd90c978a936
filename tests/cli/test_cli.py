#!/usr/bin/env python3
"""The velmor command-line host under Wine: commands, messages, exit codes."""
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from winetests import ARGS, WineTestCase, main, win  # noqa: E402


def velmor(*args, exe=None, cwd=None):
    result = subprocess.run([ARGS.wine, exe or ARGS.exe] + list(args), capture_output=True, cwd=cwd,
                            timeout=120)
    return (result.returncode, result.stdout.decode("latin-1").replace("\r", ""),
            result.stderr.decode("latin-1").replace("\r", ""))


class Cli(WineTestCase):
    prefix = "velmor-cli-"

    def deployment(self, *dlls):
        """A folder with velmor.exe and the named DLLs only."""
        folder = os.path.join(self.dir, "deploy")
        os.makedirs(folder)
        bin_dir = os.path.dirname(ARGS.exe)
        for name in ("velmor.exe",) + dlls:
            shutil.copy(os.path.join(bin_dir, name), folder)
        return os.path.join(folder, "velmor.exe")

    def test_help_and_usage_errors(self):
        code, out, _ = velmor("--help")
        self.assertEqual(code, 0)
        for command in ("list", "pick", "zip", "xpath", "mkdirs", "short", "touch", "copy", "open"):
            self.assertIn(command, out)
            code, out_command, _ = velmor(command, "--help")
            self.assertEqual(code, 0, command)
            self.assertIn("usage: velmor " + command, out_command)
        for args in ((), ("frobnicate",), ("list",), ("zip", "only.zip"), ("list", "--bogus", "x"),
                     ("xpath", "one"), ("pick", "--dir")):
            code, _, err = velmor(*args)
            self.assertEqual(code, 2, args)
            if args:
                self.assertIn("velmor", err)

    def test_list_prints_an_aligned_table_newest_first(self):
        self.file("logs/a.log", b"x" * 5, (2004, 3, 15, 14, 7, 36))
        self.file("logs/b.log", b"y" * 12345, (2004, 3, 16, 9, 0, 2))
        self.file("logs/c.txt", b"z")
        code, out, _ = velmor("list", win(self.dir) + "\\logs\\*.log", "--newest-first")
        self.assertEqual(code, 0)
        lines = out.splitlines()
        self.assertEqual(len(lines), 3)
        self.assertTrue(lines[1].endswith("logs\\b.log"), lines)
        self.assertIn("16/03/2004 09:00:02", lines[1])
        self.assertIn("15/03/2004 14:07:36", lines[2])
        self.assertEqual(lines[1].index("logs\\b.log"), lines[2].index("logs\\a.log"))  # aligned
        code, _, err = velmor("list", win(self.dir) + "\\logs\\*.none")
        self.assertEqual(code, 1)
        self.assertIn("no file matches", err)

    def test_zip_reports_entries_and_size(self):
        self.file("logs/a.log", b"hello " * 1000)
        self.file("logs/b.log", b"world")
        archive = os.path.join(self.dir, "out.zip")
        code, out, _ = velmor("zip", win(archive), win(self.dir) + "/logs/*.log", "--quiet")
        self.assertEqual(code, 0)
        self.assertIn("2 entries, %d bytes" % os.path.getsize(archive), out)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.namelist()), 2)
            self.assertIsNone(z.testzip())

    def test_zip_without_zlib_fails_clearly(self):
        exe = self.deployment("VELMOR.dll", "XMLParser.dll")
        self.file("a.log", b"x")
        code, _, err = velmor("zip", win(self.dir) + "\\out.zip", win(self.dir) + "\\a.log", exe=exe)
        self.assertEqual(code, 1)
        self.assertIn("no archive was written", err)
        self.assertIn("ZLIB.DLL", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out.zip")))

    def test_missing_libraries_are_named_with_their_folder(self):
        for present, missing in (((), "VELMOR.dll"), (("VELMOR.dll",), "XMLParser.dll")):
            exe = self.deployment(*present)
            code, _, err = velmor("list", "*.dll", exe=exe)
            self.assertEqual(code, 1, missing)
            self.assertIn(missing + " not found in", err)
            self.assertIn("deploy", err)
            shutil.rmtree(os.path.dirname(exe))

    def test_xpath_results_and_failures(self):
        xml = self.file("c.xml", b"<c><b id='1'><t>One</t></b><b id='2'><t>Two</t></b></c>")
        bad = self.file("bad.xml", b"<c><b></c>")
        cases = [
            (("xpath", win(xml), "/c/b[2]/t"), 0, "Two"),
            (("xpath", win(xml), "t", "--node", "//b[@id='1']"), 0, "One"),
            (("xpath", win(xml), "count(//b)"), 0, "2"),
            (("xpath", win(xml), "/c/none"), 1, "no match"),
            (("xpath", win(xml), "/c/b["), 1, "not a valid XPath"),
            (("xpath", win(xml), "t", "--node", "//none"), 1, "no node matches"),
            (("xpath", win(bad), "/c"), 1, "cannot read"),
        ]
        for args, expected, text in cases:
            code, out, err = velmor(*args)
            self.assertEqual(code, expected, args)
            self.assertIn(text, out if expected == 0 else err, args)
        long_text = b"x" * 10000
        big = self.file("big.xml", b"<r>" + long_text + b"</r>")
        code, out, _ = velmor("xpath", win(big), "/r")
        self.assertEqual((code, out.strip()), (0, long_text.decode()))

    def test_file_utilities(self):
        source = self.file("src.txt", b"content")
        code, _, _ = velmor("copy", win(source), win(self.dir) + "\\dst.txt")
        self.assertEqual(code, 0)
        with open(os.path.join(self.dir, "dst.txt"), "rb") as f:
            self.assertEqual(f.read(), b"content")
        self.assertEqual(velmor("copy", win(self.dir) + "\\missing", win(self.dir) + "\\x")[0], 1)
        code, _, _ = velmor("mkdirs", win(self.dir) + "\\a\\b\\c", win(self.dir) + "\\d")
        self.assertEqual(code, 0)
        self.assertTrue(os.path.isdir(os.path.join(self.dir, "a", "b", "c")))
        self.assertTrue(os.path.isdir(os.path.join(self.dir, "d")))
        code, out, _ = velmor("touch", win(self.dir) + "\\new file.txt")
        self.assertEqual(code, 0)
        self.assertTrue(out.strip())
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "new file.txt")), 0)
        self.assertEqual(velmor("touch", win(self.dir) + "\\missing\\x.txt")[0], 1)
        code, out, _ = velmor("short", win(source))
        self.assertEqual(code, 0)
        self.assertTrue(out.strip().upper().endswith("SRC.TXT"))
        self.assertEqual(velmor("short", win(self.dir) + "\\missing")[0], 1)

    def test_trace_shows_the_librarys_lines(self):
        code, _, err = velmor("--trace", "mkdirs", win(self.dir) + "\\t")
        self.assertEqual(code, 0)
        self.assertIn("trace: VELMOR DLL_PROCESS_ATTACH", err)
        self.assertIn("trace: In CVELMOR_CreateDirectories", err)
        self.assertNotIn("trace:", velmor("mkdirs", win(self.dir) + "\\u")[2])


if __name__ == "__main__":
    main("--exe")
