"""What the zip tests share: zip_host.exe, which writes an archive through
VELMOR.dll under Wine, the entry name of a file, and the independent readers
an archive must satisfy (unzip -t, 7zz t and Python's zipfile, the last with
a comparison of every entry's bytes)."""
import os
import subprocess
import zipfile

from winetests import ARGS, win


def zip_host(archive, paths, cwd=None, wait=True, threads=None, timeout=600, options=()):
    """Zips paths (Windows forms, patterns too) into archive (a Windows path);
    threads sets VELMOR_ZIP_THREADS, options go to zip_host before the
    archive. Returns what it printed; without wait, the running process."""
    command = [ARGS.wine, os.path.abspath(ARGS.host)] + list(options) + [archive] + paths
    env = dict(os.environ)
    if threads is not None:
        env["VELMOR_ZIP_THREADS"] = str(threads)
    if not wait:
        return subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, env=env)
    done = subprocess.run(command, check=True, timeout=timeout, cwd=cwd, stdout=subprocess.PIPE, env=env)
    return done.stdout.decode("latin-1").replace("\r", "")


def entry_name(path):
    """The entry name of a file given by its Linux path: without "Z:\", its
    levels joined by "/"."""
    return win(path)[3:].replace("\\", "/")


def run_reader(command, archive):
    result = subprocess.run(command + [archive], capture_output=True, text=True, errors="replace")
    return result.returncode, result.stdout[-2000:] + result.stderr[-2000:]


def assert_readers_accept(test, archive, expected):
    """expected maps each entry's name, in archive order, to its bytes or to
    a callable that yields the expected data in pieces."""
    for command in (["unzip", "-tq"], ["7zz", "t", "-bd"]):
        code, output = run_reader(command, archive)
        test.assertEqual(code, 0, " ".join(command) + ": " + output)
    with zipfile.ZipFile(archive) as z:
        test.assertEqual(z.namelist(), list(expected))
        for name, data in expected.items():
            with z.open(name) as entry:
                if callable(data):
                    for piece in data():
                        test.assertEqual(entry.read(len(piece)), piece, name)
                    test.assertEqual(entry.read(1), b"", name)
                else:
                    test.assertEqual(entry.read(), data, name)
