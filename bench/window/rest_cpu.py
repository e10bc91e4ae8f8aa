#!/usr/bin/env python3
"""The program at rest as a user runs it.

Starts the built program (tools/run.sh's binary) in a real window on a
virtual X server (Xvfb, 1680x1050) with a small window manager (openbox), on
a scratch HOME and a scratch copy of the payload, the engine's null audio
device and no producer (VESKDAW_NO_SIDECAR=1). For each song (the demo, and
a heavy one of 40 tracks and 10,000 notes) it lets the window settle, then
reads every thread's CPU time from /proc over the measuring time, visible and
then minimised (iconified through the window manager), and prints the
figures per thread and in all, against the goals. Screenshots of the window
taken apart while it rests show whether anything repaints (the region that
changed is printed), and the analysis tap's frames show the device's xruns
over the same time.

The floor beside it: a bare JUCE window of the same kind
(veskdaw_bench_bare_window), measured the same way when it is built.

Run: bench/window/setup.sh once, build the program and the floor
(tools/build.sh veskdaw veskdaw_bench_bare_window), then
bench/window/rest_cpu.py [--settle S] [--measure S] [--songs demo_track,heavy].
"""

import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GOAL_VISIBLE = 1.0      # % of a core
GOAL_MINIMISED = 0.3    # % of a core


def heavy_song():
    """40 tracks of 250 notes (bench/hub/HeavyHub.h's varied song)."""
    voices = ["kick_808", "snare", "hat", "bass_warm", "rhodes", "pad_evolve", "pluck", "marimba"]
    tracks = []
    for t in range(40):
        notes = [{"start": float(n), "len": 0.5 + (n % 4) * 0.25, "pitch": 36 + (t * 7 + n * 5) % 48,
                  "vel": round(0.4 + (n % 6) * 0.1, 2)} for n in range(250)]
        tracks.append({"name": "track%d" % t, "source": {"kind": "faust", "id": voices[t % 8]}, "notes": notes})
    return {"version": 2, "bpm": 124, "key": "A minor", "lengthBars": 64,
            "sections": [{"name": n, "startBar": b} for n, b in (("intro", 0), ("verse", 16), ("drop", 32), ("outro", 48))],
            "tracks": tracks}


def make_scratch(build):
    scratch = tempfile.mkdtemp(prefix="veskdaw-restbench.")
    os.makedirs(os.path.join(scratch, "home"))
    payload = os.path.join(scratch, "payload")
    os.makedirs(payload)
    tar = subprocess.Popen(["tar", "-C", ROOT, "--exclude=./app/build", "--exclude=./app/build-*", "--exclude=./.git",
                            "--exclude=./.venv", "-cf", "-", "."], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-C", payload, "-xf", "-"], stdin=tar.stdout, check=True)
    tar.wait()
    os.makedirs(os.path.join(payload, "agent", "ipc"), exist_ok=True)
    # as in the user's payload the companion renderer and the tools' interpreter
    # are at hand (the listening strip renders the song at start)
    os.symlink(build, os.path.join(payload, "app", "build"))
    if os.path.isdir(os.path.join(ROOT, ".venv")):
        os.symlink(os.path.join(ROOT, ".venv"), os.path.join(payload, ".venv"))
    with open(os.path.join(payload, "songs", "heavy.json"), "w") as f:
        json.dump(heavy_song(), f)
    return scratch


def free_display():
    for n in range(90, 200):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise RuntimeError("no free X display number")


def thread_times(pid):
    """tid -> (name, nanoseconds on a CPU) of every thread of the process."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "comm")) as f:
                name = f.read().strip()
            with open(os.path.join(base, tid, "schedstat")) as f:
                ns = int(f.read().split()[0])
        except OSError:
            continue
        out[int(tid)] = (name, ns)
    return out


def measure(pid, seconds):
    """Per thread and in all: % of a core over `seconds` (the message
    thread is the one whose id is the process's)."""
    before = thread_times(pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    after = thread_times(pid)
    wall = time.monotonic() - t0
    rows = []
    for tid, (name, ns) in after.items():
        ns0 = before.get(tid, (name, 0))[1]
        if ns - ns0 > 0:
            rows.append((100.0 * (ns - ns0) * 1e-9 / wall, "message thread" if tid == pid else name, tid))
    rows.sort(reverse=True)
    return sum(r[0] for r in rows), rows


def xwd_pixels(path):
    """(width, height, bytes per line, pixel bytes) of an xwd file."""
    with open(path, "rb") as f:
        data = f.read()
    h = struct.unpack(">25I", data[:100])
    header_size, width, height, bytes_per_line, ncolors = h[0], h[4], h[5], h[12], h[19]
    start = header_size + 12 * ncolors
    return width, height, bytes_per_line, data[start:start + bytes_per_line * height]


def changed_box(a, b):
    """The box (x0, y0, x1, y1) of the pixels that differ between two xwd
    captures and how many bytes differ; None when they are the same."""
    w, h, bpl, pa = xwd_pixels(a)
    _, _, _, pb = xwd_pixels(b)
    if pa == pb:
        return None
    bpp = max(1, bpl // max(1, w))
    x0 = y0 = 1 << 30
    x1 = y1 = -1
    diff = 0
    for y in range(h):
        ra, rb = pa[y * bpl:(y + 1) * bpl], pb[y * bpl:(y + 1) * bpl]
        if ra == rb:
            continue
        y0, y1 = min(y0, y), max(y1, y)
        for i in range(len(ra)):
            if ra[i] != rb[i]:
                diff += 1
                x0, x1 = min(x0, i // bpp), max(x1, i // bpp)
    return (x0, y0, x1, y1), diff


def window_of(pid, env, timeout=60.0):
    """The program's largest visible window."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True)
        best, area = None, 0
        for wid in r.stdout.split():
            g = subprocess.run(["xdotool", "getwindowgeometry", wid], env=env, capture_output=True, text=True).stdout
            for line in g.splitlines():
                if "Geometry:" in line:
                    w, h = line.split(":")[1].strip().split("x")
                    if int(w) * int(h) > area:
                        best, area = int(wid), int(w) * int(h)
        if best is not None and area > 100 * 100:
            return best
        time.sleep(0.5)
    return None


def xruns_seen(ipc):
    """The device's xrun count in the analysis tap's newest frame (None: no frame)."""
    path = os.path.join(ipc, "ears.jsonl")
    try:
        with open(path, "rb") as f:
            f.seek(max(0, os.path.getsize(path) - 8192))
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return None
    for line in reversed(lines):
        try:
            return int(json.loads(line)["xruns"])
        except (ValueError, KeyError, TypeError):
            continue
    return None


def screenshots(env, folder, tag, gaps):
    """Captures of the screen `gaps` seconds apart; the changes between each and the one before."""
    shots = []
    for i, gap in enumerate([0.0] + gaps):
        time.sleep(gap)
        path = os.path.join(folder, "%s-%d.xwd" % (tag, i))
        subprocess.run(["xwd", "-silent", "-root", "-out", path], env=env, check=True)
        shots.append(path)
    changes = []
    for i in range(1, len(shots)):
        c = changed_box(shots[i - 1], shots[i])
        if c is not None:
            changes.append((sum(gaps[:i]), c))
    return changes


def print_rows(label, total, rows, goal):
    verdict = "met" if total <= goal else "NOT met"
    print("  %-10s %5.2f %% of a core (goal <= %.1f %%: %s)" % (label, total, goal, verdict))
    for pct, name, tid in rows[:8]:
        if pct >= 0.005:
            print("      %-22s %5.2f %%" % (name, pct))


def start_window(binary, scratch, song, log, extra_env=None):
    """The program as a user starts it, on a virtual X server of 1680x1050 of
    its own with openbox: a scratch HOME and payload, the null device, no
    producer. Returns (env, the processes to stop, the program's process)."""
    display = free_display()
    env = dict(os.environ)
    for k in list(env):
        if k.startswith("VESKDAW_") or k in ("WAYLAND_DISPLAY",):
            del env[k]
    env.update({"DISPLAY": ":%d" % display, "HOME": os.path.join(scratch, "home"),
                "VESKDAW_ROOT": os.path.join(scratch, "payload"),
                "VESKDAW_IPC": os.path.join(scratch, "payload", "agent", "ipc"),
                "VESKDAW_NO_SIDECAR": "1", "VESKDAW_SONG": song})
    env.update(extra_env or {})
    procs = [subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1680x1050x24", "-nolisten", "tcp"],
                              stdout=log, stderr=log)]
    for _ in range(100):
        if os.path.exists("/tmp/.X11-unix/X%d" % display):
            break
        time.sleep(0.1)
    procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log))
    time.sleep(1.0)
    app = subprocess.Popen([binary], env=env, stdout=log, stderr=log, cwd=scratch)
    procs.append(app)
    return env, procs, app


def stop_all(procs):
    """Ends the program, the window manager and the X server, last started first."""
    for p in reversed(procs):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def run_song(binary, scratch, song, args, label=None):
    procs = []
    log = open(os.path.join(scratch, "%s.log" % song), "w")
    try:
        env, procs, app = start_window(binary, scratch, song, log)
        ipc = env["VESKDAW_IPC"]
        win = window_of(app.pid, env)
        if win is None:
            print("  %s: the window did not show (see %s)" % (song, log.name))
            return False
        # the window maximised as a user would have it on such a screen
        subprocess.run(["xdotool", "windowsize", str(win), "1680", "1050"], env=env)
        time.sleep(args.settle)
        x0 = xruns_seen(ipc)
        total, rows = measure(app.pid, args.measure)
        x1 = xruns_seen(ipc)
        print(label or "song %s" % song)
        print_rows("visible", total, rows, GOAL_VISIBLE)
        if x0 is not None and x1 is not None:
            print("      xruns while measuring: %d (goal 0)" % (x1 - x0))
        changes = screenshots(env, scratch, song, [0.13, 0.5, 1.6, 3.0])
        if changes:
            for at, (box, diff) in changes:
                print("      REPAINT at rest: %.2f s after the first capture, %d bytes in x %d..%d, y %d..%d"
                      % (at, diff, box[0], box[2], box[1], box[3]))
        else:
            print("      no repaint at rest (5 captures over 5.2 s identical)")
        win = window_of(app.pid, env) or win
        subprocess.run(["xdotool", "windowminimize", "--sync", str(win)], env=env, timeout=20)
        state = subprocess.run(["xprop", "-id", str(win), "WM_STATE"], env=env, capture_output=True, text=True).stdout
        iconic = "Iconic" in state
        time.sleep(args.settle)
        total, rows = measure(app.pid, args.measure)
        print_rows("minimised", total, rows, GOAL_MINIMISED)
        if not iconic:
            print("      (the window manager did not report the window iconic: %s)" % state.strip())
        return True
    finally:
        stop_all(procs)
        log.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--settle", type=float, default=10.0)
    ap.add_argument("--measure", type=float, default=20.0)
    ap.add_argument("--songs", default="demo_track,heavy")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder (logs, captures)")
    args = ap.parse_args()
    build = os.environ.get("VESKDAW_BUILD_DIR", os.path.join(ROOT, "app", "build"))
    binary = os.path.join(build, "veskdaw_artefacts", "Release", "veskdaw")
    if not os.access(binary, os.X_OK):
        sys.exit("the program is not built: %s (tools/build.sh veskdaw)" % binary)
    for tool in ("Xvfb", "openbox", "xdotool", "xwd", "xprop"):
        if shutil.which(tool) is None:
            sys.exit("%s is missing: run bench/window/setup.sh" % tool)
    scratch = make_scratch(build)
    print("the window at rest: %.0f s measured after %.0f s settling, per thread from /proc; goals: visible <= %.1f %%,"
          " minimised <= %.1f %% of a core" % (args.measure, args.settle, GOAL_VISIBLE, GOAL_MINIMISED))
    try:
        bare = os.path.join(build, "bench", "window", "veskdaw_bench_bare_window")
        if os.access(bare, os.X_OK):
            run_song(bare, scratch, "bare", args, "the floor: a bare JUCE window of the same kind (bench/window/BareWindow.cpp)")
        ok = all([run_song(binary, scratch, s, args) for s in args.songs.split(",") if s])
    finally:
        if args.keep:
            print("scratch kept: %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
