"""Audio measurement for the mastering and analysis tools.

Loudness follows ITU-R BS.1770-4 and EBU R128 / Tech 3341-3342: K-weighting
(the shelf and high-pass pair designed for the file's own rate), 400 ms
blocks with 75 % overlap gated at -70 LUFS and then 10 LU under the ungated
mean (integrated loudness), 3 s short-term windows, and the loudness range
from the 10th to the 95th percentile of short-term values gated at -70 LUFS
and 20 LU under their mean. True peak is the peak of the signal oversampled
with a polyphase FIR to at least 176.4 kHz (four times at 44.1 and 48 kHz).

WAV files are read without third-party readers: 8/16/24/32-bit PCM and
32/64-bit float, any channel count (mono is read as one channel).
"""

import math
import os
import stat
import struct

import numpy as np
from scipy import signal

ABS_GATE = -70.0
LOUDNESS_OFFSET = -0.691


class WavError(ValueError):
    pass


def read_wav(path, max_bytes=4 << 30):
    """(samples as float64 array of shape (frames, channels), rate). Only the
    data actually in the file is read, whatever the header claims; a FIFO,
    device or folder is refused without blocking on it."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        raise WavError("cannot read %s: %s" % (os.path.basename(path), e.strerror or e)) from None
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise WavError("not a regular file: %s" % os.path.basename(path))
    with os.fdopen(fd, "rb") as f:
        head = f.read(12)
        if len(head) < 12 or head[:4] not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
            raise WavError("not a WAV file")
        fmt = None
        data = None
        while True:
            ch = f.read(8)
            if len(ch) < 8:
                break
            cid, size = ch[:4], struct.unpack("<I", ch[4:8])[0]
            if cid == b"fmt ":
                fmt = f.read(size)
            elif cid == b"data":
                if size == 0xFFFFFFFF or size > max_bytes:
                    size = max_bytes
                data = f.read(size)
                break
            else:
                f.seek(size + (size & 1), 1)
            if size & 1 and cid == b"fmt ":
                f.seek(1, 1)
    if fmt is None or data is None or len(fmt) < 16:
        raise WavError("WAV file without format or data")
    tag, channels, rate = struct.unpack("<HHI", fmt[:8])
    bits = struct.unpack("<H", fmt[14:16])[0]
    if tag == 0xFFFE and len(fmt) >= 26:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if channels < 1 or rate < 1:
        raise WavError("WAV file with no channels or rate")
    width = bits // 8
    frame = width * channels
    if frame == 0:
        raise WavError("WAV sample width of 0")
    n = len(data) // frame
    raw = np.frombuffer(data[: n * frame], dtype=np.uint8)
    if tag == 3 and bits in (32, 64):
        x = raw.view("<f4" if bits == 32 else "<f8").astype(np.float64)
    elif tag == 1 and bits == 8:
        x = (raw.astype(np.float64) - 128.0) / 128.0
    elif tag == 1 and bits == 16:
        x = raw.view("<i2").astype(np.float64) / 32768.0
    elif tag == 1 and bits == 24:
        b = raw.reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        v = np.where(v >= 1 << 23, v - (1 << 24), v)
        x = v.astype(np.float64) / float(1 << 23)
    elif tag == 1 and bits == 32:
        x = raw.view("<i4").astype(np.float64) / float(1 << 31)
    else:
        raise WavError("unsupported WAV encoding (format %d, %d bits)" % (tag, bits))
    return x.reshape(n, channels), rate


def write_wav(path, samples, rate, bits=24):
    """Writes float samples (frames, channels) as PCM (16 or 24 bits)."""
    x = np.asarray(samples, dtype=np.float64)
    if x.ndim == 1:
        x = x[:, None]
    channels = x.shape[1]
    full = float((1 << (bits - 1)) - 1)
    v = np.clip(np.round(x * full), -full - 1, full).astype(np.int32)
    if bits == 16:
        payload = v.astype("<i2").tobytes()
    elif bits == 24:
        u = v.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3]
        payload = u.tobytes()
    else:
        raise ValueError("bits must be 16 or 24")
    width = bits // 8
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * width,
                                      channels * width, bits))
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def _k_weighting(rate):
    """(b, a) pairs of the two K-weighting stages at the given rate."""
    # Stage 1: the head's high shelf.
    g, f0, q = 3.999843853973347, 1681.974450955533, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10.0 ** (g / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    b1 = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    a1 = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    # Stage 2: the RLB high pass.
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    b2 = [1.0, -2.0, 1.0]
    a2 = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    return (b1, a1), (b2, a2)


def channel_weights(channels):
    # L, R, C weigh 1; the surround pair (channels 4 and 5 of 5.1) 1.41; LFE 0.
    w = np.ones(channels)
    if channels >= 6:
        w[3] = 0.0
        w[4:6] = 1.41
    return w


def _block_powers(weighted, rate, block_s, hop_s):
    """Channel-weighted mean square of each block (array), or empty."""
    n = weighted.shape[0]
    size = int(round(block_s * rate))
    hop = max(1, int(round(hop_s * rate)))
    if n < size or size < 1:
        return np.zeros(0)
    w = channel_weights(weighted.shape[1])
    sq = np.concatenate([np.zeros((1, weighted.shape[1])), np.cumsum(weighted * weighted, axis=0)])
    starts = np.arange(0, n - size + 1, hop)
    ms = (sq[starts + size] - sq[starts]) / size
    return ms @ w


def _lufs(power):
    with np.errstate(divide="ignore"):
        return LOUDNESS_OFFSET + 10.0 * np.log10(np.maximum(power, 1e-30))


def k_weight(x, rate):
    (b1, a1), (b2, a2) = _k_weighting(rate)
    y = signal.lfilter(b1, a1, x, axis=0)
    return signal.lfilter(b2, a2, y, axis=0)


def integrated_loudness(x, rate, weighted=None):
    """Integrated loudness in LUFS; -inf for silence or audio under 0.4 s."""
    y = k_weight(x, rate) if weighted is None else weighted
    p = _block_powers(y, rate, 0.4, 0.1)
    if p.size == 0:
        return float("-inf")
    l = _lufs(p)
    p = p[l > ABS_GATE]
    if p.size == 0:
        return float("-inf")
    rel = _lufs(np.mean(p)) - 10.0
    p = p[_lufs(p) > rel]
    if p.size == 0:
        return float("-inf")
    return float(_lufs(np.mean(p)))


def short_term(x, rate, weighted=None, hop_s=0.1):
    """Short-term loudness values (3 s windows), LUFS."""
    y = k_weight(x, rate) if weighted is None else weighted
    return _lufs(_block_powers(y, rate, 3.0, hop_s))


def loudness_range(st):
    """EBU Tech 3342 loudness range of short-term values, LU (0 when too few)."""
    st = np.asarray(st)
    st = st[st > ABS_GATE]
    if st.size < 2:
        return 0.0
    rel = _lufs(np.mean(10.0 ** ((st - LOUDNESS_OFFSET) / 10.0))) - 20.0
    st = st[st > rel]
    if st.size < 2:
        return 0.0
    return float(np.percentile(st, 95) - np.percentile(st, 10))


def true_peak(x, rate, chunk=1 << 18):
    """True peak (linear) by oversampling to at least 176.4 kHz, a chunk at a
    time (each with 64 neighbouring samples on both sides) to bound memory."""
    factor = 4 if rate < 96000 else (2 if rate < 192000 else 1)
    if rate < 44100:
        factor = 8
    n = x.shape[0]
    if n == 0:
        return 0.0
    peak = float(np.max(np.abs(x)))
    if factor == 1:
        return peak
    edge = 64
    for start in range(0, n, chunk):
        lo, hi = max(0, start - edge), min(n, start + chunk + edge)
        seg = x[lo:hi]
        if lo == 0:
            seg = np.concatenate([np.zeros((edge, x.shape[1])), seg])
        if hi == n:
            seg = np.concatenate([seg, np.zeros((edge, x.shape[1]))])
        y = signal.resample_poly(seg, factor, 1, axis=0)
        # Only the oversampled points of this chunk's own span count.
        a = (edge if lo == 0 else start - lo) * factor
        b = a + (min(n, start + chunk) - start) * factor
        peak = max(peak, float(np.max(np.abs(y[a:b]))))
    return peak


def db(v):
    return 20.0 * math.log10(v) if v > 0 else float("-inf")


BANDS = (("sub", 20.0, 60.0), ("low", 60.0, 250.0), ("lowmid", 250.0, 2000.0),
         ("highmid", 2000.0, 6000.0), ("high", 6000.0, 20000.0))


def band_shares(x, rate):
    """Share of each band in the mid signal's power, in dB relative to the total."""
    mid = x.mean(axis=1)
    if mid.size < 256:
        return {name: None for name, _, _ in BANDS}
    f, pxx = signal.welch(mid, fs=rate, nperseg=min(8192, mid.size))
    total = float(np.sum(pxx[(f >= 20.0) & (f < 20000.0)]))
    out = {}
    for name, lo, hi in BANDS:
        p = float(np.sum(pxx[(f >= lo) & (f < hi)]))
        out[name] = round(10.0 * math.log10(p / total), 2) if p > 0 and total > 0 else None
    return out


def measure(x, rate):
    """Every figure of the master check for a (frames, channels) signal."""
    if x.ndim == 1:
        x = x[:, None]
    y = k_weight(x, rate)
    st = short_term(x, rate, weighted=y)
    lufs = integrated_loudness(x, rate, weighted=y)
    tp = true_peak(x, rate)
    sp = float(np.max(np.abs(x))) if x.size else 0.0
    out = {
        "lufs": _num(lufs),
        "short_term_max": _num(float(np.max(st))) if st.size else None,
        "lra": round(loudness_range(st), 2),
        "true_peak": _num(db(tp)),
        "sample_peak": _num(db(sp)),
        "duration_s": round(x.shape[0] / float(rate), 3),
        "rate": rate,
        "bands": band_shares(x, rate),
    }
    if x.shape[1] >= 2:
        l, r = x[:, 0], x[:, 1]
        rl, rr = float(np.sqrt(np.mean(l * l))), float(np.sqrt(np.mean(r * r)))
        out["balance_db"] = round(db(rl) - db(rr), 2) if rl > 0 and rr > 0 else 0.0
        den = math.sqrt(float(np.sum(l * l)) * float(np.sum(r * r)))
        out["correlation"] = round(float(np.sum(l * r)) / den, 3) if den > 0 else 1.0
    else:
        out["balance_db"] = 0.0
        out["correlation"] = 1.0
    if out["lufs"] is not None and out["true_peak"] is not None:
        out["plr"] = round(out["true_peak"] - out["lufs"], 2)
    return out


def _num(v):
    return round(v, 2) if v is not None and math.isfinite(v) else None

