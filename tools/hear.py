#!/usr/bin/env python3
"""What a WAV file sounds like, for the listening strip.

    hear.py FILE.wav --json [--bpm TEMPO]

Prints one JSON object on standard output:

  "grid":   ROWS arrays of COLUMNS integers 0..9: the level of each of ROWS
            frequency bands (row 0 the lowest, 40 Hz .. 16 kHz on a log
            scale) in each of COLUMNS equal slices of the file; 0 is 60 dB or
            more under the loudest cell, 9 the loudest;
  "onsets": COLUMNS integers 0..9: the rise of the spectrum into each slice
            (positive spectral flux), 9 for the strongest rise;
  "dur_s":  the file's length in seconds;
  "bpm":    the tempo given with --bpm, else one estimated from the onsets
            (60..180, 0 when the file is too short or has no pulse).

A file that cannot be read prints {"error": text} and exits with status 1.
"""

import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

ROWS = 12
RANGE_DB = 60.0


def columns_for(dur_s):
    return int(min(480, max(24, round(dur_s * 4))))


def analyse(x, rate, bpm):
    import numpy as np
    mono = x.mean(axis=1) if x.ndim == 2 else x
    frames = len(mono)
    dur = frames / float(rate)
    cols = columns_for(dur)
    n_fft, hop = 2048, 512
    edges = np.geomspace(40.0, min(16000.0, rate / 2.0 - 1.0), ROWS + 1)
    freqs = np.fft.rfftfreq(n_fft, 1.0 / rate)
    band_of = np.searchsorted(edges, freqs) - 1
    padded = np.pad(mono, (n_fft // 2, n_fft))
    count = max(1, frames // hop + 1)
    window = np.hanning(n_fft)
    bands = np.zeros((ROWS, count))
    flux = np.zeros(count)
    prev = None
    chunk = 2048
    for c0 in range(0, count, chunk):
        idx = np.arange(c0, min(count, c0 + chunk))[:, None] * hop + np.arange(n_fft)[None, :]
        mag = np.abs(np.fft.rfft(padded[idx] * window, axis=1))
        p = mag * mag
        for r in range(ROWS):
            sel = band_of == r
            if sel.any():
                bands[r, c0:c0 + len(mag)] = p[:, sel].mean(axis=1)
        first = np.vstack([prev[None, :], mag]) if prev is not None else np.vstack([mag[:1], mag])
        d = np.diff(first, axis=0)
        flux[c0:c0 + len(mag)] = np.where(d > 0, d, 0).sum(axis=1)
        prev = mag[-1]
    col_of = np.minimum((np.arange(count) * hop / max(frames, 1) * cols).astype(int), cols - 1)
    power = np.zeros((ROWS, cols))
    col_flux = np.zeros(cols)
    for c in range(cols):
        sel = col_of == c
        if sel.any():
            power[:, c] = bands[:, sel].mean(axis=1)
            col_flux[c] = flux[sel].max()
    top = power.max()
    grid = [[0] * cols for _ in range(ROWS)]
    if top > 0:
        db = 10.0 * np.log10(np.maximum(power, top * 1e-12) / top)
        grid = np.clip(np.floor((db + RANGE_DB) / RANGE_DB * 9.0 + 0.5), 0, 9).astype(int).tolist()
    peak = col_flux.max() if cols else 0.0
    onsets = [int(min(9, np.floor(9.0 * f / peak + 0.5))) if peak > 0 else 0 for f in col_flux]
    if bpm <= 0:
        bpm = estimate_bpm(flux, hop / float(rate))
    return {"grid": grid, "onsets": onsets, "dur_s": round(dur, 3), "bpm": round(bpm, 2)}


def estimate_bpm(flux, step_s):
    """The beat period (60..180 bpm) with the strongest autocorrelation of
    the onset curve; 0 without a pulse."""
    import numpy as np
    f = np.asarray(flux, dtype=np.float64)
    if step_s <= 0 or len(f) < 64:
        return 0.0
    f = f - f.mean()
    energy = float(np.dot(f, f))
    if energy <= 0:
        return 0.0
    best, best_bpm = 0.0, 0.0
    for tenth in range(600, 1801):
        bpm = tenth / 10.0
        lag = 60.0 / bpm / step_s
        k = int(lag)
        frac = lag - k
        if k < 1 or k + 1 >= len(f):
            continue
        score = (1 - frac) * float(np.dot(f[:-k], f[k:])) + frac * float(np.dot(f[:-(k + 1)], f[k + 1:]))
        if score > best:
            best, best_bpm = score, bpm
    return best_bpm if best > 0.1 * energy else 0.0


def main(argv):
    ap = argparse.ArgumentParser(description="heat map of a WAV file")
    ap.add_argument("wav")
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--bpm", type=float, default=0.0)
    a = ap.parse_args(argv)
    from vesk import audio as A
    try:
        x, rate = A.read_wav(a.wav)
    except (OSError, A.WavError) as e:
        print(json.dumps({"error": str(e)}))
        return 1
    bpm = a.bpm if a.bpm and math.isfinite(a.bpm) and a.bpm > 0 else 0.0
    print(json.dumps(analyse(x, rate, bpm), separators=(",", ":")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
