"""Zip archives written byte by byte, with what each record declares taken as
given, and unzip_host.exe, which lists, tests or extracts one through
VELMOR.dll under Wine and prints what the library said."""
import os
import struct
import subprocess
import zlib

from winetests import ARGS, win

# VELMOR.h's codes.
WRITTEN, INCOMPLETE = 1, 2
DISK_FULL, CANCELLED, TEST_FAILED, NOT_AN_ARCHIVE = -6, -8, -9, -11
BROKEN_DIRECTORY, NOTHING_MATCHED, SPLIT = -16, -19, -20
DAMAGED, ENCRYPTED, METHOD = 6, 7, 8
(ROOT, CLIMBS, DEVICE, TRAILING_DOT, STREAM, FORBIDDEN, EXISTS, DUPLICATE, LINK, OVERLAPS, LONGER, SHORTER,
 WRONG_CRC, CANNOT_CREATE, LOCAL_NAME, READ_ONLY, PARTIAL_NAME, EMPTY_NAME, TOO_LONG, NO_ROOM) = range(9, 29)
PARTIAL = ".velmor-partial-"


class Reported:
    """What unzip_host printed."""

    def __init__(self, text):
        self.status = None
        self.sentence = ""
        self.problems = []
        self.progress = []
        self.entries = []
        self.peak = None
        for line in text.replace("\r", "").splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "status":
                self.status = int(rest)
            elif kind == "sentence":
                self.sentence = rest
            elif kind == "problem":
                reason, _, name = rest.partition(" ")
                self.problems.append((name, int(reason)))
            elif kind == "progress":
                self.progress.append(tuple(int(v) for v in rest.split()))
            elif kind == "entry":
                size, day, moment, name = rest.split(" ", 3)
                self.entries.append((name, int(size), day + " " + moment))
            elif kind == "peak":
                self.peak = int(rest)
            elif kind == "returned":
                raise AssertionError("unzipFile returned another code than the status: " + line)


def unzip_host(*args, timeout=600, threads=None):
    """Runs unzip_host with args; threads sets VELMOR_ZIP_THREADS."""
    env = dict(os.environ, VELMOR_ZIP_THREADS=str(threads)) if threads else None
    result = subprocess.run([ARGS.wine, ARGS.host] + list(args), capture_output=True, timeout=timeout, env=env)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode("utf-8", "replace"))
    return Reported(result.stdout.decode("utf-8"))


def extract(archive, folder, *options, pattern=None, threads=None):
    return unzip_host(*(list(options) + [win(archive), win(folder)] + ([pattern] if pattern else [])), threads=threads)


def list_archive(archive):
    return unzip_host("--list", win(archive))


def test_archive(archive, *options):
    return unzip_host(*(list(options) + ["--test", win(archive)]))


def deflated(data):
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def entry(name, data=b"", **fields):
    """One entry of build_zip: its name and data, deflated unless method=0;
    fields override what the records declare (crc, size, csize, flags,
    method, made_by, external, extra: the directory's extra fields, comment)
    or where (share: the name of an earlier entry whose local header the
    directory points to; at: the offset it declares). local_name and local_flags are what the local
    header says instead; descriptor: the bytes after the data."""
    method = fields.get("method", 8)
    payload = fields.pop("payload", deflated(data) if method == 8 else data)
    record = {"name": name.encode("utf-8") if isinstance(name, str) else name, "payload": payload,
              "method": method, "crc": zlib.crc32(data), "size": len(data), "csize": len(payload),
              "flags": 0x800 if isinstance(name, str) and not name.isascii() else 0, "made_by": 20,
              "external": 0, "share": None, "extra": b"", "comment": b"", "local_name": None,
              "local_flags": None, "descriptor": b"", "time": 0x5821, "date": 0x5821, "at": None}
    record.update(fields)
    return record


def build_zip(path, entries, prefix=b"", comment=b"", zip64=False, zip64_size=44, disk=0, count=None):
    """A zip archive of entries, with what each declares taken as given.
    prefix: bytes before the archive that its offsets do not count, as a
    self-extractor's stub; zip64: the zip64 end records too (44 bytes of
    fields, whatever their own size field zip64_size says); disk: the end
    record's disk numbers; count: the entries the end record counts."""
    out = bytearray()
    offsets = {}
    central = bytearray()
    for e in entries:
        if e["share"] is None:
            offsets[e["name"]] = len(out)
            local_name = e["local_name"] if e["local_name"] is not None else e["name"]
            local_flags = e["local_flags"] if e["local_flags"] is not None else e["flags"]
            out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, local_flags, e["method"], e["time"], e["date"],
                               e["crc"], e["csize"], e["size"], len(local_name), 0) + local_name + e["payload"]
            out += e["descriptor"]
        offset = offsets[e["share"]] if e["share"] is not None else offsets[e["name"]]
        if e["at"] is not None:
            offset = e["at"]
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e["made_by"], 20, e["flags"], e["method"],
                               e["time"], e["date"], e["crc"], min(e["csize"], 0xFFFFFFFF),
                               min(e["size"], 0xFFFFFFFF), len(e["name"]), len(e["extra"]), len(e["comment"]), 0,
                               0, e["external"], min(offset, 0xFFFFFFFF)) + e["name"] + e["extra"] + e["comment"]
    start = len(out)
    out += central
    counted = len(entries) if count is None else count
    if zip64:
        record = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, zip64_size, 45, 45, 0, 0, counted, counted, len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                           len(comment))
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, disk, disk, min(counted, 0xFFFF), min(counted, 0xFFFF),
                           len(central), start, len(comment))
    out += comment
    with open(path, "wb") as f:
        f.write(prefix + out)
    return path


def descriptor(data, payload, signed=True, crc=None):
    """A data descriptor for data deflated as payload."""
    return ((b"PK\x07\x08" if signed else b"") +
            struct.pack("<III", zlib.crc32(data) if crc is None else crc, len(payload), len(data)))
