"""Waiting for the window's next request without spinning.

On Linux the exchange folder is watched through inotify (by ctypes, no extra
package): the producer sleeps in select() until a file lands in the folder, a
signal arrives or the timeout passes. Elsewhere it falls back to a short sleep
between cheap stat() calls."""
import ctypes
import ctypes.util
import os
import select
import struct
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
IN_CREATE = 0x00000100
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000
_EVENT = struct.Struct("iIII")


def _libc():
    try:
        lib = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        lib.inotify_init1.argtypes = [ctypes.c_int]
        lib.inotify_add_watch.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32]
        return lib
    except (OSError, AttributeError):
        return None


class FolderWatch:
    """wait(timeout) returns True when a file named `name` may have arrived in `folder`
    (or on any wake-up when the platform cannot tell), False on a plain timeout."""

    def __init__(self, folder, name, poll=0.1):
        self.folder = folder
        self.name = name.encode()
        self.poll = poll
        self.fd = -1
        self._wake_r, self._wake_w = os.pipe()
        for fd in (self._wake_r, self._wake_w):
            os.set_blocking(fd, False)
        lib = None if os.environ.get("VESKDAW_NO_INOTIFY") == "1" else _libc()
        if lib is not None:
            fd = lib.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
            if fd >= 0 and lib.inotify_add_watch(fd, os.fsencode(folder), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) >= 0:
                self.fd = fd
            elif fd >= 0:
                os.close(fd)

    @property
    def native(self):
        return self.fd >= 0

    def wake(self):
        """Ends a wait at once (safe from a signal handler)."""
        try:
            os.write(self._wake_w, b"!")
        except OSError:
            pass

    def _present(self):
        try:
            os.stat(os.path.join(self.folder, self.name.decode()))
            return True
        except OSError:
            return False

    def wait(self, timeout):
        if self.fd < 0:
            end = time.monotonic() + timeout
            while time.monotonic() < end:
                if self._present():
                    return True
                r, _, _ = select.select([self._wake_r], [], [], self.poll)
                if r:
                    self._drain(self._wake_r)
                    return True
            return False
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return False
            r, _, _ = select.select([self.fd, self._wake_r], [], [], left)
            if self._wake_r in r:
                self._drain(self._wake_r)
                return True
            if self.fd in r:
                buf = self._drain(self.fd)
                i = 0
                while i + _EVENT.size <= len(buf):
                    _, _, _, length = _EVENT.unpack_from(buf, i)
                    if buf[i + _EVENT.size:i + _EVENT.size + length].rstrip(b"\0") == self.name:
                        return True
                    i += _EVENT.size + length

    @staticmethod
    def _drain(fd):
        out = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except (BlockingIOError, InterruptedError):
                break
            if not chunk:
                break
            out += chunk
        return out

    def close(self):
        for fd in (self.fd, self._wake_r, self._wake_w):
            if fd >= 0:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.fd = -1
