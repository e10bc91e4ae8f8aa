"""Audio into notes for MAKE: onsets from the level, one pitch per note from an
autocorrelation of a short window after its onset. Monophonic and plain; what
it hears it writes as notes on the song's beat grid."""
import math
import os

RATE = 8000           # the analysis rate (the file is decimated to it)
HOP = 256             # level frames
MAX_SECONDS = 90.0
MAX_NOTES = 256


def _mono(path):
    from vesk.audio import read_wav
    x, rate = read_wav(path)
    step = max(1, int(round(rate / RATE)))
    n = min(x.shape[0], int(MAX_SECONDS * rate))
    mono = x[:n:step].mean(axis=1) if x.size else x[:0, 0] if x.ndim == 2 else x[:0]
    return rate / step, [float(v) for v in mono]


def _pitch(x, rate):
    """A MIDI pitch from the strongest autocorrelation lag between 60 Hz and 1 kHz; None when unvoiced."""
    lo, hi = int(rate / 1000.0), int(rate / 60.0)
    if len(x) < hi * 2:
        return None
    energy = sum(v * v for v in x)
    if energy <= 1e-9:
        return None
    n = len(x) - hi
    corr = {lag: sum(x[i] * x[i + lag] for i in range(0, n, 2)) for lag in range(max(lo, 2), hi + 1)}
    best = max(corr.values())
    if best < 0.3 * energy / 2:
        return None
    # the shortest lag that nearly matches the best: a period's multiples match too (octave errors)
    peaks = [lag for lag in sorted(corr) if corr[lag] >= 0.9 * best
             and corr[lag] >= corr.get(lag - 1, 0.0) and corr[lag] >= corr.get(lag + 1, 0.0)]
    best_lag = peaks[0] if peaks else max(corr, key=corr.get)
    hz = rate / best_lag
    return int(round(69 + 12 * math.log2(hz / 440.0)))


def notes_from_audio(path, bpm, start_beat=0.0):
    """Notes {start, length, pitch, velocity} in beats from a WAV file placed at start_beat."""
    rate, x = _mono(path)
    if not x:
        return []
    frames = [math.sqrt(sum(v * v for v in x[i:i + HOP]) / HOP) for i in range(0, len(x) - HOP, HOP)]
    if not frames:
        return []
    peak = max(frames)
    if peak <= 1e-5:
        return []
    floor = peak * 0.08
    beats_per_sec = bpm / 60.0
    out, i = [], 0
    while i < len(frames) and len(out) < MAX_NOTES:
        # an onset: the level rises past the floor and by half over the frame before
        before = frames[i - 1] if i > 0 else 0.0
        if frames[i] > floor and frames[i] > before * 1.5:
            j = i + 1
            while j < len(frames) and frames[j] > floor * 0.7 and not (frames[j] > frames[j - 1] * 1.8 and j - i > 2):
                j += 1
            a = (i + 2) * HOP
            pitch = _pitch(x[a:a + 1024], rate)
            if pitch is not None and 24 <= pitch <= 108:
                t0, t1 = i * HOP / rate, j * HOP / rate
                out.append({"start": round(start_beat + t0 * beats_per_sec, 4),
                            "length": round(max(0.125, (t1 - t0) * beats_per_sec), 4),
                            "pitch": pitch,
                            "velocity": round(min(1.0, 0.35 + 0.65 * max(frames[i:j]) / peak), 3)})
            i = j
        else:
            i += 1
    return out


def clip_file(root, song_path, text):
    """The clip's file inside the payload root; None for anything outside it."""
    if not text:
        return None
    path = text if os.path.isabs(text) else os.path.join(root, text)
    real, base = os.path.realpath(path), os.path.realpath(root)
    if not (real == base or real.startswith(base + os.sep)) or not os.path.isfile(real):
        return None
    return real
