"""Peak, true peak, clipping and integrated loudness of a render: ffmpeg's ebur128
filter in one pass, else the payload's shared BS.1770 measure."""
import json
import math
import re
import shutil
import subprocess

from . import songdoc


def ffmpeg_lufs(path):
    """Integrated loudness by ffmpeg's ebur128 filter; None when ffmpeg is missing or fails."""
    ff = shutil.which("ffmpeg")
    if not ff:
        return None
    try:
        r = subprocess.run([ff, "-hide_banner", "-nostats", "-i", path, "-af", "ebur128", "-f", "null", "-"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    except (OSError, subprocess.SubprocessError):
        return None
    m = re.findall(rb"I:\s+(-?[0-9.]+|-inf) LUFS", r.stderr)
    if r.returncode != 0 or not m:
        return None
    return -70.0 if m[-1] == b"-inf" else max(-70.0, float(m[-1]))


def ffmpeg_measure(path, frames=False, hf=True, _stats=False):
    """One ffmpeg pass over a file: {"lufs" integrated, "peak" sample peak dBFS, "clipped" samples at
    full scale, "hf" share of the energy above 4 kHz in dB, "frames" [(t s, momentary LUFS)] when asked};
    None when ffmpeg is missing or fails."""
    ff = shutil.which("ffmpeg")
    if not ff:
        return None
    # astats (full-scale samples, the levels for the tone share) only when a tone is asked or the
    # peak reaches full scale: the loudness pass alone is about half the time
    graph = (("[0:a]asplit=2[a][b];[a]" if hf else "[0:a]") + "ebur128=peak=sample+true" + (":framelog=verbose" if frames else "")
             + (",astats=measure_overall=Peak_count+Peak_level+RMS_level:measure_perchannel=none" if hf or _stats else "") + "[o]"
             + (";[b]highpass=f=4000:p=2,highpass=f=4000:p=2,astats=measure_overall=RMS_level:measure_perchannel=none,"
                "anullsink" if hf else ""))
    try:
        r = subprocess.run([ff, "-hide_banner", "-nostats", "-v", "verbose" if frames else "info", "-i", path,
                            "-filter_complex", graph, "-map", "[o]", "-f", "null", "-"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
    except (OSError, subprocess.SubprocessError):
        return None
    err = r.stderr.decode("utf-8", "replace")
    m = re.findall(r"^\s+I:\s+(-?[0-9.]+|-inf) LUFS", err, re.M)
    pk = re.findall(r"^\s+Peak:\s+(-?[0-9.]+|-inf) dBFS", err, re.M)
    if r.returncode != 0 or not m:
        return None
    stats = {}
    for idx, what, val in re.findall(r"Parsed_astats_(\d+) @ [^\]]*\] (RMS level dB|Peak count|Peak level dB): (-?[0-9.]+|-inf)", err):
        stats.setdefault(int(idx), {})[what] = -120.0 if val == "-inf" else float(val)
    order = sorted(stats)
    full = stats[order[0]] if order else {}
    high = stats[order[-1]] if len(order) > 1 else {}
    # the summary names the sample peak, then the true peak (4x oversampled)
    peak = -120.0 if len(pk) < 2 or pk[-2] == "-inf" else float(pk[-2])
    tp = -120.0 if not pk or pk[-1] == "-inf" else float(pk[-1])
    out = {"lufs": -70.0 if m[-1] == "-inf" else max(-70.0, float(m[-1])), "peak": round(peak, 2), "tp": round(tp, 2),
           "clipped": int(full.get("Peak count", 0)) if full.get("Peak level dB", -120.0) >= -0.001 else 0,
           "hf": round(high.get("RMS level dB", -120.0) - full.get("RMS level dB", -120.0), 2) if hf else None}
    if not (hf or _stats):
        if peak >= -0.001:   # full scale of 16-bit files reads -0.0003 dB
            again = ffmpeg_measure(path, hf=False, _stats=True)
            out["clipped"] = again["clipped"] if again else 0
        else:
            out["clipped"] = 0
    if frames:
        out["frames"] = [(float(t), -120.0 if v == "-inf" else float(v))
                         for t, v in re.findall(r"t: ([0-9.]+)\s+TARGET:-?\d+ LUFS\s+M:\s*(-?[0-9.]+|-inf)", err)]
    return out


def window_loudness(frames, t0, t1):
    """Loudness of a stretch of a file from its momentary frames (400 ms each, every 100 ms):
    the energy mean of the frames inside, gated at -70 LUFS like the integrated measure."""
    vals = [v for t, v in frames if t0 + 0.4 <= t <= t1 and v > -70.0]
    if not vals:
        return -70.0
    return round(10 * math.log10(sum(10 ** (v / 10.0) for v in vals) / len(vals)), 2)


def measure(path, use_ffmpeg=True, hf=False):
    """{"peak" dBFS, "tp" true peak dBTP, "clipped" samples at full scale, "lufs" integrated, "hf"
    share above 4 kHz in dB when asked} of a WAV file: one ffmpeg pass, else the payload's own
    BS.1770 measure (python/vesk)."""
    if use_ffmpeg:
        r = ffmpeg_measure(path, hf=hf)
        if r is not None:
            return {"peak": r["peak"], "tp": max(r["tp"], r["peak"]), "clipped": r["clipped"], "lufs": round(r["lufs"], 1),
                    "hf": r["hf"]}
    from vesk import audio
    x, rate = audio.read_wav(path)
    peak = float(abs(x).max()) if x.size else 0.0
    clipped = int((abs(x) >= 0.9999).sum()) if peak >= 0.9999 else 0
    lufs = audio.integrated_loudness(x, rate)
    return {"peak": round(audio.db(peak), 2) if peak > 0 else -120.0,
            "tp": round(audio.db(audio.true_peak(x, rate)), 2) if peak > 0 else -120.0,
            "clipped": clipped, "lufs": round(max(-70.0, lufs), 1)}


def solo_probe(song, names, bars=2):
    """A song in which each named track plays its busiest `bars` bars alone, one slot after
    another with a bar of rest between; returns it and the (start, end) beats of each slot."""
    probe = json.loads(json.dumps(song))
    for k in ("tempoMap", "automation", "meterMap"):
        probe.pop(k, None)
    probe["master"] = []
    probe["masterGainDb"] = 0
    span = 4.0 * bars
    keep, slots = [], []
    for k, n in enumerate(names):
        t = next((x for x in probe.get("tracks", []) if isinstance(x, dict) and x.get("name") == n), None)
        if t is None:
            continue
        notes = songdoc.notes_of(t)
        counts = {}
        for x in notes:
            try:
                w = int(float(x.get("start", 0)) // span)
            except (TypeError, ValueError):
                continue
            counts[w] = counts.get(w, 0) + 1
        w = max(sorted(counts), key=lambda i: counts[i]) if counts else 0
        w0 = w * span
        slot = k * (span + 4.0)
        moved = []
        for x in notes:
            st = float(x.get("start", 0))
            if w0 - 1e-9 <= st < w0 + span - 1e-9:
                y = dict(x)
                y["start"] = round(st - w0 + slot, 6)
                y["len"] = min(float(x.get("len", 0.25)), w0 + span - st)
                moved.append(y)
        t["notes"] = moved
        t.pop("muted", None)
        t.pop("solo", None)
        t.pop("audioClips", None)
        keep.append(t)
        slots.append((slot, slot + span))
    probe["tracks"] = keep
    probe["lengthBars"] = max(1, int(len(keep) * (bars + 1)))
    return probe, slots
