"""The exchange folder shared with the program.

The program writes request.json (replaced whole) and cancel; the producer
claims a request by renaming it to request.json.working, appends JSON lines to
events.jsonl and receipts.jsonl, touches alive, and keeps its pid and crash log
in the payload root's own agent/ipc."""
import fcntl
import json
import os
import threading
import time

from . import songdoc


class Exchange:
    def __init__(self, root, ipc=None):
        self.root = os.path.abspath(root)
        self.root_ipc = os.path.join(self.root, "agent", "ipc")
        self.ipc = os.path.abspath(ipc) if ipc else self.root_ipc
        self.songs = os.path.join(self.root, "songs")
        os.makedirs(self.ipc, exist_ok=True)
        os.makedirs(self.root_ipc, exist_ok=True)
        self._lock_fd = None
        self._beat = None
        self._stop = threading.Event()
        self._write_lock = threading.Lock()

    def path(self, name):
        return os.path.join(self.ipc, name)

    # ------------------------------------------------------------ one producer per payload
    def acquire(self):
        """True when this process is now the payload's only producer."""
        fd = os.open(os.path.join(self.root_ipc, "sidecar.lock"), os.O_RDWR | os.O_CREAT, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            return False
        self._lock_fd = fd
        songdoc.write_atomic(os.path.join(self.root_ipc, "sidecar.pid"), str(os.getpid()))
        return True

    def release(self):
        self._stop.set()
        if self._beat is not None:
            self._beat.join(timeout=2)
        pid_file = os.path.join(self.root_ipc, "sidecar.pid")
        try:
            with open(pid_file) as f:
                if f.read().strip() == str(os.getpid()):
                    os.unlink(pid_file)
        except OSError:
            pass
        if self._lock_fd is not None:
            os.close(self._lock_fd)
            self._lock_fd = None

    def start_heartbeat(self, period=2.5, on_beat=None):
        """Touches alive every `period` seconds (the window counts it fresh for 5 s), then
        calls on_beat: the one wake-up of an idle producer."""
        def beat():
            alive = self.path("alive")
            while not self._stop.is_set():
                try:
                    os.utime(alive, None)
                except FileNotFoundError:
                    try:
                        os.close(os.open(alive, os.O_WRONLY | os.O_CREAT, 0o644))
                    except OSError:
                        pass
                except OSError:
                    pass
                if on_beat is not None:
                    on_beat()
                self._stop.wait(period)
        self._beat = threading.Thread(target=beat, name="heartbeat", daemon=True)
        self._beat.start()

    def window_gone(self, stale_s=20.0):
        """True when the window stopped touching ui_alive: the file is older
        than stale_s seconds. A missing file (a producer started by hand) says
        nothing either way."""
        try:
            age = time.time() - os.path.getmtime(self.path("ui_alive"))
        except OSError:
            return False
        return age > stale_s

    def stopping(self):
        return self._stop.is_set()

    def stop(self):
        self._stop.set()

    # ------------------------------------------------------------ requests
    def claim(self):
        """The next request as a dict (claimed by renaming it), or None."""
        req = self.path("request.json")
        work = self.path("request.json.working")
        try:
            os.replace(req, work)
        except FileNotFoundError:
            return None
        try:
            with open(work, "rb") as f:
                raw = f.read()
            value = json.loads(raw.decode("utf-8", errors="replace"))
            if not isinstance(value, dict):
                raise ValueError("a request is one JSON object")
            return value
        except ValueError as e:
            return {"type": "_bad", "error": str(e)}

    def finish(self):
        try:
            os.unlink(self.path("request.json.working"))
        except FileNotFoundError:
            pass

    def cancelled(self):
        try:
            with open(self.path("cancel"), "rb") as f:
                return f.read().strip() == b"1"
        except OSError:
            return False

    def clear_cancel(self):
        try:
            os.unlink(self.path("cancel"))
        except FileNotFoundError:
            pass

    # ------------------------------------------------------------ streams
    def _append(self, name, obj):
        line = json.dumps(obj, ensure_ascii=False, separators=(", ", ": ")) + "\n"
        with self._write_lock:
            fd = os.open(self.path(name), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
            try:
                os.write(fd, line.encode("utf-8"))
            finally:
                os.close(fd)

    def event(self, kind, song, **members):
        obj = {"kind": kind}
        obj.update(members)
        obj["song"] = song
        obj["t"] = round(time.time(), 3)
        self._append("events.jsonl", obj)

    def receipt(self, song, tool, fields, summary):
        self._append("receipts.jsonl", {"ts": round(time.time(), 2), "song": song, "tool": tool, "fields": list(fields),
                                        "track_wild": [], "summary": summary, "origin": "producer"})

    def candidates(self, song, query, options):
        body = {"song": song, "query": query,
                "options": [{"track": t, "why": w, "score": s} for t, w, s in options]}
        songdoc.write_atomic(os.path.join(self.root_ipc, "candidates.json"), json.dumps(body, ensure_ascii=False, indent=2))

    def crash(self, text):
        with open(os.path.join(self.root_ipc, "sidecar_crash.log"), "a", encoding="utf-8") as f:
            f.write(time.strftime("%Y-%m-%d %H:%M:%S ") + text.rstrip() + "\n")

    # ------------------------------------------------------------ songs
    def song_path(self, stem):
        return os.path.join(self.songs, stem + ".json")
