#!/usr/bin/env python3
"""The master check: renders a song, measures it and judges it against a
genre target.

  master_report.py [--genre G] [--wav FILE] [--] SONG

SONG is the song's name (its file is songs/SONG.json under the payload root,
VESKDAW_ROOT or the folder above this script's). With --wav the given WAV
file is measured instead of a render. Prints one JSON object:

  pass       every check passed
  score      0..1, the weighted share of passed checks
  target     the genre target, e.g. "techno -9 LUFS"
  fix_first  the name of the first failed check in order of urgency ("" when passing)
  metrics    lufs, short_term_max, lra, true_peak, sample_peak, plr,
             balance_db, correlation, bands, duration_s, rate
  checks     [{name, ok, got, want, hint}]

or {"error": text} (exit status 1). Loudness is BS.1770 integrated loudness
with gating, peaks are true peaks (oversampled).
"""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import paths, song as vsong, targets, tool  # noqa: E402

# name: weight in the score; the order of the list is the order of urgency.
WEIGHTS = {"silence": 1.0, "true peak": 0.25, "loudness": 0.3, "dynamics": 0.15, "balance": 0.08,
           "mono": 0.06, "low end": 0.06, "range": 0.1}
URGENCY = ["silence", "true peak", "loudness", "dynamics", "balance", "mono", "low end", "range"]
LOUDNESS_TOLERANCE = 1.0
MIN_PLR = 5.0
MAX_BALANCE = 1.5
LOW_SHARE = (-15.0, -0.5)


def low_share(bands):
    import math
    vals = [bands.get(k) for k in ("sub", "low")]
    p = sum(10.0 ** (v / 10.0) for v in vals if v is not None)
    return 10.0 * math.log10(p) if p > 0 else None


def judge(metrics, genre):
    """The verdict object of measured metrics against the genre's target."""
    name, target_lufs, max_lra = targets.genre_target(genre)
    target = "%s %g LUFS" % (name, target_lufs)
    checks = []

    def check(cname, ok, got, want, hint):
        checks.append({"name": cname, "ok": bool(ok), "got": got, "want": want, "hint": "" if ok else hint})

    lufs = metrics.get("lufs")
    if lufs is None:
        check("silence", False, "silent", "sound", "the render is silent: unmute a track or check the sources")
    else:
        diff = target_lufs - lufs
        check("loudness", abs(diff) <= LOUDNESS_TOLERANCE, lufs, "%g +-%g LUFS" % (target_lufs, LOUDNESS_TOLERANCE),
              "%s the master by about %.1f dB (limiter drive or master gain)" % ("raise" if diff > 0 else "lower",
                                                                                 abs(diff)))
        tp = metrics.get("true_peak")
        check("true peak", tp is not None and tp <= targets.CEILING_DBTP + 0.05, tp, "<= %g dBTP" % targets.CEILING_DBTP,
              "inter-sample peaks clip: end the master with a true-peak limiter at %g dBTP" % targets.CEILING_DBTP)
        plr = metrics.get("plr")
        check("dynamics", plr is not None and plr >= MIN_PLR, plr, ">= %g dB PLR" % MIN_PLR,
              "the master is squashed: ease the limiter drive or the bus compression")
        lra = metrics.get("lra", 0.0)
        check("range", lra <= max_lra, lra, "<= %g LU" % max_lra,
              "quiet and loud parts differ too much for the genre: tame the loud sections at the source")
        bal = metrics.get("balance_db", 0.0)
        check("balance", abs(bal) <= MAX_BALANCE, bal, "+-%g dB L/R" % MAX_BALANCE,
              "one side is %.1f dB louder: check pans and wide sources" % abs(bal))
        corr = metrics.get("correlation", 1.0)
        check("mono", corr >= 0.0, corr, ">= 0 correlation",
              "left and right cancel in mono: narrow the widest sources or check polarity")
        ls = low_share(metrics.get("bands") or {})
        check("low end", ls is not None and LOW_SHARE[0] <= ls <= LOW_SHARE[1], metrics.get("bands"),
              "%g..%g dB low" % LOW_SHARE,
              "the low end is %s: %s" % (("thin", "lift bass or kick below 250 Hz") if ls is None or ls < LOW_SHARE[0]
                                         else ("everything", "cut the lows of pads and keys below 150 Hz")))

    score = sum(WEIGHTS[c["name"]] for c in checks if c["ok"]) / sum(WEIGHTS[c["name"]] for c in checks)
    failed = [c["name"] for c in checks if not c["ok"]]
    fix_first = next((n for n in URGENCY if n in failed), "")
    return {"pass": not failed, "score": round(score, 3), "target": target, "fix_first": fix_first,
            "metrics": metrics, "checks": checks}


def measure_file(wav):
    from vesk import audio as A
    x, rate = A.read_wav(wav)
    return A.measure(x, rate)


def main(argv=None):
    ap = argparse.ArgumentParser(description="render, measure and judge a song's master")
    ap.add_argument("song")
    ap.add_argument("--genre", default="")
    ap.add_argument("--wav", default="")
    args = ap.parse_args(argv)
    work = None
    try:
        if args.wav:
            wav = args.wav
        else:
            path = paths.song_file(args.song)
            vsong.read_song(path)
            work = tool.temp_dir("veskdaw-master-")
            wav = os.path.join(work, "master.wav")
            tool.log("master check: rendering %s" % os.path.basename(path))
            tool.render(path, wav, timeout=900)
        metrics = measure_file(wav)
        tool.answer(judge(metrics, args.genre))
        return 0
    except (ValueError, tool.RenderError, OSError) as e:
        tool.answer({"error": str(e)})
        return 1
    except Exception as e:  # a measurement fault is still answered as JSON
        tool.answer({"error": "%s: %s" % (type(e).__name__, e)})
        return 1
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
