#!/usr/bin/env python3
"""The producer sidecar of VESK DAW.

Its presence marks the payload root. It serves the exchange folder
(VESKDAW_IPC, else agent/ipc of the payload root): it claims each request.json,
answers with events (events.jsonl), receipts (receipts.jsonl) and take files
(songs/_prop_<song>.json and .wav), and touches "alive" while it runs.

  sidecar.py [--mock] [--once] [--root DIR]

--mock   no render and no pacing: takes land at once (for quick loops and tests)
--once   serve the requests waiting now, then exit
"""
import argparse
import json
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from producer.protocol import Exchange  # noqa: E402
from producer.runner import Producer  # noqa: E402
from producer.songdoc import sweep_temporaries  # noqa: E402
from vesk.paths import payload_root  # noqa: E402 (on sys.path through the producer package)


def main(argv=None):
    ap = argparse.ArgumentParser(description="VESK DAW stand-in producer")
    ap.add_argument("--mock", action="store_true")
    ap.add_argument("--once", action="store_true")
    ap.add_argument("--root")
    args = ap.parse_args(argv)

    root = payload_root(args.root)
    ipc = os.environ.get("VESKDAW_IPC") or None
    x = Exchange(root, ipc)
    if not x.acquire():
        sys.stderr.write("[sidecar] another producer already serves this payload\n")
        return 0
    mock = args.mock or os.environ.get("VESKDAW_MOCK") == "1"
    pace = os.environ.get("VESKDAW_PRODUCER_PACE")
    producer = Producer(x, mock=mock, pace=float(pace) if pace else None)

    def on_term(signum, frame):
        x.stop()
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)

    # what a producer killed mid-write left behind is of no use
    for folder in {x.songs, x.ipc, x.root_ipc}:
        sweep_temporaries(folder)
    x.start_heartbeat()
    sys.stderr.write(f"[sidecar] serving {x.ipc} (pid {os.getpid()}{', mock' if mock else ''})\n")
    # a run cut short by a crash leaves its claimed request behind: end that run
    # for the program (which waits for "done") and ask the user to ask again
    if os.path.exists(x.path("request.json.working")):
        song = ""
        try:
            with open(x.path("request.json.working"), "rb") as f:
                song = str(json.loads(f.read().decode("utf-8", "replace")).get("song", "") or "")
        except (OSError, ValueError, AttributeError):
            pass
        x.event("error", song, text="the producer restarted in the middle of this ask - please ask again")
        x.event("done", song, stats={"duration_s": 0.0, "actions": 0})
        x.finish()
    code = 0
    # the window touches ui_alive about once a second; a window ended without
    # a word (killed, crashed) leaves it to go stale, and its producer leaves too
    stale_s = float(os.environ.get("VESKDAW_UI_STALE_S") or 20.0)
    next_look = 0.0
    try:
        while not x.stopping():
            if time.monotonic() >= next_look:
                next_look = time.monotonic() + 1.0
                if x.window_gone(stale_s):
                    sys.stderr.write("[sidecar] the window is gone (ui_alive went stale) - leaving\n")
                    break
            req = x.claim()
            if req is None:
                if args.once:
                    break
                time.sleep(0.1)
                continue
            producer.handle(req)
    except Exception:
        x.crash(traceback.format_exc())
        code = 1
    finally:
        x.release()
    return code


if __name__ == "__main__":
    sys.exit(main())
