"""Guards shared by the connector tools: a bounded XML reader, size-limited
archive members, the check every imported song passes before it is
written, output files that follow the user's umask and leave no temporary
behind, drum lanes turned into kits, and the one-line-and-exit-2 contract
for every fault.
"""

import errno
import math
import os
import resource
import sys
import xml.etree.ElementTree as ET
import xml.parsers.expat
import zipfile

from . import connect as song_io
from . import song as vesk_song
from .connect import ConnectError
from .song import SongError

MAX_XML_ELEMENTS = 2_000_000
MAX_XML_BYTES = 128 * 1024 * 1024
MAX_MEMBER_BYTES = MAX_XML_BYTES
MAX_CONTAINER_BYTES = 1024 * 1024
MAX_SONG_BYTES = 64 * 1024 * 1024
MAX_NOTES = 500_000
MAX_NAME = 256
MAX_BEATS = 1048576.0
MAX_BPM = 999.0
MEMORY_LIMIT = 4 * 1024 ** 3


class _Budget(Exception):
    pass


def parse_xml(data, what="the file", max_elements=MAX_XML_ELEMENTS):
    """An ElementTree root from XML bytes, parsed as a stream with an element
    budget. Entity declarations, unknown encodings and malformed text are
    refused with a ConnectError; namespaces are stripped from tags."""
    builder = ET.TreeBuilder()
    parser = xml.parsers.expat.ParserCreate()
    parser.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)
    count = [0]

    def start(tag, attrs):
        count[0] += 1
        if count[0] > max_elements:
            raise _Budget()
        builder.start(tag.rsplit("}", 1)[-1], attrs)

    def end(tag):
        builder.end(tag.rsplit("}", 1)[-1])

    def entity(*_args):
        raise ConnectError(f"{what} declares XML entities, which are not read")

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = builder.data
    parser.EntityDeclHandler = entity
    parser.UnparsedEntityDeclHandler = entity
    parser.ExternalEntityRefHandler = lambda *a: 0
    parser.buffer_text = True
    try:
        step = 1 << 20
        for i in range(0, len(data), step):
            parser.Parse(data[i:i + step], False)
        parser.Parse(b"", True)
        root = builder.close()
    except _Budget:
        raise ConnectError(f"{what} holds more than {max_elements} XML elements")
    except (xml.parsers.expat.ExpatError, LookupError, ValueError, UnicodeError) as e:
        raise ConnectError(f"{what} is not readable XML: {e}")
    except AssertionError:
        raise ConnectError(f"{what} is not readable XML: no root element")
    if root is None:
        raise ConnectError(f"{what} is not readable XML: no root element")
    return root


def read_member(z, name, limit=MAX_MEMBER_BYTES, what=None):
    """The bytes of one archive member, refusing a missing member and any
    member that expands past the limit (whatever its header claims)."""
    what = what or name
    try:
        info = z.getinfo(name)
    except KeyError:
        raise ConnectError(f"the archive has no {what}")
    if info.file_size > limit:
        raise ConnectError(f"{what} in the archive is too large ({info.file_size} bytes unpacked)")
    try:
        with z.open(info) as f:
            data = f.read(limit + 1)
    except (zipfile.BadZipFile, RuntimeError, NotImplementedError, EOFError, OSError) as e:
        raise ConnectError(f"{what} in the archive cannot be read: {e}")
    except Exception as e:  # zlib.error and friends
        raise ConnectError(f"{what} in the archive is damaged: {e}")
    if len(data) > limit:
        raise ConnectError(f"{what} in the archive is too large")
    return data


def open_zip(path):
    try:
        return zipfile.ZipFile(path)
    except (zipfile.BadZipFile, NotImplementedError, ValueError, EOFError) as e:
        raise ConnectError(f"{os.path.basename(path)} is not a zip archive: {e}")


def require_regular(path):
    """Refuses anything but a regular file before it is opened (a named pipe
    would block the reader for good)."""
    import stat
    try:
        st = os.stat(path)
    except OSError as e:
        raise ConnectError(f"cannot read {os.path.basename(path)}: {e.strerror}")
    if not stat.S_ISREG(st.st_mode):
        raise ConnectError(f"{os.path.basename(path)} is not a regular file")
    return st.st_size


def write_output(path, data):
    """Writes bytes to path through the package's atomic write: a temporary
    beside it that the program's start-up sweep knows, the mode a new file of
    the user's umask gets, and no temporary left on any failure (a full
    disk, a folder as the target, a termination)."""
    if os.path.isdir(path):
        raise ConnectError(f"{path} is a folder")
    try:
        vesk_song.write_atomic(path, data)
    except OSError as e:
        if e.errno in (errno.ENOSPC, errno.EFBIG, errno.EDQUOT):
            raise ConnectError(f"the disk is full: {os.path.basename(path)} not written")
        raise ConnectError(f"cannot write {os.path.basename(path)}: {e.strerror or e}")


def _finite(v, lo, hi, what):
    if isinstance(v, bool) or not isinstance(v, (int, float)) or not math.isfinite(v):
        raise ConnectError(f"{what} is not a finite number")
    if not lo <= v <= hi:
        raise ConnectError(f"{what} ({v:g}) is outside {lo:g}..{hi:g}")


def check_song(song):
    """Refuses an imported song the program cannot use: numbers that are not
    finite or lie outside the model's ranges, pitches outside 0..127, names
    past the length the program shows, too many notes or too large a file.
    Returns the song file's bytes."""
    _finite(song.get("bpm", 120), 1.0, MAX_BPM, "the tempo")
    _finite(song.get("lengthBars", 1), 0, MAX_BEATS / 4, "the song length in bars")
    for p in song.get("tempoMap") or []:
        _finite(p["bpm"], 1.0, MAX_BPM, "a tempo change")
        _finite(p["bar"], 0, MAX_BEATS / 4, "a tempo change's bar")
    for p in song.get("meterMap") or []:
        _finite(p["bar"], 0, MAX_BEATS / 4, "a meter change's bar")
    if not song.get("tracks"):
        raise ConnectError("nothing in the file is a lane the program can use (no notes read)")
    count = 0
    for t in song.get("tracks") or []:
        if len(t.get("name", "")) > MAX_NAME:
            t["name"] = t["name"][:MAX_NAME]
        for n in t.get("notes") or []:
            _finite(n["start"], 0, MAX_BEATS, "a note start")
            _finite(n["len"], 0, MAX_BEATS, "a note length")
            if not (isinstance(n["pitch"], int) and 0 <= n["pitch"] <= 127):
                raise ConnectError(f"a note pitch ({n['pitch']}) is outside 0..127")
            _finite(n.get("vel", 0.8), 0, 1, "a note velocity")
        count += len(t.get("notes") or [])
        for c in t.get("audioClips") or []:
            for k in ("startBeat", "lengthBeats"):
                if k in c:
                    _finite(c[k], 0, MAX_BEATS, "an audio clip position")
    if count > MAX_NOTES:
        raise ConnectError(f"the song would hold {count} notes, more than the {MAX_NOTES} a song can keep")
    for c in song.get("chords") or []:
        _finite(c["bar"], 0, MAX_BEATS / 4, "a chord's bar")
    try:
        return vesk_song.encode_song(song)  # the gate of every written song
    except SongError as e:
        raise ConnectError(str(e)) from None


def write_song(path, song):
    write_output(path, check_song(song))


def limit_memory(limit=MEMORY_LIMIT):
    """Caps the address space of the tool so that a runaway input ends in a
    MemoryError (reported in one line) instead of eating the machine."""
    try:
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        want = limit if hard == resource.RLIM_INFINITY else min(limit, hard)
        if soft == resource.RLIM_INFINITY or soft > want:
            resource.setrlimit(resource.RLIMIT_AS, (want, hard))
    except (ValueError, OSError):
        pass


def _terminated(signum, _frame):
    raise SystemExit(128 + signum)


def follow_parent():
    """Ends the tool when the program that started it ends (also when that
    one is killed): a job nobody waits for must not write a song later. A
    termination unwinds, so a half-written temporary is removed."""
    import ctypes
    import signal
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, int(signal.SIGTERM), 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    signal.signal(signal.SIGTERM, _terminated)
    if os.getppid() == 1:  # the parent went before the request took hold
        raise SystemExit(128 + signal.SIGTERM)


def guarded(main, argv):
    """Runs a tool's main so that every fault ends as one "error:" line and
    exit code 2, never a traceback; the tool ends with the program that
    started it and within the connectors' memory limit."""
    follow_parent()
    limit_memory()
    sys.setrecursionlimit(max(sys.getrecursionlimit(), 2000))
    return one_line(main, argv)


def one_line(main, argv):
    """main(argv), with every fault turned into one "error:" line and exit 2."""
    try:
        return main(argv)
    except (ConnectError, SongError) as e:
        msg = str(e)
    except MemoryError:
        msg = "the input needs more memory than a connector may take"
    except RecursionError:
        msg = "the input nests too deeply"
    except OverflowError as e:
        msg = f"a number in the input is out of range ({e})"
    except KeyboardInterrupt:
        msg = "interrupted"
    except Exception as e:  # the contract: one line, never a traceback
        msg = f"{type(e).__name__}: {e}".splitlines()[0][:300]
    print(f"error: {msg}", flush=True)
    return 2


def _clamp(v, lo, hi, fallback):
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        return fallback
    if v != v:
        return fallback
    return min(hi, max(lo, v))


def read_song_for_export(path):
    """A song file for an exporter, its numbers brought inside the model's
    ranges as the window brings them when it reads the song (a planted 1e300
    or NaN neither overflows an exporter nor reaches the written file)."""
    require_regular(path)
    song = vesk_song.read_song(path)
    vesk_song.clamp_to_limits(song)
    if not str(song.get("name") or "").strip():
        # songs saved by the window carry no name: the file's stem names them
        song["name"] = os.path.splitext(os.path.basename(path))[0]
    song["bpm"] = _clamp(song.get("bpm", 120.0), 1.0, MAX_BPM, 120.0)
    song["lengthBars"] = _clamp(song.get("lengthBars", 4.0), 0.0, MAX_BEATS / 4, 4.0)
    for key in ("tempoMap", "meterMap", "chords"):
        if not isinstance(song.get(key), list):
            song.pop(key, None)
            continue
        kept = []
        for p in song[key]:
            if not isinstance(p, dict):
                continue
            p["bar"] = _clamp(p.get("bar", 0.0), 0.0, MAX_BEATS / 4, 0.0)
            if key == "tempoMap":
                p["bpm"] = _clamp(p.get("bpm", song["bpm"]), 1.0, MAX_BPM, song["bpm"])
            kept.append(p)
        song[key] = kept
    tracks = song.get("tracks") if isinstance(song.get("tracks"), list) else []
    song["tracks"] = [t for t in tracks if isinstance(t, dict)]
    for t in song["tracks"]:
        notes = t.get("notes") if isinstance(t.get("notes"), list) else []
        t["notes"] = [n for n in notes if isinstance(n, dict)]
        for n in t["notes"]:
            n["start"] = _clamp(n.get("start", 0.0), 0.0, MAX_BEATS, 0.0)
            n["len"] = _clamp(n.get("len", 0.25), 0.0, MAX_BEATS, 0.25)
            n["vel"] = _clamp(n.get("vel", 0.8), 0.0, 1.0, 0.8)
    return song


def run_import(argv, usage, read, unit="lanes"):
    """The body of every FILE -> SONG.json importer: read(path) gives the
    song and what was left out; the song passes the check and is written
    atomically, and a line says what came in and what was left out."""
    argv = song_io.positional(argv)
    if len(argv) != 2:
        print(f"usage: {usage}")
        return 2
    song, left = read(argv[0])
    write_song(argv[1], song)
    notes = sum(len(t["notes"]) for t in song["tracks"])
    print(f"imported {len(song['tracks'])} {unit}, {notes} notes{summary_tail(left)}")
    return 0


def summary_tail(notes):
    """The tail of an import's last line: what was left out, then what was
    changed on the way in (drum parts split into kits)."""
    changed = [n for n in notes if n.startswith("drum")]
    left = [n for n in notes if not n.startswith("drum")]
    tail = "; left out: " + ", ".join(left) if left else ""
    return tail + "".join("; " + c for c in changed)


def run_export(argv, usage, write):
    """The body of every SONG.json -> FILE exporter: write(song, path) gives
    the notes written and an optional remark for the summary line."""
    argv = song_io.positional(argv)
    if len(argv) != 2:
        print(f"usage: {usage}")
        return 2
    count, remark = write(read_song_for_export(argv[0]), argv[1])
    tail = f"; {remark}" if remark else ""
    print(f"wrote {os.path.basename(argv[1])}: {count} notes{tail}")
    return 0
