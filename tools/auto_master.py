#!/usr/bin/env python3
"""Auto-master: brings a song's master to its genre's loudness target.

  auto_master.py [--genre G] [--passes N] [--] COPY.json

COPY.json is a working copy of the song that this tool may rewrite; each
pass renders it to COPY.wav (beside it), measures the render and adjusts the
master chain, at most N (8) passes. The chain it builds ends in a gain stage
(fx_trim, +-24 dB; the limiter's drive adds up to +-12 dB more), the master
limiter (ceiling -1 dBFS) and a true-peak limiter
(ceiling -1 dBTP); effects already on the master stay in front of them, and
the song's master gain is folded into the gain stage (set to 0 dB), so that
the limiters always see the final level. Prints one JSON object:

  master        the new master chain (song file format)
  masterGainDb  0
  report        the master check's verdict of the last render
  pass          the verdict passed
  iterations    passes made
  before, after {"lufs", "true_peak"} of the first and the last render
  target        the genre target
  moves         one text per change made

or {"error": text} (exit status 1).
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

import master_report as R  # noqa: E402
from vesk import audio as A  # noqa: E402
from vesk import song as vsong, targets, tool  # noqa: E402
from vesk.numbers import finite as num  # noqa: E402

TRIM_RANGE = 24.0      # the gain stage's own range, dB
DRIVE_RANGE = 12.0     # the limiter's drive takes what is beyond it
MAX_GAIN = TRIM_RANGE + DRIVE_RANGE
LOUDNESS_GOAL = 0.3     # a pass closer than this to the target ends the run
CEILING = targets.CEILING_DBTP


def is_limiter(fx):
    return isinstance(fx, dict) and (fx.get("type") == "limiter" or fx.get("id") == "master_limiter")


def is_truepeak(fx):
    return isinstance(fx, dict) and fx.get("id") == "fx_truepeak"


def is_trim(fx):
    return isinstance(fx, dict) and fx.get("id") == "fx_trim"


def split_chain(master):
    """(effects kept in front, the gain of the gain stage and the limiter's
    drive together, the limiter entry)."""
    chain = [fx for fx in (master if isinstance(master, list) else []) if isinstance(fx, dict)]
    gain, limiter = 0.0, None
    kept = []
    for i, fx in enumerate(chain):
        nxt = chain[i + 1] if i + 1 < len(chain) else None
        if is_limiter(fx):
            limiter = fx
            gain += num((fx.get("params") or {}).get("drive"), 0.0)
        elif is_truepeak(fx):
            pass
        elif is_trim(fx) and nxt is not None and is_limiter(nxt):
            gain += num((fx.get("params") or {}).get("level"), 0.0)
        else:
            kept.append(fx)
    return kept, gain, limiter


def build_chain(kept, gain, limiter, tp_ceiling):
    """The chain with the gain split between the gain stage and the drive."""
    trim = max(-TRIM_RANGE, min(TRIM_RANGE, gain))
    drive = max(-DRIVE_RANGE, min(DRIVE_RANGE, gain - trim))
    lim = dict(limiter) if limiter else {"type": "limiter", "id": "master_limiter"}
    params = dict(lim.get("params") or {})
    params["ceiling"] = CEILING
    params["drive"] = round(drive, 2)
    lim["params"] = params
    lim.pop("bypass", None)
    return kept + [{"type": "faustfx", "id": "fx_trim", "params": {"level": round(trim, 2)}},
                   lim,
                   {"type": "faustfx", "id": "fx_truepeak", "params": {"ceiling": round(tp_ceiling, 2)}}]


def loud(m):
    return {"lufs": m.get("lufs"), "true_peak": m.get("true_peak")}


def main(argv=None):
    ap = argparse.ArgumentParser(description="converge the master chain on the genre's loudness target")
    ap.add_argument("copy")
    ap.add_argument("--genre", default="")
    ap.add_argument("--passes", type=int, default=8)
    args = ap.parse_args(argv)
    copy = os.path.abspath(args.copy)
    wav = os.path.splitext(copy)[0] + ".wav"
    try:
        song = vsong.read_song(copy)
        name, target, _ = targets.genre_target(args.genre)
        kept, gain, limiter = split_chain(song.get("master"))
        moves = []
        old_gain = num(song.get("masterGainDb"), 0.0)
        if abs(old_gain) > 1e-9:
            gain += old_gain
            moves.append("master gain %+.1f dB folded into the gain stage before the limiter" % old_gain)
        if limiter is None:
            moves.append("master limiter added (ceiling %g dBFS)" % CEILING)
        tp_ceiling = CEILING
        song["masterGainDb"] = 0.0
        before = after = None
        metrics = None
        last = None   # (gain, loudness) of the pass before
        passes = 0
        args.passes = max(1, min(args.passes, 16))
        for passes in range(1, args.passes + 1):
            song["master"] = build_chain(kept, gain, limiter, tp_ceiling)
            vsong.write_song(copy, song)
            tool.render(copy, wav, timeout=900)
            x, rate = A.read_wav(wav)
            metrics = A.measure(x, rate)
            before = before or loud(metrics)
            after = loud(metrics)
            lufs, tp = metrics.get("lufs"), metrics.get("true_peak")
            tool.log("auto-master pass %d: %s LUFS, %s dBTP, gain %+.2f dB" % (passes, lufs, tp, gain))
            if lufs is None:
                raise ValueError("the render is silent: nothing to master")
            err = target - lufs
            peak_ok = tp is not None and tp <= CEILING + 0.05
            if (abs(err) <= LOUDNESS_GOAL and peak_ok) or passes >= args.passes:
                break
            if not peak_ok and tp_ceiling > CEILING - 2.0:
                step = min(tp - CEILING + 0.1, 1.0)
                tp_ceiling = max(CEILING - 2.0, tp_ceiling - step)
                moves.append("true-peak ceiling lowered to %.1f dBTP (pass %d peaked at %.2f)" % (tp_ceiling, passes, tp))
            # Loudness follows the gain one to one until the limiter bites;
            # after two passes the measured slope decides the step (secant).
            slope = 1.0
            if last is not None and abs(gain - last[0]) > 0.05:
                slope = max(0.15, min(1.5, (lufs - last[1]) / (gain - last[0])))
            last = (gain, lufs)
            new_gain = max(-MAX_GAIN, min(MAX_GAIN, gain + err / slope))
            if abs(new_gain - gain) < 0.05 and peak_ok:
                moves.append("gain stage at its limit (%+.1f dB): the sources must change to go further" % gain)
                break
            if abs(new_gain - gain) >= 0.05:
                moves.append("gain stage %+.1f dB -> %+.1f dB (pass %d read %.1f LUFS)" % (gain, new_gain, passes, lufs))
            gain = new_gain
        report = R.judge(metrics, args.genre)
        tool.answer({"master": song["master"], "masterGainDb": 0.0, "report": report, "pass": report["pass"],
                  "iterations": passes, "before": before, "after": after, "target": report["target"],
                  "moves": moves})
        return 0
    except (ValueError, tool.RenderError, OSError, A.WavError) as e:
        tool.answer({"error": str(e)})
        return 1
    except Exception as e:
        tool.answer({"error": "%s: %s" % (type(e).__name__, e)})
        return 1


if __name__ == "__main__":
    sys.exit(main())
