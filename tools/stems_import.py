#!/usr/bin/env python3
"""Any song audio as an editable stems session.

    stems_import.py [--instruments ear] -- FILE SONGNAME

Writes <root>/songs/SONGNAME.json and its stems in <root>/songs/media/
(<root>: $VESKDAW_ROOT, else the folder above this tools folder).

This is a sketch, and says so: there is no neural separator here. The
"stems" are a band split (low: below 180 Hz, mid: 180 Hz-4 kHz, high: above
4 kHz) with Butterworth filters, each an audio lane; the note lanes are
sketches: onsets and a monophonic pitch track (aubio yin) for the low and
mid bands, kick and hat hits from the onsets of the low and high bands. The
tempo comes from aubio's beat tracker. Chords are not detected.
Progress: the log words "separating" (with "NN%|" bars), "transcribing
<stem>", "drum sketch", "structure", and the exchange folder's
import_progress.json.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))

from vesk import connect as song_io  # noqa: E402
from vesk import paths, proc  # noqa: E402
from vesk.connect import ConnectError  # noqa: E402

RATE = 44100
HOP = 512
MAX_SECONDS = 15 * 60


class Progress:
    def __init__(self, root):
        folder = paths.exchange_folder(root)
        self.path = os.path.join(folder, "import_progress.json") if os.path.isdir(folder) else None

    def __call__(self, stage, pct, detail="", line=None):
        print(line if line is not None else f"{stage} {detail}".strip(), flush=True)
        if self.path:
            data = json.dumps({"ts": time.time(), "stage": stage, "pct": round(pct, 3), "detail": detail})
            song_io.write_atomic(self.path, data.encode("utf-8"))


def load_audio(path):
    import numpy as np
    import soundfile as sf
    song_io.check_size(path)
    try:
        data, rate = sf.read(path, dtype="float32", always_2d=True)
    except Exception:
        # formats libsndfile cannot read (mp3, m4a): ffmpeg decodes to a wav
        with tempfile.TemporaryDirectory() as d:
            wav = os.path.join(d, "in.wav")
            r = proc.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-nostats", "-y", "-i", path,
                                "-t", str(MAX_SECONDS), "-ar", str(RATE), "-ac", "2", wav],
                               capture_output=True, text=True, timeout=300)
            if r.returncode != 0 or not os.path.exists(wav):
                raise ConnectError("cannot decode the audio: " + (r.stderr.strip().splitlines() or ["ffmpeg failed"])[-1])
            data, rate = sf.read(wav, dtype="float32", always_2d=True)
    if len(data) == 0:
        raise ConnectError("the audio is empty")
    data = data[: int(MAX_SECONDS * rate)]
    if rate != RATE:
        from scipy.signal import resample_poly
        from math import gcd
        g = gcd(int(rate), RATE)
        data = resample_poly(data, RATE // g, int(rate) // g, axis=0).astype(np.float32)
    return data


def band_split(stereo, progress):
    from scipy.signal import butter, sosfiltfilt
    bands = {
        "low": butter(4, 180, "lowpass", fs=RATE, output="sos"),
        "mid": butter(4, [180, 4000], "bandpass", fs=RATE, output="sos"),
        "high": butter(4, 4000, "highpass", fs=RATE, output="sos"),
    }
    out = {}
    for i, (name, sos) in enumerate(bands.items()):
        out[name] = sosfiltfilt(sos, stereo, axis=0).astype("float32")
        pct = int(100 * (i + 1) / len(bands))
        progress("separating", 0.05 + 0.6 * pct / 100, name, line=f"separating {name}: {pct:3d}%|")
    return out


def onsets(mono, method="hfc", threshold=0.3):
    import aubio
    import numpy as np
    o = aubio.onset(method, 1024, HOP, RATE)
    o.set_threshold(threshold)
    hits = []
    for i in range(0, len(mono) - HOP + 1, HOP):
        frame = np.ascontiguousarray(mono[i:i + HOP], dtype=np.float32)
        if o(frame):
            hits.append(o.get_last_s())
    return hits


def pitch_track(mono):
    import aubio
    import numpy as np
    p = aubio.pitch("yin", 2048, HOP, RATE)
    p.set_unit("midi")
    p.set_tolerance(0.2)
    out = []
    for i in range(0, len(mono) - HOP + 1, HOP):
        frame = np.ascontiguousarray(mono[i:i + HOP], dtype=np.float32)
        m = float(p(frame)[0])
        out.append(m if p.get_confidence() > 0.6 and 20 < m < 110 else 0.0)
    return out


def tempo(mono):
    import aubio
    import numpy as np
    t = aubio.tempo("default", 1024, HOP, RATE)
    beats = []
    for i in range(0, len(mono) - HOP + 1, HOP):
        if t(np.ascontiguousarray(mono[i:i + HOP], dtype=np.float32)):
            beats.append(t.get_last_s())
    if len(beats) < 4:
        return 120.0, 0.0
    import numpy as np2
    period = float(np2.median(np2.diff(beats)))
    bpm = 60.0 / period if period > 0 else 120.0
    while bpm < 70:
        bpm *= 2
    while bpm > 180:
        bpm /= 2
    return round(bpm, 2), beats[0]


def notes_from(onset_s, pitches, bpm, end_s):
    """Onset-to-onset notes at the median pitch of each span."""
    import numpy as np
    out = []
    bounds = list(onset_s)
    if not bounds or bounds[0] > 0.05:
        bounds.insert(0, 0.0)  # a tone sounding from the start has no onset of its own
    bounds.append(end_s)
    for a, b in zip(bounds, bounds[1:]):
        i0, i1 = int(a * RATE / HOP), max(int(a * RATE / HOP) + 1, int(b * RATE / HOP))
        seg = [p for p in pitches[i0:i1] if p > 0]
        if len(seg) < 2:
            continue
        pitch = int(round(float(np.median(seg))))
        s = song_io.ticks(a * bpm / 60.0)
        length = max(song_io.PPQ // 8, song_io.ticks((b - a) * bpm / 60.0))
        out.append((s, length, pitch, 0.8))
    return out


def main(argv):
    ear = False
    args = []
    it = iter(argv)
    seen_sep = False
    for a in it:
        if not seen_sep and a == "--":
            seen_sep = True
        elif not seen_sep and a == "--instruments":
            ear = next(it, "") == "ear"
        else:
            args.append(a)
    if len(args) != 2:
        print("usage: stems_import.py [--instruments ear] -- FILE SONGNAME")
        return 2
    src, name = args
    if not paths.is_plain_name(name):
        return song_io.fail("the song name is not a plain file name")
    root = paths.payload_root()
    songs = os.path.join(root, "songs")
    media = os.path.join(songs, "media")
    dst = os.path.join(songs, name + ".json")
    progress = Progress(root)
    partial = []
    try:
        import numpy as np
        import soundfile as sf
        progress("loading", 0.02, os.path.basename(src))
        stereo = load_audio(src)
        end_s = len(stereo) / RATE
        bands = band_split(stereo, progress)
        os.makedirs(media, exist_ok=True)
        clips = {}
        for band, audio in bands.items():
            fname = f"{name}_{band}.wav"
            tmp = os.path.join(media, "." + fname + ".part")
            partial.append(tmp)
            sf.write(tmp, np.clip(audio, -1, 1), RATE, subtype="PCM_16", format="WAV")
            os.replace(tmp, os.path.join(media, fname))
            clips[band] = "songs/media/" + fname
        progress("structure", 0.6, "tempo")
        mono = {k: v.mean(axis=1) for k, v in bands.items()}
        bpm, _ = tempo(stereo.mean(axis=1))
        length_beats = end_s * bpm / 60.0
        parts = []
        for band, label, src_id in (("low", "bass", "bass_warm"), ("mid", "keys", "rhodes")):
            progress("transcribing", 0.7, label, line=f"transcribing {label}")
            notes = notes_from(onsets(mono[band], "specflux"), pitch_track(mono[band]), bpm, end_s)
            if band == "low":
                notes = [(s, ln, max(24, min(60, p)), v) for (s, ln, p, v) in notes]
            parts.append({"name": label + " sketch", "notes": notes, "source": {"kind": "faust", "id": src_id}})
        progress("drum sketch", 0.88, "kick + hats")
        kicks = [(song_io.ticks(t * bpm / 60.0), song_io.PPQ // 4, 36, 0.9) for t in onsets(mono["low"], "energy", 0.5)]
        hats = [(song_io.ticks(t * bpm / 60.0), song_io.PPQ // 8, 42, 0.6) for t in onsets(mono["high"], "hfc", 0.4)]
        parts.append({"name": "kick sketch", "notes": kicks, "source": {"kind": "faust", "id": "kick_808"}})
        parts.append({"name": "hat sketch", "notes": hats, "source": {"kind": "faust", "id": "hat"}})
        stem_parts = []
        for band in ("low", "mid", "high"):
            stem_parts.append({"name": band + " stem", "notes": [], "source": {"kind": "audio", "id": ""},
                               "audioClips": [{"file": clips[band], "startBeat": 0, "lengthBeats": round(length_beats, 6),
                                               "sourceBpm": bpm}]})
        song = song_io.build_song(stem_parts + parts, [(0, bpm)], [(0, 4, 4)])
        song["lengthBars"] = max(song["lengthBars"], int(-(-length_beats // 4)))
        song["sections"] = [{"name": f"part {i + 1}", "startBar": b}
                            for i, b in enumerate(range(0, int(song["lengthBars"]), 8))]
        song["provenance"] = {"import": "stems sketch: band split + onset/pitch sketches",
                              "instruments": "ear" if ear else "own"}
        progress("chords", 0.95, "left out")
        song_io.write_song(dst, song)
    except Exception as e:  # noqa: BLE001 - every input ends in one line and exit 2
        for tmp in partial:
            try:
                os.unlink(tmp)
            except OSError:
                pass
        return song_io.fail(song_io.reason(e))
    notes = sum(len(p["notes"]) for p in parts)
    note = "; instruments by ear are not measured here: built-in voices used" if ear else ""
    print(f"imported 3 band stems and {notes} sketched notes at {bpm:g} bpm; chords left out{note}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
