"""Bars, beats and seconds of a song.

Note starts and lengths are quarter-note beats; the tempo map and meter map
are placed in (0-based, fractional) bars. Before the meter map's first point
a bar holds four beats; the tempo of a point holds from its bar on.
"""

import bisect

from .numbers import finite


def meter_points(song):
    """The meter map as [(bar, num, den)] sorted by bar; points the program
    would not read (before bar 0, a numerator outside 1-32, a denominator
    not 1, 2, 4, 8 or 16) are left out."""
    out = []
    for m in song.get("meterMap") or []:
        if not isinstance(m, dict):
            continue
        bar = finite(m.get("bar"), 0.0)
        num = int(finite(m.get("num"), 4))
        den = int(finite(m.get("den"), 4))
        if bar < 0 or not 1 <= num <= 32 or den not in (1, 2, 4, 8, 16):
            continue
        out.append((bar, num, den))
    out.sort(key=lambda p: p[0])
    return out


def bar_start_beat(meters, bar):
    """Quarter-note beat at which a fractional 0-based bar starts."""
    total, per_bar, last = 0.0, 4.0, 0.0
    for (b, num, den) in meters:
        if bar <= b:
            break
        if b > last:
            total += (b - last) * per_bar
        per_bar = 4.0 * num / den
        if b > last:
            last = b
    return (bar - last) * per_bar + total


def bar_at_beat(meters, beat):
    per_bar, bar, start = 4.0, 0.0, 0.0
    for (b, num, den) in meters:
        s = bar_start_beat(meters, b)
        if beat + 1e-9 <= s:
            break
        per_bar = 4.0 * num / den
        bar, start = b, s
    return (beat - start) / per_bar + bar


class BarGrid:
    """Bars (0-based, fractional) to quarter beats and seconds, through the
    song's meter map (4 beats a bar before its first point) and tempo map
    (the tempo of a point holds from its bar on; a beat is the meter's
    denominator note). Points with a tempo outside 20-400 bpm are left out."""

    def __init__(self, song):
        self.bpm = finite(song.get("bpm"), 120.0)
        if not 20.0 <= self.bpm <= 400.0:
            self.bpm = 120.0
        meters = []
        for m in song.get("meterMap") or []:
            if not isinstance(m, dict):
                continue
            bar = finite(m.get("bar"), 0.0)
            n = max(1, min(32, int(finite(m.get("num"), 4))))
            d = int(finite(m.get("den"), 4))
            if d not in (1, 2, 4, 8, 16):
                d = 4
            if bar >= 0:
                meters.append((bar, n, d))
        self.meters = sorted(meters, key=lambda p: p[0])
        tempos = []
        for t in song.get("tempoMap") or []:
            if not isinstance(t, dict):
                continue
            bar, bpm = finite(t.get("bar"), 0.0), finite(t.get("bpm"), self.bpm)
            if bar > 0 and 20.0 <= bpm <= 400.0:
                tempos.append((bar, bpm))
        self.tempos = sorted(tempos)
        self.length_bars = max(1.0, finite(song.get("lengthBars"), 4.0))

    def meter_at(self, bar):
        n, d = 4, 4
        for b, mn, md in self.meters:
            if b <= bar + 1e-9:
                n, d = mn, md
            else:
                break
        return n, d

    def beat_of_bar(self, x):
        """Quarter beat at which the fractional bar x starts."""
        return bar_start_beat(self.meters, x)

    def bpm_at(self, bar):
        bpm = self.bpm
        for b, t in self.tempos:
            if b <= bar + 1e-9:
                bpm = t
            else:
                break
        return bpm

    def seconds_of_bar(self, x):
        """Time at which bar x starts: whole bars summed, each at its tempo."""
        whole = int(x)
        t = self.bar_seconds(whole)[-1]
        n, _ = self.meter_at(whole)
        return t + (x - whole) * n * 60.0 / self.bpm_at(whole)

    def bar_seconds(self, bars):
        """Start times of bars 0..bars (bars + 1 values), in one pass."""
        out = [0.0]
        mi, ti = 0, 0
        n, bpm = 4, self.bpm
        for bar in range(bars):
            while mi < len(self.meters) and self.meters[mi][0] <= bar + 1e-9:
                n = self.meters[mi][1]
                mi += 1
            while ti < len(self.tempos) and self.tempos[ti][0] <= bar + 1e-9:
                bpm = self.tempos[ti][1]
                ti += 1
            out.append(out[-1] + n * 60.0 / bpm)
        return out

    def bar_count(self):
        return int(-(-self.length_bars // 1))


def bars_spanned(starts, lo, hi):
    """Range of the bars (indices into a list of bar starts) that the span
    [lo, hi) overlaps."""
    first = max(0, bisect.bisect_right(starts, lo) - 1)
    last = min(len(starts) - 1, bisect.bisect_left(starts, hi))
    return range(first, last)
