/*
 * Converts between bars and quarter-note beats through the meter map, and builds the text that
 * identifies a note. barStartBeat adds up the beats before the last meter point passed; the other
 * conversions take their positions from it, so they agree. The points must be sorted by bar, and
 * 4/4 holds before the first one.
 */
#include "Song.h"

#include <cmath>

namespace veskdaw
{

namespace
{
double beatsPerBar (const SongMeterPoint& p)
{
    return 4.0 * (double) p.num / (double) p.den;
}
} // namespace

double Song::barStartBeat (double x) const
{
    if (meterMap.empty())
        return 4.0 * x;

    double sum = 0.0, perBar = 4.0, last = 0.0;

    // With one 3/4 point at bar 4, bar 6 starts at 4 * 4 + 2 * 3 = 22.
    for (const auto& p : meterMap)
    {
        if (x <= p.bar)
            break;

        // A point below the last boundary only changes the bar length.
        if (p.bar > last)
            sum += (p.bar - last) * perBar;

        perBar = beatsPerBar (p);

        if (p.bar > last)
            last = p.bar;
    }

    return (x - last) * perBar + sum;
}

double Song::totalBeats() const
{
    return barStartBeat (lengthBars);
}

double Song::barAtBeat (double b) const
{
    if (meterMap.empty())
        return b / 4.0;

    double perBar = 4.0, bar = 0.0, beat = 0.0;

    for (const auto& p : meterMap)
    {
        const double s = barStartBeat (p.bar);

        // A beat less than 1e-9 short of a point counts as on it, which absorbs rounding.
        if (b + 1e-9 <= s)
            break;

        perBar = beatsPerBar (p);
        bar = p.bar;
        beat = s;
    }

    return (b - beat) / perBar + bar;
}

double Song::engineBeatLen (double pos, double len) const
{
    if (meterMap.empty())
        return len;

    // In 6/8 a quarter holds 8 / 4 = 2 engine beats, so 3 quarters give 6.
    auto toEngine = [this] (double b)
    {
        double acc = 0.0, perQuarter = 1.0, lastStart = 0.0;

        for (const auto& p : meterMap)
        {
            const double s = barStartBeat (p.bar);

            if (b + 1e-9 <= s)
                break;

            if (s > lastStart)
            {
                acc += (s - lastStart) * perQuarter;
                lastStart = s;
            }

            perQuarter = (double) p.den / 4.0;
        }

        return (b - lastStart) * perQuarter + acc;
    };

    return toEngine (pos + len) - toEngine (pos);
}

} // namespace veskdaw

namespace
{
// Rounds half away from zero into a 32-bit integer; values out of range
// (and NaN) are held at the range ends rather than left undefined.
int roundToInt32 (double v)
{
    if (std::isnan (v))
        return 0;

    const double r = std::round (v);

    if (r >= 2147483647.0)
        return 2147483647;

    if (r <= -2147483648.0)
        return (int) -2147483647 - 1;

    return (int) r;
}
} // namespace

juce::String noteKey (const veskdaw::SongNote& n)
{
    juce::String s;
    s.preallocateBytes (32);
    // Start 1.5, pitch 60, length 0.25 and velocity 0.8 give "1500:60:250:80".
    s << roundToInt32 (n.start * 1000.0) << ':' << n.pitch << ':'
      << roundToInt32 (n.len * 1000.0) << ':' << roundToInt32 (n.vel * 100.0);
    return s;
}
