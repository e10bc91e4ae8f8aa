/*
 * Turns playhead positions into text and typed text back into positions, and does the arithmetic
 * for tap tempo, value entry, the loop region and the play start. Bars and beats count from 0 in
 * the calculations and from 1 in text, and Song converts between bars and quarter beats. Only
 * TapTempo keeps state between calls.
 */
#include "TransportText.h"

#include <cmath>

namespace veskdaw
{

int denominatorAtBar (const Song& s, double bar)
{
    int den = 4;
    // Stops at the first point past the bar, so the meter map must be in ascending bar order.
    for (const auto& m : s.meterMap)
        if (m.bar <= bar)
            den = m.den;
        else
            break;
    return den;
}

juce::String positionText (double seconds, double quarter, const Song& shown)
{
    // The tiny addend keeps a playhead on a bar line out of the bar before when rounding leaves it
    // at, say, 2.9999999999.
    const double n = std::floor (shown.barAtBeat (quarter) + 1e-9);
    const double inBar = juce::jmax (0.0, quarter - shown.barStartBeat (n));
    // Length of a beat in quarters: a denominator of 8 gives 0.5. With 1.75 quarters into the bar,
    // beat is 3 and 0.25 is left, which makes sixteenth 1, shown as "4.2".
    const double unit = juce::jmax (4.0 / denominatorAtBar (shown, n + 1e-9), 0.05);
    const int beat = (int) (inBar / unit);
    const int sixteenth = (int) ((inBar - beat * unit) * 4.0);
    const double t = juce::jmax (0.0, seconds);
    const int minutes = (int) t / 60;
    auto secs = juce::String (t - 60.0 * minutes, 1);
    while (secs.length() < 4)
        secs = "0" + secs;
    return juce::String ((juce::int64) n + 1) + "." + juce::String (beat + 1) + "." + juce::String (sixteenth + 1)
           + "  |  " + juce::String (minutes) + ":" + secs;
}

TypedPosition parseTypedPosition (const juce::String& text, const Song& current)
{
    TypedPosition p;
    if (text.containsChar (':'))
    {
        p.isSeconds = true;
        // "1:30" gives 60 * 1 + 30 = 90 seconds. The result is held at 0 from below but not at the
        // song's end.
        p.seconds = juce::jmax (0.0, 60.0 * text.upToFirstOccurrenceOf (":", false, false).getDoubleValue()
                                         + text.fromFirstOccurrenceOf (":", false, false).getDoubleValue());
        return p;
    }
    const bool hasBeat = text.containsChar ('.');
    // Bars are typed from 1, and 0 or unreadable text counts as bar 1. In 4/4 throughout, "5.3"
    // becomes bar 4 and beat 2, so 16 + 2 = quarter 18.
    const double bar = juce::jmax (1.0, text.upToFirstOccurrenceOf (".", false, false).getDoubleValue()) - 1.0;
    const double beat = hasBeat ? juce::jmax (1.0, text.fromFirstOccurrenceOf (".", false, false).getDoubleValue()) - 1.0 : 0.0;
    const double q = beat * (4.0 / denominatorAtBar (current, bar)) + current.barStartBeat (bar);
    p.quarter = juce::jlimit (0.0, juce::jmax (0.0, current.totalBeats()), q);
    return p;
}

TapTempo::Result TapTempo::tap (double nowMs)
{
    if (! taps.empty() && nowMs - taps.back() > 2000.0)
        taps.clear();
    taps.push_back (nowMs);
    if (taps.size() >= 8)
        taps.erase (taps.begin());
    Result r;
    r.count = (int) taps.size();
    if (r.count >= 3)
    {
        // Taps at 0, 500 and 1000 ms span two intervals of 500 ms, which is 120 bpm. Taps with no
        // time between them take the upper limit and skip the division.
        const double interval = (taps.back() - taps.front()) / (r.count - 1);
        r.bpm = juce::jlimit (40.0, 220.0, interval > 0.0 ? 60000.0 / interval : 220.0);
    }
    return r;
}

std::optional<double> parseNumeric (const juce::String& rawText, double current)
{
    auto text = rawText.trim().toLowerCase();
    for (const char* unit : { "bpm", "db", "hz", "ms", "%" })
        text = text.replace (unit, "");
    text = text.trim();
    if (text.isEmpty())
        return current;
    // A minus is not an operator: "-3" sets the value to -3, while "+3" adds 3 to the current one.
    const auto op = text[0];
    if (op == '*' || op == '/' || op == '+')
        text = text.substring (1).trim();
    // getDoubleValue reads text without digits as 0, so such text must be turned away first.
    if (! text.containsAnyOf ("0123456789"))
        return std::nullopt;
    const double v = text.getDoubleValue();
    switch (op)
    {
        case '*': return current * v;
        case '/': return v != 0.0 ? std::optional<double> (current / v) : std::nullopt;
        case '+': return current + v;
        default:  return v;
    }
}

LoopRegion defaultLoopRegion (double playheadQuarter, const Song& shown, const Song& current)
{
    const double n = std::floor (shown.barAtBeat (playheadQuarter) + 1e-9);
    LoopRegion r;
    r.start = juce::jmax (0.0, shown.barStartBeat (n));
    // When the playhead's bar starts at or past the song's end, the end is not after the start and
    // valid() answers false.
    r.end = juce::jmin (shown.barStartBeat (n + 8.0), current.totalBeats());
    return r;
}

juce::String loopStatusText (const LoopRegion& r, const Song& shown)
{
    // An end on a bar line belongs to the bar before it: bars 2 to 10 counted from 0 read "3-10".
    // The small subtraction stops rounding from lifting that to 11.
    return "looping bars " + juce::String ((int) shown.barAtBeat (r.start) + 1) + "-"
           + juce::String ((int) std::ceil (shown.barAtBeat (r.end) - 1e-9)) + " (drag the ruler to change)";
}

double playStartSeconds (double shown, double songEnd, std::optional<double> loopStart)
{
    if (loopStart)
        return *loopStart;
    return shown > 0.0 && shown < songEnd ? shown : 0.0;
}

} // namespace veskdaw
