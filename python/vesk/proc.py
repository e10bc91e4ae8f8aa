"""Children of the tools that end with them.

The window starts a tool in a process group of its own and the kernel kills
that tool when the window goes, kill -9 included. What the tool itself starts
(a render, a decode, the score builder) would live on: the parent-death
signal reaches only direct children. Every child a tool starts goes through
here instead of subprocess directly:

  - the kernel sends it SIGKILL when the tool ends in any way (the
    parent-death signal is armed between fork and exec, with the same parent
    check the window's process class makes: a tool already gone by then means
    no exec at all);
  - optionally a process group of its own (own_group), so a kill reaches
    whatever the child starts in turn;
  - run() kills (the group, with own_group) and reaps the child when the
    time limit passes or anything interrupts the wait (a SIGTERM the tool
    turns into SystemExit, a KeyboardInterrupt), then raises as
    subprocess.run does (subprocess.TimeoutExpired on the limit).

The signal follows the thread that started the child: start() from a thread
that ends before the child does kills the child with it. run() waits in its
own thread, so it is always safe.

The arming runs in the child after the descriptors are set up and before
close_fds, and opens nothing, so stdin/stdout pipes and pass_fds keep working.
"""

import ctypes
import os
import signal
import subprocess

_PR_SET_PDEATHSIG = 1

try:
    _libc = ctypes.CDLL(None, use_errno=True)
    _prctl = _libc.prctl
    _prctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    _prctl.restype = ctypes.c_int
except (OSError, AttributeError):  # not Linux: nothing to arm
    _prctl = None

_SIGKILL = int(signal.SIGKILL)


def _arming(own_group, then=None):
    parent = os.getpid()

    def arm():
        if own_group:
            os.setpgid(0, 0)
        if _prctl is not None and _prctl(_PR_SET_PDEATHSIG, _SIGKILL, 0, 0, 0) != 0:
            os._exit(127)
        if os.getppid() != parent:  # the tool went before the signal took hold
            os._exit(127)
        if then is not None:
            then()

    return arm


def start(argv, *, own_group=False, **popen_kwargs):
    """A subprocess.Popen of argv that cannot outlive this process. Keyword
    arguments are Popen's (a preexec_fn given runs after the arming)."""
    if "start_new_session" in popen_kwargs or "process_group" in popen_kwargs:
        raise ValueError("use own_group for a group of the child's own")
    popen_kwargs["preexec_fn"] = _arming(own_group, popen_kwargs.get("preexec_fn"))
    p = subprocess.Popen(argv, **popen_kwargs)
    p.own_group = bool(own_group)
    if own_group:
        try:  # also from this side, so a kill reaches the group even before the child ran
            os.setpgid(p.pid, p.pid)
        except OSError:
            pass
    return p


def stop(p):
    """Kills the child (its whole group when it has one of its own) and reaps it."""
    if p.returncode is None:
        try:
            if getattr(p, "own_group", False):
                os.killpg(p.pid, signal.SIGKILL)
            else:
                p.kill()
        except (ProcessLookupError, PermissionError):
            try:
                p.kill()
            except OSError:
                pass
    p.wait()


def run(argv, *, timeout=None, input=None, capture_output=False, check=False, own_group=False, **popen_kwargs):
    """subprocess.run through start(): the same arguments and answers, and
    the child (its group with own_group) killed and reaped on the limit or
    any interruption."""
    if capture_output:
        if popen_kwargs.get("stdout") is not None or popen_kwargs.get("stderr") is not None:
            raise ValueError("stdout and stderr may not be used with capture_output")
        popen_kwargs["stdout"] = subprocess.PIPE
        popen_kwargs["stderr"] = subprocess.PIPE
    if input is not None:
        if popen_kwargs.get("stdin") is not None:
            raise ValueError("stdin and input may not both be used")
        popen_kwargs["stdin"] = subprocess.PIPE
    p = start(argv, own_group=own_group, **popen_kwargs)
    try:
        with p:
            try:
                out, err = p.communicate(input, timeout=timeout)
            except subprocess.TimeoutExpired as e:
                stop(p)
                try:  # what was written before the kill (a descendant may still hold a pipe)
                    out, err = p.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    out, err = e.output, e.stderr
                raise subprocess.TimeoutExpired(p.args, timeout, output=out, stderr=err) from e
            except BaseException:
                stop(p)
                raise
    finally:
        if p.returncode is None:
            stop(p)
    if check and p.returncode:
        raise subprocess.CalledProcessError(p.returncode, p.args, output=out, stderr=err)
    return subprocess.CompletedProcess(p.args, p.returncode, out, err)
