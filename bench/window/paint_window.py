#!/usr/bin/env python3
"""Paints in the real window on the heavy song.

Starts the built program as bench/window/rest_cpu.py does (a virtual X server
of 1680x1050 with openbox, a scratch HOME and payload, the null device, no
producer) on the heavy song (40 tracks, 10,000 notes), maximises the window,
and lets the program time its own frames (VESKDAW_PERF_WINDOW): every view in
turn, the switch to it from the view before (the first showing of each is a
cold one: its caches are built then) and then N whole frames of the window,
each painted into the window's image and handed to the display through
JUCE's peer, as a repaint at rest is (the panels drawn from the images they
keep). Prints per view the switch, p50 and p95 against the goals (p95 <= 16
ms, a cold switch <= 33 ms), and for reference the p50 and p95 of N frames
in which the hub repaints itself whole, every panel rendered again, and the
stage: what the view is to show, set before the switch in the view before,
and its frame (the agent view's take arriving; leaving, for the next view).

Run: bench/window/setup.sh once, build the program (tools/build.sh veskdaw),
then bench/window/paint_window.py [--frames N] [--song heavy].
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rest_cpu  # noqa: E402  (the window benches share their set-up)

GOAL_P95 = 16.0      # ms, a frame
GOAL_SWITCH = 33.0   # ms, a cold switch
VIEWS = 11           # the views the program times (diagnostics/PaintTiming.cpp)
LINE = re.compile(r"PERF window view=(\S+) switch=([\d.]+)ms mean=([\d.]+)ms p50=([\d.]+)ms p95=([\d.]+)ms n=(\d+) size=(\S+)"
                  r" redraw_p50=([\d.]+)ms redraw_p95=([\d.]+)ms stage=([\d.]+)ms")


def run(binary, scratch, song, frames, timeout):
    procs = []
    log_path = os.path.join(scratch, "paint-%s.log" % song)
    log = open(log_path, "w")
    try:
        env, procs, app = rest_cpu.start_window(binary, scratch, song, log, {"VESKDAW_PERF_WINDOW": str(frames)})
        win = rest_cpu.window_of(app.pid, env, timeout=30.0)
        if win is not None:
            subprocess.run(["xdotool", "windowsize", str(win), "1680", "1050"], env=env)
        # the program quits after its last line; a quit held up (by a prompt
        # or a job) does not hold the bench
        end = time.monotonic() + timeout
        while app.poll() is None and len(timed(log_path)) < VIEWS:
            if time.monotonic() > end:
                print("  the program did not finish within %d s (see %s)" % (timeout, log_path))
                break
            time.sleep(0.5)
    finally:
        rest_cpu.stop_all(procs)
        log.close()
    return timed(log_path)


def timed(log_path):
    """The views timed so far, as the program printed them."""
    with open(log_path, errors="replace") as f:
        return [m.groups() for m in map(LINE.search, f) if m]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--frames", type=int, default=60)
    ap.add_argument("--song", default="heavy")
    ap.add_argument("--timeout", type=float, default=300.0)
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder (the program's log)")
    args = ap.parse_args()
    build = os.environ.get("VESKDAW_BUILD_DIR", os.path.join(rest_cpu.ROOT, "app", "build"))
    binary = os.path.join(build, "veskdaw_artefacts", "Release", "veskdaw")
    if not os.access(binary, os.X_OK):
        sys.exit("the program is not built: %s (tools/build.sh veskdaw)" % binary)
    for tool in ("Xvfb", "openbox", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit("%s is missing: run bench/window/setup.sh" % tool)
    scratch = rest_cpu.make_scratch(build)
    try:
        rows = run(binary, scratch, args.song, args.frames, args.timeout)
    finally:
        if args.keep:
            print("scratch kept: %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    if not rows:
        sys.exit("no frames were timed")
    print("paints in the window, song %s, %d frames a view; goals: p95 <= %.0f ms, cold switch <= %.0f ms"
          % (args.song, args.frames, GOAL_P95, GOAL_SWITCH))
    print("  %-10s %10s %8s %8s %8s %12s %12s %8s  %s" % ("view", "switch ms", "p50 ms", "p95 ms", "mean ms",
                                                        "redraw p50", "redraw p95", "stage", "verdict"))
    ok = True
    for view, switch, mean, p50, p95, n, size, rp50, rp95, stage in rows:
        switch, p50, p95, mean = float(switch), float(p50), float(p95), float(mean)
        # the arrangement shows first at start: its switch here is a warm one
        bad = [w for w, miss in (("p95", p95 > GOAL_P95), ("switch", switch > GOAL_SWITCH)) if miss]
        ok = ok and not bad
        print("  %-10s %10.1f %8.1f %8.1f %8.1f %12.1f %12.1f %8.1f  %s" % (view, switch, p50, p95, mean, float(rp50), float(rp95),
                                                                        float(stage), "met" if not bad else "NOT met: " + ", ".join(bad)))
    print("  window %s" % rows[0][6])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
