#!/usr/bin/env python3
"""CPU the producer costs at rest: the real sidecar started over a scratch payload
(with a fresh ui_alive, as the window keeps it), left alone for a settle time, then
its user and system time read from /proc over a window. Goal: at most 0.2 % of a core.

  bench/producer/sidecar_idle.py [--settle S] [--window S] [--poll]

--poll measures the plain polling fallback instead of the folder watch."""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def cpu_seconds(pid):
    """CPU time of every thread of the process, in seconds (schedstat counts nanoseconds;
    the tick counts of /proc/PID/stat are too coarse for a process that sleeps)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def touch(path):
    """As the window touches ui_alive: its time set, the file written only when missing."""
    try:
        os.utime(path, None)
    except FileNotFoundError:
        with open(path, "w"):
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--settle", type=float, default=3.0)
    ap.add_argument("--window", type=float, default=20.0)
    ap.add_argument("--poll", action="store_true")
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="vesk-idle-")
    try:
        root = os.path.join(scratch, "payload")
        ipc = os.path.join(scratch, "ipc")
        os.makedirs(os.path.join(root, "songs"))
        os.makedirs(os.path.join(root, "agent"))
        os.makedirs(ipc)
        os.symlink(os.path.join(SOURCE, "instruments"), os.path.join(root, "instruments"))
        with open(os.path.join(root, "songs", "demo.json"), "w") as f:
            json.dump({"bpm": 120, "lengthBars": 4, "tracks": []}, f)
        env = dict(os.environ, VESKDAW_ROOT=root, VESKDAW_IPC=ipc)
        if args.poll:
            env["VESKDAW_NO_INOTIFY"] = "1"
        proc = subprocess.Popen([sys.executable, os.path.join(SOURCE, "agent", "sidecar.py")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ui_alive = os.path.join(ipc, "ui_alive")
        try:
            end = time.monotonic() + args.settle
            while time.monotonic() < end:
                touch(ui_alive)
                time.sleep(0.5)
            t0, c0 = time.monotonic(), cpu_seconds(proc.pid)
            end = t0 + args.window
            while time.monotonic() < end:
                touch(ui_alive)   # the window's once-a-second touch
                time.sleep(1.0)
            t1, c1 = time.monotonic(), cpu_seconds(proc.pid)
            share = 100.0 * (c1 - c0) / (t1 - t0)
            print(f"sidecar at rest ({'polling' if args.poll else 'folder watch'}): {share:.3f} % of a core "
                  f"over {t1 - t0:.1f} s (goal <= 0.2 %)")
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(10)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
