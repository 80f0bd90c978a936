"""Shared parts of the Python tests that drive our programs under Wine: Wine
paths, file fixtures in a temporary folder, and the command line."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# --wine and each script's own options, filled in by main().
ARGS = argparse.Namespace()


def win(path):
    """The Wine path of a Linux path (drive Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def set_mtime(path, moment):
    """Sets the modification time from a local (year, month, day, h, m, s)."""
    stamp = time.mktime(moment + (0, 0, -1))
    os.utime(path, (stamp, stamp))


class WineTestCase(unittest.TestCase):
    """A test with a temporary folder of its own, removed afterwards."""

    prefix = "velmor-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def small_disk(self, size):
        """A folder on a tmpfs of size (mount's form, such as "2m"), unmounted
        afterwards: a disk that fills up. Skips the test without root."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        folder = os.path.join(self.dir, "small")
        os.makedirs(folder)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder], check=True)
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        return folder

    def file(self, name, data=b"", moment=None):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        if moment:
            set_mtime(path, moment)
        return path


def main(*options):
    """Reads --wine and the given required options into ARGS, then runs the
    tests of the calling script; other arguments go to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    for option in options:
        parser.add_argument(option, required=True)
    parsed, rest = parser.parse_known_args()
    vars(ARGS).update(vars(parsed))
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
