#!/usr/bin/env python3
"""The velmor command-line host under Wine: commands, messages, exit codes."""
import os
import random
import shutil
import signal
import subprocess
import sys
import time
import json
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from winetests import ARGS, WineTestCase, main, win  # noqa: E402


def velmor(*args, exe=None, cwd=None, env=None):
    result = subprocess.run([ARGS.wine, os.path.abspath(exe or ARGS.exe)] + list(args), capture_output=True,
                            cwd=cwd, timeout=120, env=env)
    return (result.returncode, result.stdout.decode("utf-8").replace("\r", ""),
            result.stderr.decode("utf-8").replace("\r", ""))


def holds_open(path):
    """Whether any process has path open (each open file is a link in
    /proc/<process>/fd)."""
    for process in os.listdir("/proc"):
        if not process.isdigit():
            continue
        try:
            for fd in os.listdir(os.path.join("/proc", process, "fd")):
                if os.readlink(os.path.join("/proc", process, "fd", fd)) == path:
                    return True
        except OSError:
            continue
    return False


def entry(folder, relative):
    """The zip entry name of a file below folder."""
    return win(os.path.join(folder, relative))[3:].replace("\\", "/")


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
        for command in ("list", "pick", "zip", "unzip", "xpath", "mkdirs", "short", "touch", "copy", "open"):
            self.assertIn(command, out)
            code, out_command, _ = velmor(command, "--help")
            self.assertEqual(code, 0, command)
            self.assertIn("usage: velmor " + command, out_command)
        for args in ((), ("frobnicate",), ("list",), ("zip", "only.zip"), ("list", "--bogus", "x"),
                     ("xpath", "one"), ("pick", "--dir"), ("unzip",), ("unzip", "a.zip", "--list", "x"),
                     ("unzip", "a.zip", "--json")):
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
        self.assertIn("2 entries, 6005 bytes of files", out)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.namelist()), 2)
            self.assertIsNone(z.testzip())
        # With the read-back the bytes count once; a file that cannot be read
        # whole (a pipe) is named, the rest stored, and the zip exits 1.
        code, out, _ = velmor("zip", win(archive), win(self.dir) + "/logs/*.log", "--test", "--quiet")
        self.assertEqual(code, 0)
        self.assertIn("2 entries, 6005 bytes of files, read back whole", out)
        os.mkfifo(os.path.join(self.dir, "logs", "pipe.log"))
        code, out, err = velmor("zip", win(archive), win(self.dir) + "/logs/*.log", "--quiet")
        self.assertEqual(code, 1, err)
        self.assertIn("pipe.log is not a regular file (a pipe or a device)", err)
        self.assertIn("3 entries, 6005 bytes of files", out)

    def test_zip_update_and_sync_say_what_they_copied(self):
        self.file("logs/a.log", b"first log\n" * 100)
        self.file("logs/b.log", b"second log\n" * 100)
        archive = os.path.join(self.dir, "logs.zip")
        self.assertEqual(velmor("zip", win(archive), win(self.dir) + "\\logs\\*.log", "--quiet")[0], 0)
        self.file("logs/b.log", b"second log, longer\n" * 100)
        self.file("logs/c.log", b"third log\n")
        code, out, err = velmor("zip", win(archive), win(self.dir) + "\\logs\\b.log", win(self.dir) + "\\logs\\c.log",
                               "--update", "--quiet")
        self.assertEqual(code, 0, err)
        self.assertIn("1 entries copied as they were, 1 replaced, 1 added, 0 dropped", out)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual([n[-5:] for n in z.namelist()], ["a.log", "b.log", "c.log"])
            self.assertIsNone(z.testzip())
        code, out, err = velmor("zip", win(archive), win(self.dir) + "\\logs\\c.log", "--sync", "--test", "--quiet")
        self.assertEqual(code, 0, err)
        self.assertIn("1 entries copied as they were, 0 replaced, 0 added, 2 dropped", out)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual([n[-5:] for n in z.namelist()], ["c.log"])
        code, _, err = velmor("zip", win(archive), win(self.dir) + "\\logs\\c.log", "--sync", "--update")
        self.assertEqual(code, 2, err)
        self.assertIn("--update or --sync, not both", err)

    def test_zip_refuses_what_it_cannot_do_and_leaves_the_target(self):
        log = self.file("a.log", b"some log")
        report = self.file("report.txt", b"a report, not an archive")
        old = self.file("old.zip")
        velmor("zip", win(old), win(log), "--quiet")
        with open(old, "rb") as f:
            old_bytes = f.read()
        locked = self.file("locked.zip")
        shutil.copy(old, locked)
        os.chmod(locked, 0o444)
        os.makedirs(os.path.join(self.dir, "folder.zip"))
        cases = [
            ((win(report), win(old)), "not a zip archive", report),
            ((win(old), win(log), win(self.dir) + "\\missing.txt"), "missing.txt does not exist", old),
            ((win(old), win(self.dir) + "\\*.none"), "matches no file", old),
            ((win(self.dir) + "\\nowhere\\x.zip", win(log)), "folder does not exist", None),
            ((win(self.dir) + "\\folder.zip", win(log)), "names a folder", None),
            ((win(locked), win(log)), "is read-only", locked),
        ]
        for args, words, kept in cases:
            before = None
            if kept:
                with open(kept, "rb") as f:
                    before = f.read()
            code, out, err = velmor("zip", *args, "--quiet")
            self.assertEqual(code, 1, args)
            self.assertIn(words, err, args)
            if kept:
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), before, args)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "nowhere")))
        with open(old, "rb") as f:
            self.assertEqual(f.read(), old_bytes)

    def test_zip_on_a_full_disk_says_so_and_keeps_the_archive(self):
        small = self.small_disk("1m")
        archive = os.path.join(small, "keep.zip")
        self.assertEqual(velmor("zip", win(archive), win(self.file("a.log", b"first")), "--quiet")[0], 0)
        with open(archive, "rb") as f:
            before = f.read()
        big = self.file("big.bin", os.urandom(3 << 20))
        code, _, err = velmor("zip", win(archive), win(big), "--quiet")
        self.assertEqual(code, 1)
        self.assertIn("the disk is full", err)
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(small), ["keep.zip"])

    def test_test_reads_an_archive_back_and_names_a_damaged_entry(self):
        self.file("logs/a.log", b"first log line\n" * 500)
        self.file("logs/b.log", b"second log line\n" * 500)
        archive = os.path.join(self.dir, "logs.zip")
        code, out, _ = velmor("zip", win(archive), win(self.dir) + "\\logs\\*.log", "--test", "--quiet")
        self.assertEqual(code, 0)
        self.assertIn("read back whole", out)
        code, out, _ = velmor("test", win(archive))
        self.assertEqual((code, "every entry reads back whole" in out), (0, True))
        with zipfile.ZipFile(archive) as z:
            second = z.getinfo(z.namelist()[1])
        with open(archive, "r+b") as f:
            f.seek(second.header_offset + 30 + len(second.filename.encode()) + len(second.extra) + 4)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0xFF]))
        code, _, err = velmor("test", win(archive))
        self.assertEqual(code, 1)
        self.assertIn(second.filename + " is damaged", err)
        self.assertIn("did not read back whole", err)
        self.assertEqual(velmor("test", win(self.file("text.txt", b"not an archive")))[0], 1)

    def test_ctrl_c_cancels_a_zip_and_keeps_the_old_archive(self):
        archive = os.path.join(self.dir, "keep.zip")
        self.assertEqual(velmor("zip", win(archive), win(self.file("a.log", b"first")), "--quiet")[0], 0)
        with open(archive, "rb") as f:
            before = f.read()
        # Enough that the zip is still writing when the interrupt comes,
        # also on a fast machine under load.
        # Random hex digits: deflated (they shrink), and slowly.
        for i in range(12):
            self.file("big/%d.bin" % i, bytes(random.Random(i).choices(b"0123456789abcdef", k=1 << 20)) * 32)
        env = dict(os.environ, VELMOR_ZIP_THREADS="1")
        process = subprocess.Popen([ARGS.wine, os.path.abspath(ARGS.exe), "zip", win(archive),
                                    win(self.dir) + "\\big\\*.bin", "--quiet"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, start_new_session=True)
        # Interrupted once the archive is being written.
        deadline = time.time() + 60
        while time.time() < deadline and not any(".velmor-partial-" in n for n in os.listdir(self.dir)):
            time.sleep(0.05)
        time.sleep(0.1)
        # As a terminal sends it: to the whole process group, which for a
        # 64-bit program holds Wine's starter beside the program itself.
        os.killpg(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn(b"cancelled", err)
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if "velmor" in n), [])

    def test_unzip_lists_and_extracts(self):
        self.file("logs/a.log", b"hello " * 1000, moment=(2004, 3, 14, 9, 26, 52))
        self.file("logs/b.txt", b"world", moment=(2004, 3, 15, 10, 0, 0))
        archive = os.path.join(self.dir, "logs.zip")
        self.assertEqual(velmor("zip", win(archive), win(self.dir) + "\\logs\\*", "--quiet")[0], 0)
        name = entry(self.dir, "logs/a.log")
        code, out, err = velmor("unzip", win(archive), "--list")
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[0].split(), ["#", "Modified", "Size", "Name"])
        self.assertEqual(lines[1].split(), ["0", "14/03/2004", "09:26:52", "6000", name])
        code, out, _ = velmor("unzip", win(archive), "--list", "--json")
        self.assertEqual(json.loads(out.splitlines()[1]),
                         {"index": 1, "name": entry(self.dir, "logs/b.txt"), "modified": "2004-03-15T10:00:00", "size": 5})
        # Names with control characters show whole, escaped, on one line.
        odd = os.path.join(self.dir, "odd.zip")
        with zipfile.ZipFile(odd, "w") as z:
            z.writestr("bell\x07and#nul.txt", b"x")  # zipfile cuts a name at a NUL: put in after
        with open(odd, "rb") as f:
            data = f.read().replace(b"and#nul", b"and\x00nul")
        with open(odd, "wb") as f:
            f.write(data)
        code, out, err = velmor("unzip", win(odd), "--list")
        self.assertEqual((code, len(out.splitlines())), (0, 2), err)
        self.assertIn("bell\\x07and\\x00nul.txt", out.splitlines()[1])
        code, out, _ = velmor("unzip", win(odd), "--list", "--json")
        self.assertEqual(json.loads(out)["name"], "bell\x07and\x00nul.txt")

        target = os.path.join(self.dir, "out")
        code, out, err = velmor("unzip", win(archive), "--to", win(target), "--quiet", "*.log")
        self.assertEqual(code, 0, err)
        self.assertIn("1 of 1 entries extracted", out)
        with open(os.path.join(target, name), "rb") as f:
            self.assertEqual(f.read(), b"hello " * 1000)
        code, out, err = velmor("unzip", win(archive), "--to", win(target), "--quiet")
        self.assertEqual(code, 1)
        self.assertIn(name + " exists already; it was kept", err)
        self.assertIn("1 of 2 entries extracted", out)
        code, out, err = velmor("unzip", win(archive), "--to", win(target), "--quiet", "--replace")
        self.assertEqual(code, 0, err)
        for args, words in (((win(self.dir) + "\\missing.zip",), "not a zip archive"),
                            ((win(archive), "--to", win(target), "*.none"), "no entry of the archive matches")):
            code, _, err = velmor("unzip", *args, "--quiet")
            self.assertEqual(code, 1, args)
            self.assertIn(words, err, args)

    def test_ctrl_c_cancels_an_unzip_and_leaves_no_partial_file(self):
        archive = os.path.join(self.dir, "big.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            for i in range(12):
                z.writestr("big/%d.bin" % i, os.urandom(32 << 20))
        target = os.path.join(self.dir, "out")
        env = dict(os.environ, VELMOR_ZIP_THREADS="1")
        process = subprocess.Popen([ARGS.wine, os.path.abspath(ARGS.exe), "unzip", win(archive), "--to", win(target),
                                    "--quiet"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                   start_new_session=True)
        written = os.path.join(target, "big")
        deadline = time.time() + 60
        while time.time() < deadline and not (os.path.isdir(written) and os.listdir(written)):
            time.sleep(0.02)
        os.killpg(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn(b"cancelled", err)
        left = os.listdir(written)
        self.assertLess(len(left), 12)
        for name in left:
            self.assertNotIn(".velmor-partial-", name)
            self.assertEqual(os.path.getsize(os.path.join(written, name)), 32 << 20)

    def test_zip_without_zlib_fails_clearly(self):
        exe = self.deployment("VELMOR.dll", "XMLParser.dll")
        self.file("a.log", b"x")
        code, _, err = velmor("zip", win(self.dir) + "\\out.zip", win(self.dir) + "\\a.log", exe=exe)
        self.assertEqual(code, 1)
        self.assertIn("no archive was written", err)
        self.assertIn("ZLIB.DLL", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out.zip")))

    def test_missing_libraries_are_named(self):
        exe = self.deployment()
        code, _, err = velmor("list", "*.dll", exe=exe)
        self.assertEqual(code, 1)
        self.assertIn("VELMOR.dll not found in", err)
        self.assertIn("deploy", err)
        shutil.rmtree(os.path.dirname(exe))
        # Without XMLParser.dll only queries fail, and the library says why.
        exe = self.deployment("VELMOR.dll")
        xml = win(self.file("c.xml", b"<c>x</c>"))
        self.assertEqual(velmor("list", xml, exe=exe)[0], 0)
        code, _, err = velmor("xpath", xml, "/c", exe=exe)
        self.assertEqual(code, 1)
        self.assertIn("XMLParser.dll is missing beside VELMOR.dll", err)

    def test_xpath_results_and_failures(self):
        xml = self.file("c.xml", b"<c><b id='1'><t>One</t></b><b id='2'><t>Two</t></b></c>")
        bad = self.file("bad.xml", b"<c><b></c>")
        twice = self.file("twice.xml", b"<c a='1'\n a='2'/>")
        klingon = self.file("klingon.xml", b"<?xml version='1.0' encoding='x-klingon'?><c/>")
        ns = self.file("ns.xml", b"<c xmlns='urn:t'><s><t>bound</t></s></c>")
        deep = self.file("deep.xml", b"<a>" * 100000 + b"x" + b"</a>" * 100000)
        cases = [
            (("xpath", win(deep), "//a[1]"), 0, "x\n"),
            (("xpath", win(xml), "/c/b[2]/t"), 0, "Two"),
            (("xpath", win(xml), "t", "--node", "//b[@id='1']"), 0, "One"),
            (("xpath", win(xml), "count(//b)"), 0, "2"),
            (("xpath", win(xml), "/c/none"), 1, "no match"),
            (("xpath", win(xml), "/c/b["), 1, "/c/b[ is not a valid XPath 1.0 expression: Unrecognized node test at "
                                               "character 6, at the end"),
            (("xpath", win(ns), "string(//a:t)", "--namespaces", "xmlns:a='urn:t'"), 0, "bound"),
            (("xpath", win(ns), "string(//t)"), 0, "bound"),
            (("xpath", win(ns), "a:t", "--node", "//a:s", "--namespaces", "xmlns:a='urn:t'"), 0, "bound"),
            (("xpath", win(ns), "string(//t)", "--namespaces", "xmlns:a='urn:t'"), 0, "\n"),
            (("xpath", win(ns), "//p:t", "--namespaces", "xmlns:a='urn:t'"), 1,
             "//p:t: the prefix p is not bound to a namespace"),
            (("xpath", win(ns), "//t", "--namespaces", "xmlns:a"), 1, "--namespaces: a null pointer or a malformed"
                                                                      " list of namespaces was given: the namespace"),
            (("xpath", win(xml), "(" * 2000 + "1" + ")" * 2000), 1, "nested too deeply"),
            (("xpath", win(xml), "t", "--node", "//none"), 1, "no node matches"),
            (("xpath", win(bad), "/c"), 1,
             "cannot read %s as XML: the document is not well-formed XML: mismatched tag (line 1, column 9)" % win(bad)),
            (("xpath", win(twice), "/c"), 1, "duplicate attribute (line 2, column 2)"),
            (("xpath", win(xml + "-missing"), "/c"), 1, "as XML: the file does not exist"),
            (("xpath", win(klingon), "/c"), 1, "the encoding x-klingon is not one the system can convert"),
        ]
        for args, expected, text in cases:
            code, out, err = velmor(*args)
            self.assertEqual(code, expected, args)
            self.assertIn(text, out if expected == 0 else err, args)
        # Text in any script, as it is, in an expression and in the result.
        greek = self.file("greek.xml", "<g><\u03b1 \u03c7='\u03c8'>\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \uff3c</\u03b1></g>".encode())
        code, out, err = velmor("xpath", win(greek), "/g")
        self.assertEqual((code, out), (0, "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \uff3c\n"), err)
        self.assertEqual(velmor("xpath", win(greek), "/g/\u03b1/@\u03c7")[:2], (0, "\u03c8\n"))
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

    def test_failures_name_their_cause_and_path(self):
        source = self.file("src.txt", b"content")
        read_only = self.file("read-only.txt", b"kept")
        os.chmod(read_only, 0o444)
        self.file("file", b"a file where a folder is asked for")
        os.mkfifo(os.path.join(self.dir, "pipe"))
        deep = win(self.dir)
        while len(deep) < 317:
            deep += "\\level-of-a-long-path"
        deep = deep[:317]
        cases = [
            (("copy", win(source), win(read_only)), win(read_only) + ": the target is read-only"),
            (("copy", win(source), win(self.dir)), "the target is a folder"),
            (("copy", win(self.dir) + "\\missing.txt", win(self.dir) + "\\x.txt"),
             "the source " + win(self.dir) + "\\missing.txt does not exist"),
            (("copy", win(self.dir) + "\\pipe", win(self.dir) + "\\x.txt"), "is not a regular file (a pipe"),
            (("copy", win(source), win(self.dir) + "\\NUL"), "is a name Windows reserves"),
            (("mkdirs", win(self.dir) + "\\file\\below"), win(self.dir) + "\\file is a file"),
            (("touch", win(self.dir) + "\\nowhere\\x.txt"), "its folder does not exist"),
            (("short", win(self.dir) + "\\missing"), "missing: it does not exist"),
            (("open", win(self.dir) + "\\missing.bat"), "missing.bat: it does not exist"),
        ]
        for args, words in cases:
            code, _, err = velmor(*args)
            self.assertEqual(code, 1, args)
            self.assertIn(words, err, args)
        with open(read_only, "rb") as f:
            self.assertEqual(f.read(), b"kept")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "x.txt")))
        # Paths of any length are made.
        self.assertEqual(velmor("mkdirs", deep)[0], 0)
        self.assertTrue(os.path.isdir(deep.replace("Z:", "", 1).replace("\\", "/")))
        # A pipe named exactly is there: it is listed, and no word says it is missing.
        code, out, err = velmor("list", win(self.dir) + "\\pipe")
        self.assertEqual(code, 0, err)
        self.assertIn("pipe", out)

    def test_ctrl_c_cancels_a_test(self):
        # Zeros inflate fast, but a gigabyte of them takes a while.
        big = self.file("zeros.bin")
        with open(big, "wb") as f:
            f.truncate(1536 << 20)
        archive = os.path.join(self.dir, "zeros.zip")
        self.assertEqual(velmor("zip", win(archive), win(big), "--quiet")[0], 0)
        process = subprocess.Popen([ARGS.wine, os.path.abspath(ARGS.exe), "test", win(archive), "--quiet"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        # Interrupted once the archive is open, however slowly Wine starts.
        deadline = time.time() + 60
        while time.time() < deadline and process.poll() is None and not holds_open(archive):
            time.sleep(0.02)
        time.sleep(0.2)
        self.assertIsNone(process.poll(), "the test ended before it could be interrupted")
        os.killpg(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn(b"cancelled", err)
        self.assertNotIn(b"reads back whole", out)

    def test_one_parser_for_every_command(self):
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        present = self.file("work/present.txt", b"here")
        cases = [
            # (arguments, exit code, words in the output or the error)
            (("mkdirs", "--force"), 2, "unknown option --force"),
            (("short", "--long", "present.txt"), 2, "unknown option --long"),
            (("touch", "--new", "x.txt"), 2, "unknown option --new"),
            (("copy", "--quick", "present.txt", "y.txt"), 2, "unknown option --quick"),
            (("list", "present.txt", "--trace"), 2, "unknown option --trace"),
            (("--bogus", "list", "present.txt"), 2, "unknown option --bogus"),
            (("list", "--help"), 0, "usage: velmor list"),
            (("open", "--", "--help"), 1, "cannot open --help"),
            (("mkdirs", "--", "--force"), 0, ""),
            (("list", "present.txt", "missing.txt"), 1, "missing.txt does not exist"),
            (("list", "*.none"), 1, "no file matches"),
            (("touch", "present.txt"), 0, "exists and was left as it is"),
            (("touch", "fresh.txt"), 0, "created fresh.txt"),
        ]
        for args, expected, words in cases:
            code, out, err = velmor(*args, cwd=work)
            self.assertEqual(code, expected, (args, out, err))
            self.assertIn(words, out + err, args)
        self.assertTrue(os.path.isdir(os.path.join(work, "--force")))
        self.assertEqual(sorted(os.listdir(work)), ["--force", "fresh.txt", "present.txt"])
        with open(present, "rb") as f:
            self.assertEqual(f.read(), b"here")

    def test_touch_says_what_happened_to_a_path_too_long_for_a_short_name(self):
        deep = self.dir
        while len(win(deep)) < 240:
            deep = os.path.join(deep, "level-of-a-long-path")
        os.makedirs(deep)
        target = os.path.join(deep, "n" * 30 + ".txt")
        self.assertGreater(len(win(target)), 259)
        code, out, err = velmor("touch", win(target))
        self.assertTrue(os.path.exists(target))
        if code == 0:
            self.assertIn("created", err)
        else:
            self.assertIn("created " + win(target) + ", but its short path could not be had", err)

    def test_recursive_listing_zipping_and_json(self):
        self.file("tree/a.log", b"a")
        self.file("tree/sub/b.log", b"bb")
        self.file("tree/sub/deeper/c.log", b"ccc")
        self.file("tree/sub/deeper/other.txt", b"not a log")
        code, out, _ = velmor("list", win(self.dir) + "\\tree\\*.log", "--recursive", "--json")
        self.assertEqual(code, 0)
        records = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([r["name"] for r in records],
                         [win(self.dir) + "\\tree\\" + n for n in ("a.log", "sub\\b.log", "sub\\deeper\\c.log")])
        self.assertEqual([r["size"] for r in records], [1, 2, 3])
        self.assertRegex(records[0]["modified"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        archive = os.path.join(self.dir, "tree.zip")
        code, _, err = velmor("zip", win(archive), win(self.dir) + "\\tree", "--recursive", "--quiet")
        self.assertEqual(code, 0, err)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.namelist()), 4)
            self.assertEqual(z.read(entry(self.dir, "tree/sub/deeper/c.log")), b"ccc")
        # An archive within the tree is never one of its own entries.
        inside = os.path.join(self.dir, "tree", "sub", "Tree.zip")
        for _ in range(2):
            code, _, err = velmor("zip", win(inside), win(self.dir) + "\\tree", "--recursive", "--quiet")
            self.assertEqual(code, 0, err)
            with zipfile.ZipFile(inside) as z:
                self.assertEqual(len(z.namelist()), 4, z.namelist())

    def test_recursion_enters_folders_by_their_exact_names_in_sorted_order(self):
        # A folder whose name ends in a dot is entered as it is named, not
        # as the system would trim it.
        self.file("root/a./sub/f.txt", b"in a dotted folder")
        self.file("root/a/g.txt", b"beside it")
        rnd = random.Random(20)
        names = ["".join(rnd.choice("abcdefghijklmnopqrstuvwxyz0123456789_-") for _ in range(rnd.randint(1, 12)))
                 for _ in range(20)]
        for name in names:
            self.file("sorted/%s/x.txt" % name, name.encode())
        code, out, err = velmor("list", win(self.dir) + "\\root", "--recursive", "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual([json.loads(line)["name"] for line in out.splitlines()],
                         [win(self.dir) + "\\root\\" + n for n in ("a.\\sub\\f.txt", "a\\g.txt")])
        archive = os.path.join(self.dir, "root.zip")
        code, _, err = velmor("zip", win(archive), win(self.dir) + "\\root", "--recursive", "--quiet")
        self.assertEqual(code, 0, err)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.read(entry(self.dir, "root/a./sub/f.txt")), b"in a dotted folder")
        code, out, err = velmor("list", win(self.dir) + "\\sorted", "--recursive", "--json")
        self.assertEqual(code, 0, err)
        listed = [json.loads(line)["name"].split("\\")[-2] for line in out.splitlines()]
        self.assertEqual(listed, sorted(set(names), key=lambda n: n.encode()))

    def test_a_listing_as_json_holds_any_name(self):
        archive = os.path.join(self.dir, "names.zip")
        names = ["tab\there.txt", "quote\"d.txt", "caf\u00e9 \u65e5\u672c.txt", "bell\x07.txt"]
        with zipfile.ZipFile(archive, "w") as z:
            for name in names:
                z.writestr(name, name.encode("utf-8"))
        code, out, err = velmor("unzip", win(archive), "--list", "--json")
        self.assertEqual(code, 0, err)
        self.assertEqual([json.loads(line)["name"] for line in out.splitlines()], names)

    def test_pick_without_a_display_says_so(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        code, _, err = velmor("pick", env=env)
        self.assertEqual(code, 1)
        self.assertIn("no dialog could be shown", err)

    def test_trace_shows_the_librarys_lines(self):
        code, _, err = velmor("--trace", "mkdirs", win(self.dir) + "\\t")
        self.assertEqual(code, 0)
        self.assertIn("trace: VELMOR DLL_PROCESS_ATTACH", err)
        self.assertIn("trace: In CVELMOR_CreateDirectories", err)
        self.assertNotIn("trace:", velmor("mkdirs", win(self.dir) + "\\u")[2])


if __name__ == "__main__":
    main("--exe")
