// buildModel, first half: the measure grid, the staves, the reading of the
// notes (quantization, triplet beats, chords and voices) and the note
// elements with their ties. The passes on the finished elements are in
// BuildPasses.cpp.

#include "score/BuildInternal.h"
#include "score/Spelling.h"

#include <algorithm>
#include <cmath>

namespace score
{
namespace build
{

namespace
{
// Reads the flag of the beat that contains a position, with 0 for anything outside the table.
char beatFlag (const std::vector<char>& flags, double absoluteBeat)
{
    // The small nudge puts a position that rounding left just short of a beat, such as 3.9999999,
    // into beat 4 and not beat 3.
    const double f = std::floor (absoluteBeat + 1e-6);
    // Written as a negated comparison so that NaN is caught too, before the conversion to an
    // index.
    if (! (f >= 0.0) || f >= (double) flags.size())
        return 0;
    return flags[(size_t) f];
}
} // namespace

// True for both flag values, so a sextuplet beat also counts as a triplet beat; sixthsBeat picks
// out the value 2 alone.
bool StaffWork::tripletBeat (double absoluteBeat) const { return beatFlag (tripletBeats, absoluteBeat) != 0; }

bool StaffWork::sixthsBeat (double absoluteBeat) const { return beatFlag (tripletBeats, absoluteBeat) == 2; }

// Prepares, for each measure, what spellSpan needs to cut a span into note values. The staff's
// measures and the triplet flags must be in place before this runs.
void StaffWork::prepareContexts()
{
    const auto& measures = staff->measures;
    measureFlags.assign (measures.size(), {});
    contexts.assign (measures.size(), {});

    for (size_t i = 0; i < measures.size(); ++i)
    {
        const auto& m = measures[i];
        auto& ctx = contexts[i];
        ctx.length = m.length;
        ctx.num = m.num;
        ctx.den = m.den;
        ctx.bounds.reserve (m.groups.size() + 1);
        // The bounds are running sums from the measure's start: groups of 1.5 and 1.5 give 0, 1.5
        // and 3.
        ctx.bounds.push_back (0.0);
        for (double g : m.groups)
            ctx.bounds.push_back (ctx.bounds.back() + g);

        auto& flags = measureFlags[i];
        // One flag for each beat begun and one spare for the end: a length of 3.5 gives 5 flags.
        // The limits keep an odd length from asking for a negative or enormous table.
        const auto n = (size_t) std::min (1e6, std::max (0.0, std::ceil (m.length))) + 1;
        flags.assign (n, 0);
        // The index counts beats from the measure's start, so the start is added before the
        // song-wide table is asked. Triplet and sextuplet beats both become 1 here.
        for (size_t k = 0; k < n; ++k)
            flags[k] = tripletBeat ((double) k + m.start) ? 1 : 0;
        // The context points into measureFlags, which was given its full size above. Resizing it
        // later would leave these pointers dangling.
        ctx.tripBeats = &flags;
    }
}

// Finds the last measure that starts at or before the beat. Positions before the first or after
// the last measure are clamped to that measure.
int measureAt (const std::vector<Measure>& measures, double beat)
{
    if (measures.empty())
        return 0;

    // The search relies on ascending starts. With starts 0, 4 and 8, beat 3.9999999 passes 4
    // thanks to the tolerance, the search stops at the measure starting at 8, and one step back
    // gives index 1.
    auto it = std::upper_bound (measures.begin(), measures.end(), beat + 1e-6,
                                [] (double b, const Measure& m) { return b < m.start; });
    const auto index = (int) (it - measures.begin()) - 1;
    return juce::jlimit (0, (int) measures.size() - 1, index);
}

} // namespace build

namespace
{
using build::StaffWork;

struct BarInfo
{
    double start = 0.0;
    double length = 4.0;
    int num = 4;
    int den = 4;
    bool showMeter = false;
};

// A note after rounding to the grid, in beats from the song's start. The track and note indices
// lead back to the source note.
struct QN
{
    double start = 0.0, end = 0.0;
    int pitch = 60;
    float vel = 0.0f;
    int track = 0;
    int note = 0;
    int role = rolePitched;
    int drumPos = 0, drumHead = headNormal; // where a drum note is written
    bool added = false;
};

// A chord in one voice: notes with a common start that also share one end.
struct VN
{
    double start = 0.0, end = 0.0;
    std::vector<QN> notes;
};

bool finite (double v) { return std::isfinite (v); }

int measureCountOf (const veskdaw::Song& shown, const veskdaw::Song& source)
{
    // The bar length comes from the shown song and the notes from the source, so the score covers
    // both. At least one bar results.
    const double lengthBars = std::max (1.0, shown.lengthBars);
    // Also catches infinity, which must not reach the integer conversion below.
    if (! (lengthBars <= 4095.0))
        return 512;

    double last = -1e300;
    for (const auto& t : source.tracks)
        for (const auto& n : t.notes)
            if (finite (n.start + n.len))
                last = std::max (last, n.start + n.len);
    // A note that ends exactly on a bar line must not open another bar. In 4/4 with two bars, an
    // end at beat 8 keeps two, and an end at beat 9 makes three.
    last -= 1e-6;

    int bars = (int) std::ceil (lengthBars);
    while (source.barStartBeat (bars) < last)
        if (++bars >= 4096)
            return 512;

    return std::min (bars, 512);
}

std::vector<BarInfo> barsOf (const veskdaw::Song& source, int count)
{
    std::vector<BarInfo> bars ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        auto& b = bars[(size_t) i];
        b.start = source.barStartBeat (i);

        // The loop runs on past a match, so the last listed point at or before this bar wins. If
        // there is none, or its numbers are not positive, the bar stays 4/4.
        const veskdaw::SongMeterPoint* meter = nullptr;
        for (const auto& p : source.meterMap)
            if (p.bar <= i + 1e-9)
                meter = &p;

        if (meter != nullptr && meter->num > 0 && meter->den > 0)
        {
            b.num = meter->num;
            b.den = meter->den;
        }
        // The length is in quarter notes, so 6/8 gives 4 * 6 / 8 = 3. Starting from 4.0 keeps the
        // division out of integers.
        b.length = 4.0 * b.num / b.den;
        // The meter is printed on the first bar and wherever it differs from the bar before.
        b.showMeter = i == 0 || b.num != bars[(size_t) i - 1].num || b.den != bars[(size_t) i - 1].den;
    }

    return bars;
}

// The staves in the source song's track order, the merged drum staff last.
std::vector<Staff> stavesOf (const veskdaw::Song& source, const Options& options, std::vector<int>& roles)
{
    std::vector<Staff> staves;
    std::vector<int> merged;
    // One role for each source track, skipped ones included, because quantize looks roles up by
    // track index.
    roles.assign (source.tracks.size(), rolePitched);

    for (size_t i = 0; i < source.tracks.size(); ++i)
    {
        const auto& t = source.tracks[i];
        if (t.source.kind == "audio" || t.notes.empty())
            continue;

        const int role = roleForTrack (t);
        roles[i] = role;

        // Merged drum tracks get no staff of their own; their indices are collected for the single
        // one added at the end.
        if (role != rolePitched && options.mergeDrums)
        {
            merged.push_back ((int) i);
            continue;
        }

        Staff s;
        s.name = t.name;
        s.track = (int) i;

        if (role == rolePitched)
        {
            std::vector<int> pitches;
            pitches.reserve (t.notes.size());
            for (const auto& n : t.notes)
                pitches.push_back (n.pitch);
            // The median pitch picks the clef, so a few outlying notes do not sway it. Pitches 40,
            // 50, 60 and 70 give index 2, which is 60, hence treble; a median below 55 gives bass.
            std::nth_element (pitches.begin(), pitches.begin() + (long) (pitches.size() / 2), pitches.end());
            s.clef = pitches[pitches.size() / 2] < 55 ? clefBass : clefTreble;
        }
        else
        {
            s.clef = clefPercussion;
            s.drums = true;
            s.tracks = { (int) i };
        }
        staves.push_back (std::move (s));
    }

    if (! merged.empty())
    {
        Staff s;
        s.name = "DRUMS";
        // No single track stands behind this staff, so readers have to use the tracks list.
        s.track = -1;
        s.tracks = merged;
        s.clef = clefPercussion;
        s.drums = true;
        staves.push_back (std::move (s));
    }

    return staves;
}

// Beats whose note offsets fit thirds clearly better than sixteenths (1),
// or sixths clearly better than both (2, a sextuplet). A beat after a
// triplet beat whose few onsets, and the ends of notes from the beat before,
// lie on its thirds continues the triplet (a quarter-note triplet over two
// beats).
void findTripletBeats (StaffWork& work, double songBeats)
{
    // Sums how far the onsets in a beat lie from the nearest third, sixth and sixteenth. The
    // smallest sum marks the best grid.
    struct Fit
    {
        double e3 = 0, e6 = 0, e16 = 0;
        int count = 0;
        void add (double x)
        {
            e3 += std::abs (x - std::round (3 * x) / 3);
            e6 += std::abs (x - std::round (6 * x) / 6);
            e16 += std::abs (x - std::round (4 * x) / 4);
            ++count;
        }
        // The tiny margin keeps a beat that fits both grids exactly, such as one with only an
        // onset on the beat, from counting as thirds.
        bool thirds() const { return count > 0 && e16 - 1e-9 > 1.15 * e3; }
    };
    // fits holds onsets only. carried adds the ends of notes reaching in from the beat before, and
    // serves only to continue a triplet.
    std::vector<Fit> fits (work.tripletBeats.size()), carried (work.tripletBeats.size());
    auto beatOf = [&] (double p)
    {
        const double k = std::floor (p + 1e-6);
        return finite (k) && k >= 0 && k <= songBeats && k < (double) fits.size() ? (int) k : -1;
    };

    for (int t : work.sourceTracks)
        for (const auto& n : work.source->tracks[(size_t) t].notes)
        {
            const int k = beatOf (n.start);
            if (k < 0)
                continue;
            fits[(size_t) k].add (n.start - k);
            carried[(size_t) k].add (n.start - k);
            // The end of a note held into the next beat.
            const double end = n.start + n.len;
            // Only an end strictly inside the very next beat counts; one exactly on the beat says
            // nothing about its division.
            if (beatOf (end) == k + 1 && end - (k + 1) > 1e-6)
                carried[(size_t) k + 1].add (end - (k + 1));
        }

    // Runs in ascending order because a beat may continue the triplet of the one before, whose
    // flag must already be settled.
    for (size_t k = 0; k < fits.size(); ++k)
    {
        const auto& f = fits[k];
        // Two onsets are needed, as one alone proves little. Onsets at 0, 0.333 and 0.667 miss the
        // thirds by almost nothing but the sixteenths by about 0.167, so the flag is 1. Thirds
        // come first because they lie on the sixths as well.
        if (f.count >= 2 && f.thirds())
            work.tripletBeats[k] = 1;
        else if (f.count >= 2 && f.e16 - 1e-9 > 1.15 * f.e6 && f.e3 - 1e-9 > 1.15 * f.e6)
            work.tripletBeats[k] = 2;
        else if (k > 0 && work.tripletBeats[k - 1] == 1 && carried[k].thirds() && carried[k].e3 < 0.05 * carried[k].count)
            work.tripletBeats[k] = 1;
    }
}

std::vector<QN> quantize (const StaffWork& work, const Options& options, const std::vector<int>& roles, double songEnd)
{
    // A fixed grid from the options applies everywhere; otherwise the step depends on the kind of
    // beat the position falls in.
    auto step = [&] (double p)
    {
        if (options.grid > 0)
            return options.grid;
        return work.sixthsBeat (p) ? 1.0 / 6.0 : work.tripletBeat (p) ? 1.0 / 3.0 : 0.25;
    };

    std::vector<QN> out;
    const bool drums = work.staff->drums;

    for (int t : work.sourceTracks)
    {
        const auto& notes = work.source->tracks[(size_t) t].notes;
        const std::set<juce::String>* addedKeys = nullptr;
        if (options.ghostAdded != nullptr)
        {
            auto it = options.ghostAdded->find (t);
            if (it != options.ghostAdded->end())
                addedKeys = &it->second;
        }

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = notes[i];
            if (! finite (n.start) || ! finite (n.len))
                continue;

            const double ss = step (n.start);
            // A start slightly before the song is pulled to beat 0.
            const double qs = std::max (0.0, std::round (n.start / ss) * ss);
            // The earliest end allowed is one grid step after the rounded start, so a very short
            // note cannot vanish. Drum notes always get this length, whatever their own.
            const double me = qs + step (qs);
            double qe = me;
            if (! drums)
            {
                const double end = n.start + n.len;
                // The end may fall in a beat with another grid, so it has its own step. On
                // sixteenths, a note from 0.02 to 0.07 rounds to 0 at both ends and is then
                // stretched to 0.25.
                const double se = step (end);
                qe = std::max (std::round (end / se) * se, me);
            }

            // A late note can round onto the song's end, where no measure is left to hold it.
            if (qs >= songEnd - 1e-6)
                continue;

            QN q;
            q.start = qs;
            q.end = std::min (qe, songEnd);
            q.pitch = n.pitch;
            q.vel = (float) n.vel;
            q.track = t;
            q.note = (int) i;
            if (drums)
            {
                const auto d = drumNote (n.pitch, roles[(size_t) t]);
                q.role = d.role;
                q.drumPos = d.pos;
                q.drumHead = d.head;
            }
            q.added = addedKeys != nullptr && addedKeys->count (ghostNoteKey (n)) > 0;
            out.push_back (q);
        }
    }

    // voicesOf compares each note only with the last chord of each voice, so it needs them in
    // order of start.
    std::stable_sort (out.begin(), out.end(), [] (const QN& a, const QN& b)
                      { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; });
    return out;
}

// The chord lasts as long as its longest note, and shorter ones are written with that length.
void join (VN& chord, const QN& n)
{
    chord.end = std::max (chord.end, n.end);
    chord.notes.push_back (n);
}

void startChord (std::vector<VN>& voice, const QN& n)
{
    voice.push_back ({ n.start, n.end, { n } });
}

// Spreads the notes over two voices. For drums the role decides: kick and low percussion go to
// voice 1, the rest to voice 0.
std::array<std::vector<VN>, 2> voicesOf (const std::vector<QN>& notes, bool drums)
{
    std::array<std::vector<VN>, 2> v;
    auto& v0 = v[0];
    auto& v1 = v[1];

    for (const auto& n : notes)
    {
        if (drums)
        {
            auto& voice = v[n.role == roleKick || n.role == roleLowPerc ? 1 : 0];
            if (! voice.empty() && std::abs (voice.back().start - n.start) < 1e-6)
                join (voice.back(), n);
            else
                startChord (voice, n);
            continue;
        }

        // The order of these tests matters. A note joins a chord with its start, then takes voice
        // 0 if that is free, then voice 1. With notes at 0-4 and 1-3 sounding, one at 2 finds both
        // busy, so the first is cut at 2 and the new one follows in voice 0.
        if (! v0.empty() && std::abs (v0.back().start - n.start) < 1e-6)
            join (v0.back(), n);
        else if (v0.empty() || v0.back().end <= n.start + 1e-6)
            startChord (v0, n);
        else if (! v1.empty() && std::abs (v1.back().start - n.start) < 1e-6)
            join (v1.back(), n);
        else if (! v1.empty() && v1.back().end > n.start + 1e-6)
        {
            // A third line: voice 0 gives way.
            v0.back().end = n.start;
            startChord (v0, n);
        }
        else
            startChord (v1, n);
    }

    // After this, no chord ends later than the next one in its voice starts, which lets addChord
    // write them one after another.
    for (auto& voice : v)
        for (size_t i = 0; i + 1 < voice.size(); ++i)
            voice[i].end = std::min (voice[i].end, voice[i + 1].start);

    return v;
}

std::vector<Head> headsOf (const VN& chord, const StaffWork& work)
{
    std::vector<Head> heads;
    heads.reserve (chord.notes.size());

    for (const auto& n : chord.notes)
    {
        Head h;
        h.added = n.added;
        h.vel = n.vel;
        h.src = { n.track, n.note };
        if (work.staff->drums)
        {
            h.pos = n.drumPos;
            h.kind = n.drumHead;
        }
        else
        {
            const auto sp = spellPitch (n.pitch, *work.key);
            h.pos = staffPosition (sp, work.staff->clef);
            h.alter = sp.alter;
        }
        heads.push_back (h);
    }

    std::stable_sort (heads.begin(), heads.end(), [] (const Head& a, const Head& b) { return a.pos < b.pos; });

    // Two notes on the same position with the same kind of head, as when two merged drum tracks
    // strike together, are drawn once; the first in order stays.
    std::vector<Head> unique;
    unique.reserve (heads.size());
    for (const auto& h : heads)
    {
        bool seen = false;
        // The heads are sorted by position, so looking back over the equal positions at the end is
        // enough.
        for (auto it = unique.rbegin(); it != unique.rend() && it->pos == h.pos; ++it)
            seen = seen || it->kind == h.kind;
        if (! seen)
            unique.push_back (h);
    }
    return unique;
}

// The chord's glyphs, cut at the bar lines and spelled; ties join them.
void addChord (StaffWork& work, const VN& chord, int voice)
{
    auto& measures = work.staff->measures;
    const auto heads = headsOf (chord, work);
    // Holds indices, not pointers, because adding elements to a voice may move those already
    // there.
    std::vector<std::pair<int, size_t>> made; // measure, element index

    double segStart = chord.start;
    // One pass for each measure the chord crosses. The guard bounds the loop, which normally stops
    // when nothing of the chord is left or the last measure is full.
    for (size_t guard = 0; guard <= measures.size() + 1; ++guard)
    {
        const int mi = build::measureAt (measures, segStart);
        auto& m = measures[(size_t) mi];
        const double segEnd = std::min (m.start + m.length, chord.end);
        if (segEnd <= segStart + 1e-9)
            break;

        // Spans go in relative to the measure's start, and the callback runs once for each note
        // value the span is cut into.
        detail::spellSpan (work.contexts[(size_t) mi], segStart - m.start, segEnd - m.start, false, 0,
                           [&] (double s, double len, bool)
                           {
                               Element e;
                               e.start = s;
                               e.dur = len;
                               // Only values shorter than a beat are written as triplets; a
                               // quarter note filling a triplet beat stays plain.
                               const bool trip = work.tripletBeat (m.start + s) && std::abs (len - 1) > 1e-6
                                              && len < 0.999999;
                               durToVal (len, trip, e.val);
                               e.voice = voice;
                               e.heads = heads;
                               m.voices[(size_t) voice].push_back (std::move (e));
                               made.emplace_back (mi, m.voices[(size_t) voice].size() - 1);
                           });
        segStart = segEnd;
    }

    // Of three pieces the first ties forward, the middle both ways and the last back; a single
    // piece gets no tie.
    for (size_t k = 0; k < made.size(); ++k)
    {
        auto& e = measures[(size_t) made[k].first].voices[(size_t) voice][made[k].second];
        e.tieFromPrev = k > 0;
        e.tieToNext = k + 1 < made.size();
    }
}

} // namespace

Model buildModel (const veskdaw::Song& song, const Options& options)
{
    const veskdaw::Song& source = options.stand != nullptr ? *options.stand : song;

    Model model;
    model.key = parseKey (song.key);
    model.swing = song.swing.amount > 0.515;
    model.measureCount = measureCountOf (song, source);

    const auto bars = barsOf (source, model.measureCount);
    const double songEnd = source.barStartBeat (model.measureCount);

    std::vector<int> roles;
    model.staves = stavesOf (source, options, roles);

    std::vector<Measure> grid;
    grid.reserve (bars.size());
    for (const auto& b : bars)
    {
        Measure m;
        m.start = b.start;
        m.length = b.length;
        m.num = b.num;
        m.den = b.den;
        m.showMeter = b.showMeter;
        m.groups = groupsFor (b.num, b.den);
        grid.push_back (std::move (m));
    }

    // The song in whole beats: the last measure's end rounded up.
    const double lastEnd = grid.empty() ? 0.0 : grid.back().start + grid.back().length;
    // A last end that is not finite gives zero beats, so the flag table below keeps a sane size.
    const double songBeats = finite (lastEnd) ? std::max (0.0, std::ceil (lastEnd)) : 0.0;

    for (auto& staff : model.staves)
    {
        StaffWork work;
        work.staff = &staff;
        work.source = &source;
        work.key = &model.key;
        // A pitched staff leaves its list empty and is read from its one track.
        work.sourceTracks = staff.tracks.empty() ? std::vector<int> { staff.track } : staff.tracks;
        work.tripletBeats.assign ((size_t) std::min (songBeats + 1, 1e7), 0);

        // With a fixed grid the flags all stay 0, so nothing is written as a triplet.
        if (options.grid <= 0)
            findTripletBeats (work, songBeats);

        // The steps depend on the triplet flags, so those have to be found first.
        const auto notes = quantize (work, options, roles, songEnd);
        const auto voices = voicesOf (notes, staff.drums);

        // Each staff gets its own copy of the empty measures, which addChord then fills; the
        // contexts are built from this copy.
        staff.measures = grid;
        work.prepareContexts();

        for (int v = 0; v < 2; ++v)
        {
            // A chord that the voice split cut down to nothing is left out.
            for (const auto& chord : voices[(size_t) v])
                if (chord.end > chord.start + 1e-6)
                    addChord (work, chord, v);

            // Comes after all of the voice's chords are in place and before the rests, which take
            // what time is still empty.
            if (v == 0 && ! staff.drums)
                build::fillDurations (work);
            build::addRests (work, v);
        }

        // Runs once both voices have their notes and rests.
        build::staffPasses (work, options);
    }

    build::scoreMarks (model, song, source, options);
    return model;
}

} // namespace score
