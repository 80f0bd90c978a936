#!/usr/bin/env python3
"""Eight threads of one host call the library in random order for a while
(stress_host.exe under Wine): it ends, every answer it checked itself was
right, and what it wrote is whole by readers we did not write: every archive
left (zips met on the same targets while others tested, listed and extracted
them) passes unzip -t, 7zz t and Python's zipfile with every entry's bytes
those of its file, and every extracted file and copy holds its file's bytes,
with no partial file anywhere."""
import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from archives import run_reader  # noqa: E402
from winetests import ARGS, WineTestCase, main, win  # noqa: E402

SECONDS = int(os.environ.get("VELMOR_STRESS_SECONDS", "30"))


class Threads(WineTestCase):
    prefix = "velmor-threads-"

    def sources(self):
        """Forty small documents and two of a mebibyte, each answering
        /r/a with "one"."""
        folder = os.path.join(self.dir, "src")
        os.makedirs(folder)
        files = {}
        for i in range(42):
            name = "s%d.xml" % i
            filler = "x" * (1 << 20) if i >= 40 else "line %d\n" % i * (i * 20)
            data = ("<r><a>one</a><n>%d</n><t>%s</t></r>" % (i, filler)).encode()
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
            files[name] = data
        return folder, files

    def test_eight_threads_in_random_order(self):
        sources, files = self.sources()
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        done = subprocess.run([ARGS.wine, os.path.abspath(ARGS.host), str(SECONDS), win(sources), win(work)],
                              stdout=subprocess.PIPE, timeout=SECONDS + 300)
        output = done.stdout.decode("utf-8", "replace").replace("\r", "")
        self.assertEqual(done.returncode, 0, output[-2000:])
        lines = output.splitlines()
        self.assertEqual([line for line in lines if not line.startswith("calls ")], [])
        calls = int(lines[-1].split()[1])
        self.assertGreater(calls, 1000)

        archives = [os.path.join(work, "archives", name) for name in sorted(os.listdir(os.path.join(work, "archives")))]
        self.assertNotEqual(archives, [])
        for archive in archives:
            self.assertNotIn("velmor-partial", archive)
            for command in (["unzip", "-tq"], ["7zz", "t", "-bd"]):
                code, said = run_reader(command, archive)
                # An archive of an empty set holds no entries: unzip says so with 1.
                if command[0] == "unzip" and code == 1 and "zipfile is empty" in said:
                    continue
                self.assertEqual(code, 0, archive + ": " + " ".join(command) + ": " + said)
            with zipfile.ZipFile(archive) as z:
                for info in z.infolist():
                    self.assertEqual(z.read(info), files[os.path.basename(info.filename)], info.filename)

        checked = 0
        for root, _, names in os.walk(work):
            for name in names:
                path = os.path.join(root, name)
                self.assertNotIn("velmor-partial", name, path)
                if os.sep + "archives" in root:
                    continue
                source = name.split("-")[-1]
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), files[source], path)
                checked += 1
        self.assertGreater(checked, 0)


if __name__ == "__main__":
    main("--host")
