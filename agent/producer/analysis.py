"""Peak, clipping and integrated loudness (ITU-R BS.1770-4 with its two gates,
the measure ffmpeg's ebur128 filter reports) of a PCM WAV file."""
import array
import math
import re
import shutil
import struct
import subprocess
import sys


def read_wav(path):
    """(rate, channels as lists of ints, full scale) of a PCM or float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    if fmt is None or pcm is None:
        raise ValueError("WAV file without format or data")
    tag, channels, rate = struct.unpack("<HHI", fmt[:8])
    bits = struct.unpack("<H", fmt[14:16])[0]
    if tag == 0xFFFE and len(fmt) >= 26:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag == 3 and bits == 32:
        arr = array.array("f")
        arr.frombytes(pcm[:len(pcm) // 4 * 4])
        full = 1.0
    elif tag == 1 and bits == 16:
        arr = array.array("h")
        arr.frombytes(pcm[:len(pcm) // 2 * 2])
        full = 32768.0
    elif tag == 1 and bits == 24:
        n = len(pcm) // 3
        wide = bytearray(n * 4)
        wide[1::4] = pcm[0:n * 3:3]
        wide[2::4] = pcm[1:n * 3:3]
        wide[3::4] = pcm[2:n * 3:3]
        arr = array.array("i")
        arr.frombytes(bytes(wide))
        full = 2147483648.0
    elif tag == 1 and bits == 32:
        arr = array.array("i")
        arr.frombytes(pcm[:len(pcm) // 4 * 4])
        full = 2147483648.0
    else:
        raise ValueError(f"unsupported WAV encoding (format {tag}, {bits} bits)")
    if sys.byteorder != "little":
        arr.byteswap()
    chans = [arr[c::channels] for c in range(channels)]
    return rate, chans, full


def _kweight_coeffs(fs):
    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / fs)
    vh = 10 ** (g / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / fs)
    a0 = 1 + k / q + k * k
    hp = (2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return shelf, hp


def _hop_energies(x, fs, hop):
    """Sum of squares of the K-weighted signal per hop of samples."""
    (b0, b1, b2, a1, a2), (c1, c2) = _kweight_coeffs(fs)
    s1 = s2 = 0.0
    u1 = u2 = 0.0
    out = []
    n = len(x)
    for start in range(0, n - hop + 1, hop):
        acc = 0.0
        for v in x[start:start + hop]:
            y = b0 * v + s1
            s1 = b1 * v - a1 * y + s2
            s2 = b2 * v - a2 * y
            w = y - c1 * u1 - c2 * u2  # direct form II of (1 - 2z^-1 + z^-2) / (1 + c1 z^-1 + c2 z^-2)
            o = w - 2 * u1 + u2
            u2 = u1
            u1 = w
            acc += o * o
        out.append(acc)
    return out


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


def ffmpeg_measure(path, frames=False, hf=True):
    """One ffmpeg pass over a file: {"lufs" integrated, "peak" sample peak dBFS, "clipped" samples at
    full scale, "hf" share of the energy above 4 kHz in dB, "frames" [(t s, momentary LUFS)] when asked};
    None when ffmpeg is missing or fails."""
    ff = shutil.which("ffmpeg")
    if not ff:
        return None
    graph = (("[0:a]asplit=2[a][b];[a]" if hf else "[0:a]") + "ebur128=peak=sample+true" + (":framelog=verbose" if frames else "")
             + ",astats=measure_overall=Peak_count+Peak_level+RMS_level:measure_perchannel=none[o]"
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
           "clipped": int(full.get("Peak count", 0)) if full.get("Peak level dB", -120.0) >= -0.0001 else 0,
           "hf": round(high.get("RMS level dB", -120.0) - full.get("RMS level dB", -120.0), 2) if hf else None}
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
    """{"peak" dBFS, "clipped" samples at full scale, "lufs" integrated, "hf" share above 4 kHz in dB
    when asked} of a WAV file."""
    if use_ffmpeg:
        r = ffmpeg_measure(path, hf=hf)
        if r is not None:
            return {"peak": r["peak"], "tp": max(r["tp"], r["peak"]), "clipped": r["clipped"], "lufs": round(r["lufs"], 1),
                    "hf": r["hf"]}
    rate, chans, full = read_wav(path)
    peak_raw = 0
    for ch in chans:
        if len(ch):
            peak_raw = max(peak_raw, max(ch), -min(ch))
    peak = peak_raw / full
    clipped = 0
    if peak >= 0.9999:
        thr = 0.9999 * full
        for ch in chans:
            clipped += sum(1 for v in ch if v >= thr or v <= -thr)
    peak_db = 20 * math.log10(peak) if peak > 0 else -120.0
    lufs = ffmpeg_lufs(path) if use_ffmpeg else None
    # without ffmpeg the sample peak stands in for the true peak, with a margin for what lies between samples
    if lufs is not None:
        return {"peak": round(peak_db, 2), "tp": round(peak_db + 0.5, 2), "clipped": clipped, "lufs": round(lufs, 1)}
    return {"peak": round(peak_db, 2), "tp": round(peak_db + 0.5, 2), "clipped": clipped,
            "lufs": round(integrated(chans, rate, full), 1)}


def integrated(chans, rate, full):
    """BS.1770-4 integrated loudness of up to two channels."""
    hop = int(rate * 0.1)
    energies = None
    for ch in chans[:2]:
        e = _hop_energies(ch, rate, hop)
        energies = e if energies is None else [a + b for a, b in zip(energies, e)]
    lufs = -70.0
    if energies and len(energies) >= 4:
        scale = 1.0 / (full * full)
        blocks = []
        for i in range(len(energies) - 3):
            z = sum(energies[i:i + 4]) * scale / (4 * hop)
            blocks.append(z)
        loud = [z for z in blocks if z > 0 and -0.691 + 10 * math.log10(z) > -70.0]
        if loud:
            rel = -0.691 + 10 * math.log10(sum(loud) / len(loud)) - 10.0
            gated = [z for z in loud if -0.691 + 10 * math.log10(z) > rel]
            if gated:
                lufs = -0.691 + 10 * math.log10(sum(gated) / len(gated))
    return lufs
