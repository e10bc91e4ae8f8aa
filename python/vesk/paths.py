"""Where things are: the payload root, the renderer tq, song files by name,
and names that are safe to stand in a file name."""

import os
import re
import shutil

_UNSAFE = re.compile(r"[/\\\x00-\x1f\x7f]")


def payload_root(given=None):
    """The payload root: `given`, else $VESKDAW_ROOT, else the folder above
    this package's `python` folder."""
    if given:
        return os.path.abspath(given)
    env = os.environ.get("VESKDAW_ROOT", "")
    if env:
        return os.path.abspath(env)
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def exchange_folder(root=None):
    """The producer's exchange folder: $VESKDAW_IPC, else agent/ipc of the root."""
    env = os.environ.get("VESKDAW_IPC", "")
    return env if env else os.path.join(root or payload_root(), "agent", "ipc")


def find_tq(root=None):
    """The renderer: $VESKDAW_TQ, the build of $VESKDAW_BUILD, the root's own
    build, else tq on PATH; None when there is none."""
    root = root or payload_root()
    cands = [os.environ.get("VESKDAW_TQ", "")]
    build = os.environ.get("VESKDAW_BUILD", "")
    if build:
        cands.append(os.path.join(build, "tq_artefacts", "Release", "tq"))
    cands.append(os.path.join(root, "app", "build", "tq_artefacts", "Release", "tq"))
    for c in cands:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    return shutil.which("tq")


def is_plain_name(name, limit=120):
    """True for a name that can stand as a file name inside one folder: not
    empty, at most `limit` characters, no separators, no control characters,
    not starting with a dot."""
    return (isinstance(name, str) and 0 < len(name) <= limit and not name.startswith(".")
            and not _UNSAFE.search(name))


def safe_stem(name):
    """The song name as a file stem that cannot leave the songs folder: the
    name itself when it is plain, else its lower-case letters, digits, "_"
    and "-" (or "song")."""
    name = name or ""
    if name and name not in (".", "..") and not _UNSAFE.search(name):
        return name
    s = re.sub(r"[^a-z0-9_-]", "", name.lower())
    return s or "song"


def song_file(name, root=None):
    """songs/<name>.json under the payload root."""
    return os.path.join(root or payload_root(), "songs", safe_stem(name) + ".json")
