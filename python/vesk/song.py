"""Song files: one reader, one gate for what is written, one atomic write.

The reader takes what the program's own reader takes: a regular file of at
most MAX_SONG_BYTES, UTF-8 (a byte-order mark is skipped, invalid bytes
become U+FFFD) or UTF-16 with its byte-order mark, one JSON object nested at
most MAX_DEPTH levels. NaN and Infinity are no JSON and are refused; a
number too large for a double (1e400) reads as infinite. Every number the
song model knows is then brought inside the model's ranges (bpm, bars,
beats, pitch 0-127, unit velocities, gains) as the program does when it
reads a song; values inside the ranges are left exactly as they were.

Every song a tool writes passes check_song first: finite numbers only, a
tempo in (0, 999] bpm, bars and beats within the model's ranges, pitches
0-127, names of at most MAX_NAME_CHARS characters and a text of at most
MAX_SONG_BYTES. A song that fails is refused with a SongError that says
where, and nothing is written.
"""

import codecs
import itertools
import json
import math
import os
import re
import secrets
import stat

from .numbers import is_number

MAX_SONG_BYTES = 64 << 20
MAX_DEPTH = 64
MAX_BEATS = 1048576.0            # start, length and fade of notes and clips
MAX_BARS = MAX_BEATS / 4.0       # lengthBars and bar positions
MIN_GAIN_DB, MAX_GAIN_DB = -150.0, 24.0
MAX_BPM = 999.0
MAX_OFFSET_SEC = 86400.0
MAX_NAME_CHARS = 256


class SongError(ValueError):
    """A song file that cannot be read, or a song that cannot be written;
    the text says why in one line."""


# ---------------------------------------------------------------- reading

def _no_constant(name):
    raise SongError("not a song file: %s is not a JSON number" % name)


def _int(text):
    # integers too long for Python's int conversion read as doubles, as the program reads them
    return int(text) if len(text) < 400 else float(text)


_DECODER = json.JSONDecoder(parse_constant=_no_constant)
_LONG_INT_DECODER = json.JSONDecoder(parse_constant=_no_constant, parse_int=_int)


def _depth_ok(doc):
    stack = [(doc, 1)]
    while stack:
        v, d = stack.pop()
        if d > MAX_DEPTH:
            return False
        if isinstance(v, dict):
            stack.extend((c, d + 1) for c in v.values() if isinstance(c, (dict, list)))
        elif isinstance(v, list):
            stack.extend((c, d + 1) for c in v if isinstance(c, (dict, list)))
    return True


def _text_of(raw):
    if raw[:2] in (codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE):
        return raw.decode("utf-16", "replace")
    return raw.decode("utf-8-sig", "replace")


def _decode(text, start):
    # text after the value is ignored, as the program does
    try:
        return _DECODER.raw_decode(text, start)[0]
    except (json.JSONDecodeError, SongError):
        raise
    except ValueError:
        # an integer longer than Python converts: read it as a double
        return _LONG_INT_DECODER.raw_decode(text, start)[0]


def parse_song(raw):
    """The song in bytes (or text) as a dict inside the model's ranges."""
    text = raw if isinstance(raw, str) else _text_of(raw)
    if text.startswith("\ufeff"):
        text = text[1:]
    start = len(text) - len(text.lstrip(" \t\r\n"))
    if start == len(text):
        raise SongError("not a song file: it is empty")
    if text[start] not in "{[":
        raise SongError("not a song file: the top level is not an object")
    try:
        doc = _decode(text, start)
    except RecursionError:
        doc = None
    except SongError:
        raise
    except ValueError as e:
        raise SongError("not a song file: %s" % e) from None
    if doc is None or not _depth_ok(doc):
        raise SongError("not a song file: nested deeper than %d levels" % MAX_DEPTH)
    if not isinstance(doc, dict):
        raise SongError("not a song file: the top level is not an object")
    clamp_to_limits(doc)
    return doc


def read_bytes(path, limit=MAX_SONG_BYTES, what="song file"):
    """The bytes of a regular file of at most `limit` bytes. A FIFO, device or
    folder is refused without blocking on it."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        raise SongError("%s not found: %s" % (what, path)) from None
    except OSError as e:
        raise SongError("%s cannot be read: %s" % (what, e.strerror or e)) from None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise SongError("%s is not a regular file: %s" % (what, path))
        if st.st_size > limit:
            raise SongError("%s larger than %d bytes" % (what, limit))
        chunks, left = [], limit + 1
        while left > 0:
            b = os.read(fd, min(left, 1 << 20))
            if not b:
                break
            chunks.append(b)
            left -= len(b)
        data = b"".join(chunks)
        if len(data) > limit:
            raise SongError("%s larger than %d bytes" % (what, limit))
        return data
    except OSError as e:
        raise SongError("%s cannot be read: %s" % (what, e.strerror or e)) from None
    finally:
        os.close(fd)


def read_song(path):
    """The song file at path as a dict; raises SongError with a readable reason."""
    return parse_song(read_bytes(path))


# ---------------------------------------------------------------- the model's ranges

def _fit(obj, key, lo, hi, fallback):
    """Brings obj[key] inside [lo, hi] when it is a number; NaN gives fallback."""
    v = obj.get(key)
    if not is_number(v):
        return
    if isinstance(v, int):
        if not lo <= v <= hi:
            obj[key] = hi if v > hi else lo
        return
    f = fallback if math.isnan(v) else v
    if not lo <= f <= hi:
        obj[key] = min(hi, max(lo, f))
    elif f is not v:
        obj[key] = f


def _dicts(v):
    return [x for x in v if isinstance(x, dict)] if isinstance(v, list) else []


def _fit_note(n):
    _fit(n, "start", -MAX_BEATS, MAX_BEATS, 0.0)
    _fit(n, "len", 0.0, MAX_BEATS, 0.25)
    _fit(n, "vel", 0.0, 1.0, 0.8)
    _fit(n, "chance", 0.0, 1.0, 1.0)
    p = n.get("pitch")
    if is_number(p) and not (0 <= p <= 127):
        n["pitch"] = 0 if (p != p or p < 0) else 127


def _fit_points(lanes):
    for lane in _dicts(lanes):
        for p in _dicts(lane.get("points")):
            _fit(p, "beat", -MAX_BEATS, MAX_BEATS, 0.0)


def clamp_to_limits(song):
    """Brings every number of the song model inside its range, in place."""
    _fit(song, "bpm", 0.0, MAX_BPM, 120.0)
    _fit(song, "lengthBars", 0.0, MAX_BARS, 4.0)
    _fit(song, "masterGainDb", MIN_GAIN_DB, MAX_GAIN_DB, 0.0)
    for t in _dicts(song.get("tempoMap")):
        _fit(t, "bar", -MAX_BARS, MAX_BARS, 0.0)
        _fit(t, "bpm", 0.0, MAX_BPM, 120.0)
    for c in _dicts(song.get("chords")):
        _fit(c, "bar", -MAX_BARS, MAX_BARS, 1.0)
    for m in _dicts(song.get("meterMap")):
        _fit(m, "bar", 0.0, MAX_BARS, 0.0)
    for s in _dicts(song.get("sections")):
        _fit(s, "startBar", -MAX_BARS, MAX_BARS, 0.0)
    for b in _dicts(song.get("buses")):
        _fit(b, "gainDb", MIN_GAIN_DB, MAX_GAIN_DB, 0.0)
    _fit_points(song.get("automation"))
    for t in _dicts(song.get("tracks")):
        _fit(t, "gainDb", MIN_GAIN_DB, MAX_GAIN_DB, 0.0)
        _fit(t, "pan", -1.0, 1.0, 0.0)
        _fit_points(t.get("automation"))
        for n in _dicts(t.get("notes")):
            _fit_note(n)
        for c in _dicts(t.get("audioClips")):
            _fit(c, "startBeat", -MAX_BEATS, MAX_BEATS, 0.0)
            for k in ("lengthBeats", "fadeInBeats", "fadeOutBeats"):
                _fit(c, k, 0.0, MAX_BEATS, 0.0)
            _fit(c, "offsetSec", -MAX_OFFSET_SEC, MAX_OFFSET_SEC, 0.0)
            _fit(c, "gainDb", MIN_GAIN_DB, MAX_GAIN_DB, 0.0)
            _fit(c, "sourceBpm", 0.0, MAX_BPM, 0.0)
        for s in _dicts(t.get("slots")):
            _fit(s, "lengthBeats", 0.0, MAX_BEATS, 16.0)
            for n in _dicts(s.get("notes")):
                _fit_note(n)
    return song


# ---------------------------------------------------------------- the gate for written songs

def _where(path):
    return "".join("[%d]" % p if isinstance(p, int) else ("." + p if i else p) for i, p in enumerate(path))


def _all_finite(v):
    stack = [v]
    while stack:
        x = stack.pop()
        t = type(x)
        if t is float:
            if x - x != 0.0:
                return False
        elif t is dict:
            stack.extend(x.values())
        elif t is list:
            stack.extend(x)
    return True


def _finite_everywhere(song):
    if _all_finite(song):
        return
    stack = [(song, [])]
    while stack:
        v, at = stack.pop()
        if isinstance(v, float):
            if not math.isfinite(v):
                raise SongError("the song holds a value that is not a finite number (%s)" % _where(at))
        elif isinstance(v, dict):
            stack.extend((c, at + [str(k)]) for k, c in v.items())
        elif isinstance(v, list):
            stack.extend((c, at + [i]) for i, c in enumerate(v))


def _in_range(obj, key, lo, hi, at, low_open=False):
    """Refuses obj[key] when it is there and not a number inside the range;
    `at` names obj: a text, or a format and its arguments (made only for the message)."""
    if key not in obj:
        return
    v = obj[key]
    if not is_number(v):
        raise SongError("%s.%s is not a number" % (_at(at), key))
    if v > hi or v < lo or (low_open and v <= lo):
        if low_open:
            span = "above %s and at most %s" % (_short(lo), _short(hi))
        else:
            span = "%s to %s" % (_short(lo), _short(hi))
        raise SongError("%s.%s = %s is outside the song's range (%s)" % (_at(at), key, _short(v), span))


def _at(at):
    return at if isinstance(at, str) else at[0] % at[1:]


def _short(v):
    return ("%.6g" % v) if isinstance(v, float) else str(v)


def _name_ok(obj, key, at):
    v = obj.get(key)
    if isinstance(v, str) and len(v) > MAX_NAME_CHARS:
        raise SongError("%s.%s is longer than %d characters" % (at, key, MAX_NAME_CHARS))


def check_song(song, finite=True):
    """Raises SongError when the song cannot be a song of the program.
    finite=False leaves the look for NaN and infinities to the caller."""
    if not isinstance(song, dict):
        raise SongError("the song is not a JSON object")
    if finite:
        _finite_everywhere(song)
    _in_range(song, "bpm", 0.0, MAX_BPM, "song", low_open=True)
    _in_range(song, "lengthBars", 0.0, MAX_BARS, "song")
    for i, t in enumerate(_dicts(song.get("tempoMap"))):
        _in_range(t, "bpm", 0.0, MAX_BPM, "tempoMap[%d]" % i, low_open=True)
        _in_range(t, "bar", -MAX_BARS, MAX_BARS, "tempoMap[%d]" % i)
    for i, m in enumerate(_dicts(song.get("meterMap"))):
        _in_range(m, "bar", 0.0, MAX_BARS, "meterMap[%d]" % i)
    for i, s in enumerate(_dicts(song.get("sections"))):
        _in_range(s, "startBar", -MAX_BARS, MAX_BARS, "sections[%d]" % i)
        _name_ok(s, "name", "sections[%d]" % i)
    tracks = song.get("tracks", [])
    if not isinstance(tracks, list):
        raise SongError("the song's tracks are not a list")
    for ti, t in enumerate(_dicts(tracks)):
        at = "tracks[%d]" % ti
        _name_ok(t, "name", at)
        for ni, n in enumerate(_dicts(t.get("notes"))):
            nat = ("tracks[%d].notes[%d]", ti, ni)
            _in_range(n, "start", -MAX_BEATS, MAX_BEATS, nat)
            _in_range(n, "len", 0.0, MAX_BEATS, nat)
            _in_range(n, "pitch", 0, 127, nat)
            _in_range(n, "vel", 0.0, 1.0, nat)
        for ci, c in enumerate(_dicts(t.get("audioClips"))):
            cat = ("tracks[%d].audioClips[%d]", ti, ci)
            _in_range(c, "startBeat", -MAX_BEATS, MAX_BEATS, cat)
            _in_range(c, "lengthBeats", 0.0, MAX_BEATS, cat)
    return song


def encode_song(song, pretty=False):
    """The bytes of a checked song: compact with a line end, or (pretty) the
    program's own layout of two-space indents and CRLF line ends."""
    check_song(song, finite=False)
    try:
        if pretty:
            text = json.dumps(song, indent=2, ensure_ascii=False, allow_nan=False).replace("\n", "\r\n")
        else:
            text = json.dumps(song, separators=(",", ":"), allow_nan=False) + "\n"
    except ValueError:
        _finite_everywhere(song)   # names the value that is not finite
        raise SongError("the song cannot be written as JSON") from None
    except (TypeError, RecursionError) as e:
        raise SongError("the song cannot be written as JSON: %s" % e) from None
    data = text.encode("utf-8", "replace")
    if len(data) > MAX_SONG_BYTES:
        raise SongError("the song would be %d bytes, more than a song file may hold (%d)" % (len(data), MAX_SONG_BYTES))
    return data


def write_song(path, song, pretty=False):
    """Checks the song and writes it atomically."""
    write_atomic(path, encode_song(song, pretty))


# ---------------------------------------------------------------- atomic writes

_COUNTER = itertools.count(1)
TEMPORARY = re.compile(r"^\..+\.tmp-(\d{1,9})-\d+-[0-9a-f]+$")


def temporary_name(path):
    """A fresh name beside path: ".<name>.tmp-<pid>-<count>-<hex>", the form
    the program's start-up sweep removes once its writer is gone."""
    folder, name = os.path.split(os.path.abspath(path))
    return os.path.join(folder, ".%s.tmp-%d-%d-%s" % (name, os.getpid(), next(_COUNTER), secrets.token_hex(4)))


def replace_with(path, writer):
    """Replaces path with the file writer(temporary) writes beside it, synced
    to disk before the rename. The file keeps its mode; a new file gets the
    mode the umask gives. On any failure the temporary is removed and the old
    file stays as it was."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    try:
        mode = os.stat(path).st_mode & 0o7777
    except OSError:
        mode = None
    tmp = temporary_name(path)
    try:
        writer(tmp)
        fd = os.open(tmp, os.O_RDONLY | os.O_CLOEXEC)
        try:
            if mode is not None:
                os.fchmod(fd, mode)
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    try:
        dfd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(dfd)
        finally:
            os.close(dfd)
    except OSError:
        pass


def write_atomic(path, data):
    """Replaces path with data (bytes or text) as replace_with does."""
    if isinstance(data, str):
        data = data.encode("utf-8")

    def write(tmp):
        # a fresh name, created here; private until it takes the old file's mode
        private = os.path.exists(path)
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600 if private else 0o666)
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
        finally:
            os.close(fd)

    replace_with(path, write)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        return True
    return True


def sweep_temporaries(folder, also=None):
    """Deletes the temporaries of atomic writes in folder whose writer is no
    longer running (and names matching the pattern `also`, for older forms).
    Returns the names deleted."""
    gone = []
    try:
        names = os.listdir(folder)
    except OSError:
        return gone
    for name in names:
        m = TEMPORARY.match(name)
        if m:
            if _alive(int(m.group(1))):
                continue
        elif also is None or not also.match(name):
            continue
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            try:
                os.unlink(path)
                gone.append(name)
            except OSError:
                pass
    return gone
