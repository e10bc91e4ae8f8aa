/*
 * Inserts, duplicates and deletes spans of a song's time, and turns the section commands into
 * those edits. Notes, clips and automation are placed in beats, while sections, tempo points,
 * meter points and chords are placed in bars, so each edit moves the beat items by a length in
 * beats and the bar items by the matching number of bars. The bar figures are worked out first,
 * while the song's meter map is still the old one. touch() is called once the arguments have
 * passed their checks and before the first write. sectionCommand finds the section's span and
 * hands it to insertBars or deleteBars, except for a marker removal, which it does itself.
 */
#include "TimeEdits.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

namespace
{
// Slack in beats for tests at the edge of a span, since a position converted from bars to beats
// can miss the exact value by a rounding error.
constexpr double eps = 1e-6;

// A beat is a quarter note, so 6/8 gives 4 * 6 / 8 = 3 beats and 7/8 gives 3.5. Without a meter
// point at or before the beat the bar has 4. The loop stops at the first later point, so the meter
// map must be sorted by bar.
double beatsPerBarAt (const Song& s, double beat)
{
    double per = 4.0;
    const double bar = s.barAtBeat (beat);
    for (const auto& p : s.meterMap)
    {
        if (p.bar > bar + 1e-9)
            break;
        per = 4.0 * (double) p.num / (double) p.den;
    }
    return per;
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
double roundHalfAway (double v)
{
    return v < 0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5);
}

template <typename T, typename Beat>
void sortBy (std::vector<T>& v, Beat beat)
{
    std::sort (v.begin(), v.end(), [&] (const T& a, const T& b) { return beat (a) < beat (b); });
}

// Shifts (and copies) the beat-positioned items of automation lanes.
void insertIntoAuto (std::vector<SongAuto>& lanes, double at, double len, double source)
{
    for (auto& a : lanes)
    {
        // Copies are collected before anything moves and added after the shift. With source 8, len
        // 8 and at 16, a point at 10 gets a copy at 18, and a point at 20 moves to 28; a copy
        // added earlier would be shifted as well.
        std::vector<SongAutoPoint> copies;
        if (source >= 0.0)
            for (const auto& p : a.points)
                if (p.beat >= source && p.beat < source + len)
                {
                    auto c = p;
                    c.beat = p.beat - source + at;
                    copies.push_back (c);
                }
        for (auto& p : a.points)
            if (p.beat >= at)
                p.beat += len;
        a.points.insert (a.points.end(), copies.begin(), copies.end());
        sortBy (a.points, [] (const SongAutoPoint& p) { return p.beat; });
    }
}

void deleteFromAuto (std::vector<SongAuto>& lanes, double at, double end, double len)
{
    for (auto& a : lanes)
    {
        auto& ps = a.points;
        // Erasing comes before the shift. For the span 8 to 16 a point at 18 moves back to 10,
        // where this test would wrongly take it for one inside the span.
        ps.erase (std::remove_if (ps.begin(), ps.end(), [&] (const SongAutoPoint& p) { return p.beat >= at - eps && p.beat < end - eps; }),
                  ps.end());
        for (auto& p : ps)
            if (p.beat >= end - eps)
                p.beat -= len;
    }
}
} // namespace

juce::String generalNumber (double v)
{
    return juce::String::formatted ("%.6g", v);
}

std::pair<double, double> sectionSpan (const Song& s, int i)
{
    if (i < 0 || i >= (int) s.sections.size())
        return { 0.0, 0.0 };
    const double start = s.barStartBeat (s.sections[(size_t) i].startBar);
    // The last section runs to the end of the song. In 4/4, sections starting at bars 4 and 8 make
    // the first one start at beat 16 and last 16 beats.
    const double end = i + 1 < (int) s.sections.size() ? s.barStartBeat (s.sections[(size_t) i + 1].startBar)
                                                        : s.barStartBeat (s.lengthBars);
    // A start that lies past the following one gives length 0 instead of a negative length.
    return { start, std::max (0.0, end - start) };
}

EditOutcome insertBars (Song& song, Touch& touch, double at, double len, double source, const juce::String& newName)
{
    EditOutcome out;
    // The negated form turns away NaN along with zero and negative lengths.
    if (! (len > 0.0))
        return out;
    touch();
    // The whole length is converted with the one meter in force at the insertion point: 12 beats
    // in 3/4 are 4 bars.
    const double spanBars = len / beatsPerBarAt (song, at);
    const double atBar = song.barAtBeat (at);
    for (auto& t : song.tracks)
    {
        std::vector<SongNote> notes;
        std::vector<SongAudioClip> clips;
        if (source >= 0.0)
        {
            // A note belongs to the span by its start alone. One that starts exactly at the end is
            // left to the next section, and one that began earlier and still sounds is not copied.
            for (const auto& n : t.notes)
                if (n.start >= source && n.start < source + len)
                {
                    auto c = n;
                    c.start = n.start - source + at;
                    // A copied note gets chance 1.0 whatever the original had; its other fields
                    // stay, apart from the start.
                    c.chance = 1.0;
                    notes.push_back (c);
                }
            for (const auto& c : t.audioClips)
                if (c.startBeat >= source && c.startBeat < source + len)
                {
                    auto k = c;
                    k.startBeat = c.startBeat - source + at;
                    clips.push_back (k);
                }
        }
        // Runs while the copies are still held aside, since they begin at or after the insertion
        // point and would be moved a second time.
        for (auto& n : t.notes)
            if (n.start >= at)
                n.start += len;
        for (auto& c : t.audioClips)
            if (c.startBeat >= at)
                c.startBeat += len;
        insertIntoAuto (t.automation, at, len, source);
        t.notes.insert (t.notes.end(), notes.begin(), notes.end());
        t.audioClips.insert (t.audioClips.end(), clips.begin(), clips.end());
        sortBy (t.notes, [] (const SongNote& n) { return n.start; });
    }
    insertIntoAuto (song.automation, at, len, source);

    // Bar-positioned items: judged under the map before the change.
    Song before;
    // Only the meter map is copied, as this song serves just for converting between bars and
    // beats. The loop over song.meterMap below rewrites that map point by point, and positions
    // must not be judged by a half-shifted one.
    before.meterMap = song.meterMap;
    auto after = [&] (double bar) { return before.barStartBeat (bar) >= at - eps; };
    // A section that starts right at the insertion point moves too, which is how insert_before
    // pushes the section itself to a later bar.
    for (auto& s : song.sections)
        if (after (s.startBar))
            s.startBar += spanBars;
    for (auto& p : song.tempoMap)
        if (after (p.bar))
            p.bar += spanBars;
    for (auto& p : song.meterMap)
        if (after (p.bar))
            p.bar += spanBars;
    // Chords, meter points and the song's automation move with the notes: what
    // is heard after the edit is what was heard before it, only later. A
    // duplicated span carries its chords along with its notes.
    std::vector<SongChord> copied;
    if (source >= 0.0)
    {
        const double sourceBar = before.barAtBeat (source);
        for (const auto& c : song.chords)
        {
            // Chord bars count from 1 and the other bar positions from 0. With the source at bar 4
            // and the copy going to bar 8, a chord stored at 6 is at 5 here and is stored again as
            // 5 - 4 + 8 + 1 = 10.
            const double bar = c.bar - 1.0;
            if (bar >= sourceBar - eps && bar < sourceBar + spanBars - eps)
            {
                auto k = c;
                k.bar = bar - sourceBar + atBar + 1.0;
                copied.push_back (k);
            }
        }
    }
    for (auto& c : song.chords)
        if (after (c.bar - 1.0))
            c.bar += spanBars;
    song.chords.insert (song.chords.end(), copied.begin(), copied.end());
    sortBy (song.chords, [] (const SongChord& c) { return c.bar; });
    song.lengthBars += spanBars;
    if (newName.isNotEmpty())
    {
        // Added after the sections were shifted, otherwise the new section would be pushed away
        // from its own start.
        song.sections.push_back ({ newName, atBar });
        sortBy (song.sections, [] (const SongSection& s) { return s.startBar; });
    }
    out.tool = source >= 0.0 ? "hand.duplicate_section" : "hand.insert_time";
    out.tracks = { "*" };
    // Bars are shown counting from 1, so a position of 8 reads as "bar 9".
    out.summary = (source >= 0.0 ? "duplicated " : "inserted ") + generalNumber (spanBars) + " bars at bar "
                  + generalNumber (atBar + 1.0);
    out.rebuildLanes = true;
    return out;
}

EditOutcome deleteBars (Song& song, Touch& touch, double at, double len)
{
    EditOutcome out;
    if (! (len > 0.0))
        return out;
    touch();
    const double end = at + len;
    // The bars the span covers under the map in force (the meter may change
    // inside it).
    const double spanBars = song.barAtBeat (end) - song.barAtBeat (at);
    const double atBar = song.barAtBeat (at);
    for (auto& t : song.tracks)
    {
        auto inSpan = [&] (double b) { return b >= at - eps && b < end - eps; };
        // A note that starts before the span and rings into it is kept with its full length.
        t.notes.erase (std::remove_if (t.notes.begin(), t.notes.end(), [&] (const SongNote& n) { return inSpan (n.start); }),
                       t.notes.end());
        t.audioClips.erase (std::remove_if (t.audioClips.begin(), t.audioClips.end(),
                                            [&] (const SongAudioClip& c) { return inSpan (c.startBeat); }),
                            t.audioClips.end());
        // Follows the erase, because notes moved back land inside the old span and would be
        // removed by its test.
        for (auto& n : t.notes)
            if (n.start >= end - eps)
                n.start -= len;
        for (auto& c : t.audioClips)
            if (c.startBeat >= end - eps)
                c.startBeat -= len;
        deleteFromAuto (t.automation, at, end, len);
    }
    deleteFromAuto (song.automation, at, end, len);

    Song before;
    // Sections, tempo points and chords are all judged by this copy of the old map.
    before.meterMap = song.meterMap;
    auto beatOf = [&] (double bar) { return before.barStartBeat (bar); };
    auto inSpanBar = [&] (double bar) { return beatOf (bar) >= at - eps && beatOf (bar) < end - eps; };
    auto afterBar = [&] (double bar) { return beatOf (bar) >= end - eps; };
    song.sections.erase (std::remove_if (song.sections.begin(), song.sections.end(),
                                         [&] (const SongSection& s) { return inSpanBar (s.startBar); }),
                         song.sections.end());
    for (auto& s : song.sections)
        if (afterBar (s.startBar))
            s.startBar -= spanBars;
    for (auto& p : song.tempoMap)
        if (afterBar (p.bar))
            p.bar -= spanBars;
    song.chords.erase (std::remove_if (song.chords.begin(), song.chords.end(),
                                       [&] (const SongChord& c) { return inSpanBar (c.bar - 1.0); }),
                       song.chords.end());
    for (auto& c : song.chords)
        if (afterBar (c.bar - 1.0))
            c.bar -= spanBars;
    // Meter: the meter in force at the span's end carries on from its start.
    std::vector<SongMeterPoint> meter;
    SongMeterPoint lastInside;
    bool anyInside = false;
    for (const auto& p : song.meterMap)
    {
        if (inSpanBar (p.bar))
        {
            lastInside = p;
            anyInside = true;
            continue;
        }
        auto q = p;
        if (afterBar (p.bar))
            q.bar -= spanBars;
        meter.push_back (q);
    }
    if (anyInside)
    {
        lastInside.bar = atBar;
        meter.erase (std::remove_if (meter.begin(), meter.end(), [&] (const SongMeterPoint& p) { return std::abs (p.bar - atBar) < 1e-9; }),
                     meter.end());
        meter.push_back (lastInside);
        sortBy (meter, [] (const SongMeterPoint& p) { return p.bar; });
    }
    song.meterMap = meter;
    // The song keeps at least one bar, even when the span covers all of it.
    song.lengthBars = std::max (1.0, song.lengthBars - spanBars);

    out.tool = "hand.delete_time";
    out.tracks = { "*" };
    out.summary = "deleted " + generalNumber (spanBars) + " bars at bar " + generalNumber (atBar + 1.0);
    out.rebuildLanes = true;
    return out;
}

EditOutcome sectionCommand (Song& song, Touch& touch, const juce::String& command, int index)
{
    if (index < 0 || index >= (int) song.sections.size())
        return {};
    const auto [start, len] = sectionSpan (song, index);
    // A copy is needed: the edits below change the section list before the name goes into the
    // status text.
    const auto name = song.sections[(size_t) index].name;
    if (command == "duplicate")
    {
        // The length is in beats, so a section shorter than one beat is not duplicated;
        // delete_time has the same limit.
        if (len < 1.0)
            return {};
        // The insertion point is the section's end and the source its start, so the copy follows
        // directly and carries the same name.
        auto out = insertBars (song, touch, start + len, len, start, name);
        out.status = "duplicated section '" + name + "' (" + generalNumber (song.barAtBeat (start + len) - song.barAtBeat (start))
                     + " bars)";
        return out;
    }
    if (command == "insert_before")
    {
        // The start is rounded to a whole bar before 4 bars are added. In 4/4 a section at beat 16
        // is at bar 4, the target is bar 8 or beat 32, and 16 beats are inserted.
        const double target = song.barStartBeat (roundHalfAway (song.barAtBeat (start)) + 4.0);
        // A source of -1 copies nothing and the empty name adds no section.
        auto out = insertBars (song, touch, start, target - start, -1.0, {});
        if (touch.done())
            out.status = "inserted 4 bars before '" + name + "'";
        return out;
    }
    if (command == "delete_time")
    {
        if (len < 1.0)
            return {};
        auto out = deleteBars (song, touch, start, len);
        out.status = "deleted section '" + name + "' and its " + generalNumber (song.barAtBeat (start + len) - song.barAtBeat (start))
                     + " bars";
        return out;
    }
    if (command == "remove_marker")
    {
        touch();
        // Only the marker goes; notes and song length stay. For sectionSpan the section before it
        // now reaches to the next marker or the end of the song.
        song.sections.erase (song.sections.begin() + index);
        EditOutcome out;
        out.tool = "hand.section_marker";
        out.tracks = { "*" };
        out.summary = "removed marker '" + name + "'";
        return out;
    }
    // An unknown command returns an empty outcome without having called touch().
    return {};
}

} // namespace veskdaw
