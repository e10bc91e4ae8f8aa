// buildModel, second half: per voice the duration fill and the rests; per
// staff the accidentals, displaced heads, beams, stems, onsets, extent,
// accents, dynamics, hairpins and ghost strikes; then the score-wide marks.

#include "score/BuildInternal.h"
#include "score/Spelling.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace score
{
namespace build
{
namespace
{

// Stability matters: elements with equal starts keep the order they were added in, so repeated
// sorting never reshuffles them.
void sortByStart (std::vector<Element>& v)
{
    std::stable_sort (v.begin(), v.end(), [] (const Element& a, const Element& b) { return a.start < b.start; });
}

// The largest length among the song notes an element shows.
double songLength (const StaffWork& work, const Element& e)
{
    double len = 0.0;
    for (const auto& h : e.heads)
    {
        const auto& tracks = work.source->tracks;
        if (h.src.track < 0 || h.src.track >= (int) tracks.size())
            continue;
        // Heads whose track or note index falls outside the song are skipped, so an element with
        // no valid source yields length 0.
        const auto& notes = tracks[(size_t) h.src.track].notes;
        if (h.src.note >= 0 && h.src.note < (int) notes.size())
            len = std::max (len, notes[(size_t) h.src.note].len);
    }
    return len;
}

// Maps a velocity to one of six levels, 0 to 5. Each bound belongs to the level above it, and
// values under 0.30 or from 0.86 up take the end levels; 0.60, for instance, gives 3.
int dynLevel (double v)
{
    return v < 0.30 ? 0 : v < 0.45 ? 1 : v < 0.58 ? 2 : v < 0.72 ? 3 : v < 0.86 ? 4 : 5;
}

// One sounding note element of a staff, for the accent and dynamics passes.
struct Ev
{
    // Both are absolute beats of the song, not offsets in the measure.
    double start = 0.0, end = 0.0;
    float vel = 0.0f;
    // Points into a measure's voice vector, so the list goes stale as soon as elements are
    // inserted, removed or sorted there.
    Element* element = nullptr;
};

// Decides which heads print an accidental by replaying each measure in time order, with both
// voices sharing one table of the alterations in force.
void accidentals (Staff& staff, const KeySig& key)
{
    // Turns a clef-relative head position into a line number whose remainder by 7 is the scale
    // step. Position 0 becomes step 4 in bass clef (18 % 7) and step 2 otherwise (30 % 7).
    const int lineOffset = staff.clef == clefBass ? 18 : 30;

    std::vector<std::pair<int, int>> table; // diatonic line, alteration in force
    std::vector<Element*> order;

    for (auto& m : staff.measures)
    {
        // An accidental holds only to the barline, so every measure starts again from the key
        // signature.
        table.clear();
        order.clear();
        for (auto& voice : m.voices)
            for (auto& e : voice)
                order.push_back (&e);
        // At equal starts voice 0 stays ahead of voice 1, because its elements were pushed first.
        std::stable_sort (order.begin(), order.end(), [] (const Element* a, const Element* b) { return a->start < b->start; });

        for (auto* e : order)
            for (auto& h : e->heads)
            {
                const int line = h.pos + lineOffset;
                auto it = std::find_if (table.begin(), table.end(), [line] (const auto& t) { return t.first == line; });
                // The alteration a reader would assume: the last one recorded on this line in the
                // measure, else the key's. The double modulo keeps negative lines in 0 to 6, so -3
                // becomes step 4.
                const int expected = it != table.end() ? it->second : keyAlter (key, ((line % 7) + 7) % 7);

                // A tied head prints nothing but is still recorded, so later heads on its line are
                // judged against it. Where the key leaves a line unaltered, a head with alteration
                // 1 prints 1, a repeat prints nothing, and a following 0 prints 0 as the
                // cancelling sign.
                if (e->tieFromPrev || h.alter != expected)
                {
                    if (! e->tieFromPrev)
                        h.accidental = h.alter;
                    if (it != table.end())
                        it->second = h.alter;
                    else
                        table.emplace_back (line, h.alter);
                }
            }
    }
}

// Heads one position apart would overlap, so every second one of a cluster moves aside: positions
// 3, 4, 5 displace only the 4. This compares neighbours, so heads must be in ascending position
// order.
void displacedHeads (Staff& staff)
{
    for (auto& m : staff.measures)
        for (auto& voice : m.voices)
            for (auto& e : voice)
                for (size_t i = 1; i < e.heads.size(); ++i)
                    e.heads[i].displaced = e.heads[i].pos == e.heads[i - 1].pos + 1 && ! e.heads[i - 1].displaced;
}

bool plainEighths (const std::vector<Element>& voice, const std::vector<int>& run)
{
    for (int i : run)
        if (voice[(size_t) i].val.type != 8 || voice[(size_t) i].val.triplet)
            return false;
    return true;
}

// Collects runs of beamable elements inside each beat group, joins some of them in 4/4, then
// stores each beam and writes its index into its elements. Voices must be sorted by start and
// already hold their rests, since a rest ends a run.
void beams (Measure& m)
{
    // Running sums of the group lengths: groups 1, 1, 2 give the bounds 0, 1, 2, 4.
    std::vector<double> bounds { 0.0 };
    for (double g : m.groups)
        bounds.push_back (bounds.back() + g);

    for (int v = 0; v < 2; ++v)
    {
        const auto& voice = m.voices[(size_t) v];
        std::vector<std::vector<int>> candidates;
        std::vector<int> run;

        // A run of one element gets no beam and is dropped; the run is emptied either way.
        auto close = [&]
        {
            if (run.size() >= 2)
                candidates.push_back (run);
            run.clear();
        };

        // The end of the group that holds s. Past the last bound it returns a huge value, so
        // whatever remains counts as one group.
        auto groupEnd = [&] (double s)
        {
            for (size_t j = 1; j < bounds.size(); ++j)
                if (s < bounds[j] - 1e-6)
                    return bounds[j];
            return 1e300;
        };

        double currentEnd = voice.empty() ? 0.0 : groupEnd (voice.front().start);

        for (size_t i = 0; i < voice.size(); ++i)
        {
            const auto& e = voice[i];
            if (e.start >= currentEnd - 1e-6)
            {
                close();
                currentEnd = groupEnd (e.start);
            }

            // Rests and values longer than an eighth cannot carry a beam, so they also split the
            // run around them.
            if (e.rest || e.val.type < 8)
            {
                close();
                continue;
            }

            // Triplet and plain values never share a beam, even inside one group.
            if (! run.empty() && voice[(size_t) run.back()].val.triplet != e.val.triplet)
                close();

            run.push_back ((int) i);
        }
        // The last run has no following element to close it.
        close();

        // In 4/4 plain eighths of one half-bar share a beam.
        if (m.num == 4 && m.den == 4)
        {
            for (size_t c = 0; c + 1 < candidates.size();)
            {
                auto& a = candidates[c];
                const auto& b = candidates[c + 1];
                const double first = voice[(size_t) a.front()].start;
                const auto& lastEl = voice[(size_t) b.back()];
                const double last = lastEl.start + lastEl.dur;
                // Both runs must lie within beats 0 to 2 or within beats 2 to 4. Pairs of eighths
                // at 0 and 1 join into a beam of four, while pairs at 1 and 2 stay apart because
                // they cross the middle.
                const bool half = (first >= -1e-6 && last <= 2.000001) || (first >= 1.999999 && last <= 4.000001);

                if (half && plainEighths (voice, a) && plainEighths (voice, b))
                {
                    a.insert (a.end(), b.begin(), b.end());
                    // The index stays on c after a join, so the longer beam is next tried against
                    // its new neighbour.
                    candidates.erase (candidates.begin() + (long) c + 1);
                }
                else
                    ++c;
            }
        }

        for (auto& c : candidates)
        {
            // The index is the beam's position in m.beams, taken before the push. Voice 1's beams
            // continue the numbering after voice 0's.
            const int index = (int) m.beams.size();
            for (int i : c)
                m.voices[(size_t) v][(size_t) i].beam = index;
            m.beams.push_back ({ v, std::move (c) });
        }
    }
}

// Groups consecutive triplet values into numbered tuplets. It reads the beam indices to decide on
// brackets, so beams must have run on the measure first.
void tuplets (Measure& m, const StaffWork& work)
{
    for (int v = 0; v < 2; ++v)
    {
        const auto& voice = m.voices[(size_t) v];
        size_t i = 0;
        while (i < voice.size())
        {
            if (! voice[i].val.triplet)
            {
                ++i;
                continue;
            }
            // Adjacent tuplet values from here until they fill whole beats.
            const double from = voice[i].start;
            size_t j = i;
            bool whole = false;
            for (; j < voice.size() && voice[j].val.triplet; ++j)
            {
                // A hole in time ends the chain, because a tuplet must be contiguous.
                if (j > i && std::abs (voice[j].start - (voice[j - 1].start + voice[j - 1].dur)) > 1e-6)
                    break;
                const double span = voice[j].start + voice[j].dur - from;
                // The shortest whole-beat span closes the tuplet. Three elements of 1/3 beat close
                // at 1, while three of 2/3 beat pass 2/3 and 4/3 and close at 2.
                if (span > 0.999999 && std::abs (span - std::round (span)) < 1e-6)
                {
                    whole = true;
                    break;
                }
            }
            if (! whole)
            {
                // No whole span was found: the scanned stretch gets no tuplet and the search
                // resumes after it, moving at least one element on so the loop ends.
                i = std::max (j, i + 1);
                continue;
            }
            Measure::Tuplet t;
            t.voice = v;
            t.first = (int) i;
            t.last = (int) j;
            // The beat lookup takes absolute beats, hence the measure start is added.
            t.number = work.sixthsBeat (m.start + from) ? 6 : 3;
            const int b = voice[i].beam;
            // The bracket is left out only when one beam covers exactly the tuplet's elements; an
            // unbeamed tuplet, or one inside a longer beam, keeps it.
            t.bracket = ! (b >= 0 && m.beams[(size_t) b].elements.front() == (int) i
                           && m.beams[(size_t) b].elements.back() == (int) j);
            m.tuplets.push_back (t);
            i = j + 1;
        }
    }
}

void stems (Measure& m, bool drums)
{
    // A voice counts even if it holds only rests. This relies on addRests leaving an empty voice 1
    // empty; otherwise every measure would be treated as two-voiced.
    const bool both = ! m.voices[0].empty() && ! m.voices[1].empty();

    for (int v = 0; v < 2; ++v)
        for (auto& e : m.voices[(size_t) v])
        {
            if (e.rest || e.heads.empty())
                continue;

            if (drums || both)
            {
                // With two voices or drums the direction tells the voices apart: voice 0 up, voice
                // 1 down, whatever the pitch.
                e.stemUp = v == 0;
                continue;
            }

            // The head farthest from position 4 decides, the earlier head winning a tie. A stem
            // goes up only when that head lies below 4; at 4 itself it goes down.
            const Head* far = &e.heads.front();
            for (const auto& h : e.heads)
                if (std::abs (h.pos - 4) > std::abs (far->pos - 4))
                    far = &h;
            e.stemUp = far->pos < 4;
        }

    // Every beam already has a single direction here, since it belongs to one voice.
    if (drums || both)
        return;

    // Beamed stems must agree, so each element votes with its own direction. Two up and two down
    // sum to 0, which counts as up.
    for (const auto& beam : m.beams)
    {
        auto& voice = m.voices[(size_t) beam.voice];
        int up = 0;
        for (int i : beam.elements)
            up += voice[(size_t) i].stemUp ? 1 : -1;
        for (int i : beam.elements)
            voice[(size_t) i].stemUp = up >= 0;
    }
}

// Lists the distinct start offsets of both voices, rests included, in ascending order.
void onsets (Measure& m)
{
    // Comparing whole ticks merges starts that differ only by floating-point error. At 5040 per
    // beat, thirds (1680), sixths (840) and eighths of a beat (630) are all exact.
    std::vector<long> ticks;
    for (const auto& voice : m.voices)
        for (const auto& e : voice)
            ticks.push_back (std::lround (e.start * 5040.0));
    std::sort (ticks.begin(), ticks.end());
    ticks.erase (std::unique (ticks.begin(), ticks.end()), ticks.end());

    m.onsets.clear();
    for (long t : ticks)
        m.onsets.push_back ((double) t / 5040.0);
    // A measure always has at least one onset, even with no elements.
    if (m.onsets.empty())
        m.onsets.push_back (0.0);
}

void extent (Staff& staff)
{
    // The start values are inverted, so low stays above high when the staff has no heads and the
    // default range 0 to 8 is used.
    int low = 1 << 30, high = -(1 << 30);
    for (const auto& m : staff.measures)
        for (const auto& voice : m.voices)
            for (const auto& e : voice)
                for (const auto& h : e.heads)
                {
                    low = std::min (low, h.pos);
                    high = std::max (high, h.pos);
                }

    // Two positions of margin surround the outermost heads, and the range never shrinks below 0 to
    // 8: a lowest head at 3 keeps 0, one at -1 gives -3.
    staff.lowPos = low <= high ? std::min (0, low - 2) : 0;
    staff.highPos = low <= high ? std::max (8, high + 2) : 8;
}

std::vector<Ev> events (Staff& staff)
{
    std::vector<Ev> evs;
    for (auto& m : staff.measures)
        for (auto& voice : m.voices)
            for (auto& e : voice)
            {
                // Rests have no heads, and a tied continuation is not a new strike.
                if (e.heads.empty() || e.tieFromPrev)
                    continue;
                Ev ev;
                ev.start = m.start + e.start;
                ev.end = ev.start + e.dur;
                // A chord is as loud as its loudest head.
                for (const auto& h : e.heads)
                    ev.vel = std::max (ev.vel, h.vel);
                ev.element = &e;
                evs.push_back (ev);
            }

    std::stable_sort (evs.begin(), evs.end(), [] (const Ev& a, const Ev& b) { return a.start < b.start; });
    return evs;
}

// Compares each event with the average of up to eight events before it. No accent is given until
// six have gone by.
void accents (std::vector<Ev>& evs)
{
    std::deque<float> window;
    for (auto& ev : evs)
    {
        if (window.size() >= 6)
        {
            double sum = 0.0;
            for (float v : window)
                sum += v;
            const double mean = sum / (double) window.size();
            // Both tests must hold. After a mean of 0.6 the ratio asks for 0.78 but the floor of
            // 0.85 decides; after a mean of 0.7 the ratio decides, at 0.91.
            if (ev.vel >= 1.3 * mean && ev.vel >= 0.85f)
                ev.element->marks |= markAccent;
        }
        // The event joins the window only after its own test, so it never raises the average it is
        // measured against.
        window.push_back (ev.vel);
        if (window.size() > 8)
            window.pop_front();
    }
}

// Splits the events into phrases, marks the level at the start of each, then looks for rising and
// falling runs to draw as hairpins.
void dynamics (Staff& staff, const std::vector<Ev>& evs)
{
    // No real level is -1, so the first mark is always written; after that only changes of level
    // are.
    int current = -1;
    auto mark = [&] (double beat, int level)
    {
        if (level != current)
        {
            staff.dyns.push_back ({ beat, level });
            current = level;
        }
    };

    size_t first = 0;
    while (first < evs.size())
    {
        size_t last = first;
        // A phrase goes on while the next event starts less than 2 beats after the end of the
        // current one.
        while (last + 1 < evs.size() && evs[last + 1].start - evs[last].end < 2.0)
            ++last;
        const size_t n = last - first + 1;

        double sum = 0.0;
        // The opening level averages up to three events, so one odd first note does not set it
        // alone.
        const size_t head = std::min<size_t> (3, n);
        for (size_t i = 0; i < head; ++i)
            sum += evs[first + i].vel;
        mark (evs[first].start, dynLevel (sum / (double) head));

        for (const bool rising : { true, false })
        {
            // Counted per phrase and direction: at most two rising and two falling hairpins.
            int taken = 0;
            auto endRun = [&] (size_t a, size_t b)
            {
                if (taken >= 2)
                    return;
                // A run counts if it changes by at least 0.18 over at least 2 beats. From 0.50 to
                // 0.65 is too little; from 0.50 to 0.70 over 3 beats gives a hairpin and then
                // level 3.
                const double change = (double) evs[b].vel - (double) evs[a].vel;
                const bool enough = rising ? change >= 0.18 : change <= -0.18;
                if (enough && evs[b].start >= evs[a].start + 2.0)
                {
                    staff.hairs.push_back ({ evs[a].start, evs[b].start, rising });
                    ++taken;
                    // The small offset puts the new level just after the hairpin's end.
                    mark (evs[b].start + 0.001, dynLevel (evs[b].vel));
                }
            };

            size_t runStart = first;
            for (size_t i = first + 1; i <= last; ++i)
            {
                const double d = (double) evs[i].vel - (double) evs[i - 1].vel;
                // Steps of up to 0.03 against the direction are tolerated: 0.50, 0.55, 0.53, 0.70
                // is still one rising run.
                if (rising ? d < -0.03 : d > 0.03)
                {
                    endRun (runStart, i - 1);
                    runStart = i;
                }
            }
            // The last run reaches the phrase end without a reversal to close it. A phrase of one
            // event has no change and draws nothing.
            endRun (runStart, last);
        }

        first = last + 1;
    }
}

// Places the notes listed in options.ghostRemoved for the staff's source tracks. The caller must
// have checked that the map exists and that the staff has a measure.
void ghostStrikes (StaffWork& work, const Options& options)
{
    auto& staff = *work.staff;
    for (int t : work.sourceTracks)
    {
        auto it = options.ghostRemoved->find (t);
        if (it == options.ghostRemoved->end())
            continue;

        int role = rolePitched;
        if (staff.drums && t >= 0 && t < (int) work.source->tracks.size())
            role = roleForTrack (work.source->tracks[(size_t) t]);

        for (const auto& n : it->second)
        {
            // A start that is NaN or infinite belongs to no measure.
            if (! std::isfinite (n.start))
                continue;
            GhostStrike g;
            g.measure = measureAt (staff.measures, n.start);
            // The measure index is held in range, so a note beyond the last measure lands in that
            // one with an offset past its end.
            g.offset = n.start - staff.measures[(size_t) g.measure].start;
            g.pos = staff.drums ? drumNote (n.pitch, role).pos : staffPosition (spellPitch (n.pitch, *work.key), staff.clef);
            staff.ghostStrikes.push_back (g);
        }
    }
}

int heldMeasure (double m, int count)
{
    // NaN and minus infinity go to the first measure, plus infinity to the last.
    if (! std::isfinite (m))
        return m > 0 ? count - 1 : 0;
    // Clamping comes before the cast, because converting a double outside int's range is
    // undefined.
    return (int) juce::jlimit (0.0, (double) std::max (0, count - 1), m);
}

void addSyllable (const juce::var& v, std::vector<LyricSyl>& out)
{
    if (! v.isObject() || ! v.hasProperty ("beat") || ! v.hasProperty ("text"))
        return;
    const auto& beat = v["beat"];
    // Only true numbers are accepted as a beat; a string holding digits is skipped.
    if (! (beat.isInt() || beat.isInt64() || beat.isDouble()))
        return;
    out.push_back ({ (double) beat, v["text"].toString() });
}

} // namespace

// Lengthens short notes of voice 0 up to the next note or group end, so that fewer rests are
// needed. It must run before addRests, which fills the time left uncovered.
void fillDurations (StaffWork& work)
{
    static const double roomLengths[] = { 4, 3, 2, 1.5, 1, 0.75, 0.5, 0.375, 0.25, 0.125 };

    for (auto& m : work.staff->measures)
    {
        auto& voice = m.voices[0];
        sortByStart (voice);

        for (size_t i = 0; i < voice.size(); ++i)
        {
            auto& e = voice[i];
            // Triplet values and tied pieces keep their length, since changing one would break the
            // sum they form with their neighbours.
            if (e.rest || e.heads.empty() || e.val.triplet || e.tieToNext || e.tieFromPrev
                || work.tripletBeat (m.start + e.start))
                continue;

            // The limit is the end of the note's beat group or the next element's start, whichever
            // comes first, so a filled note never crosses a group boundary.
            double limit = m.length;
            double bound = 0.0;
            for (double g : m.groups)
            {
                bound += g;
                if (bound > e.start + 1e-6)
                {
                    limit = bound;
                    break;
                }
            }
            if (i + 1 < voice.size())
                limit = std::min (limit, voice[i + 1].start);

            const double room = limit - e.start;
            if (e.dur + 1e-6 >= room)
                continue;
            // Only a room found in the table is filled; 1.25 beats, for example, is not there, so
            // that note stays as it is.
            if (std::none_of (std::begin (roomLengths), std::end (roomLengths),
                              [room] (double r) { return std::abs (r - room) < 1e-6; }))
                continue;

            const double len = songLength (work, e);
            // In a room of 1 beat, a song length of 0.8 gives a full value. A written 0.25 with
            // song length 0.3 becomes the full value with a staccato mark, and a written 0.5 with
            // song length 0.5 stays unchanged and leaves a rest.
            const bool lengthen = len >= 0.72 * room;
            const bool staccato = ! lengthen && e.dur < 0.5 * room - 1e-6;
            if (lengthen || staccato)
            {
                e.dur = room;
                durToVal (room, false, e.val);
                if (staccato)
                    e.marks |= markStaccato;
            }
        }
    }
}

// Finds the stretches no element covers and spells each as rests. work.contexts must be filled
// beforehand, with one entry per measure.
void addRests (StaffWork& work, int v)
{
    struct Gap { double s, e; };
    std::vector<Gap> gaps;
    std::vector<Element> rests;

    for (size_t mi = 0; mi < work.staff->measures.size(); ++mi)
    {
        auto& m = work.staff->measures[mi];
        auto& voice = m.voices[(size_t) v];
        if (v == 1 && voice.empty())
            continue;
        sortByStart (voice);

        gaps.clear();
        rests.clear();
        double cursor = 0.0;
        for (const auto& e : voice)
        {
            if (e.start > cursor + 1e-6)
                gaps.push_back ({ cursor, e.start });
            // Taking the maximum keeps the cursor at the furthest end reached, so a short element
            // under a longer one opens no false gap.
            cursor = std::max (cursor, e.start + e.dur);
        }

        if (v == 1)
        {
            // Voice 1 only rests between its notes.
            if (! gaps.empty() && gaps.front().s < 1e-9 && voice.front().start > 1e-6)
                gaps.erase (gaps.begin());
        }
        else if (m.length > cursor + 1e-6)
            gaps.push_back ({ cursor, m.length });

        const auto& ctx = work.contexts[mi];
        for (const auto& g : gaps)
        {
            if (g.e - g.s <= 1e-6)
                continue;
            // One gap may come back as several pieces, and each becomes its own rest.
            detail::spellSpan (ctx, g.s, g.e, true, 0, [&] (double s, double len, bool)
                               {
                                   Element e;
                                   e.start = s;
                                   e.dur = len;
                                   e.rest = true;
                                   e.voice = v;
                                   // A piece is a triplet value only if it is shorter than a beat
                                   // and starts in a triplet beat.
                                   durToVal (len, work.tripletBeat (m.start + s) && len < 0.999999, e.val);
                                   if (v == 0 && std::abs (s) < 1e-6 && std::abs (len - m.length) < 1e-6)
                                   {
                                       // A rest over the whole measure is written as a whole rest
                                       // whatever the metre, so in 3/4 it replaces the value of 3
                                       // beats. This applies to voice 0 only.
                                       e.fullMeasure = true;
                                       e.val = NoteVal { 1, 0, false };
                                   }
                                   rests.push_back (std::move (e));
                               });
        }

        voice.insert (voice.end(), rests.begin(), rests.end());
        // The rests were appended at the end; the later passes compare neighbours and need time
        // order again.
        sortByStart (voice);
    }
}

// Runs the passes in dependency order: tuplets and stems read the beams, and the event list holds
// pointers into the voices, so no pass after it may add or move elements.
void staffPasses (StaffWork& work, const Options& options)
{
    auto& staff = *work.staff;

    if (! staff.drums)
        accidentals (staff, *work.key);
    displacedHeads (staff);
    for (auto& m : staff.measures)
    {
        beams (m);
        tuplets (m, work);
        stems (m, staff.drums);
        onsets (m);
    }
    extent (staff);

    auto evs = events (staff);
    accents (evs);
    // Fewer than three events are too few to judge a level from, and drum staves get no dynamics.
    if (! staff.drums && evs.size() >= 3)
        dynamics (staff, evs);

    if (options.ghostRemoved != nullptr && ! staff.measures.empty())
        ghostStrikes (work, options);
}

void scoreMarks (Model& model, const veskdaw::Song& shown, const veskdaw::Song& source, const Options& options)
{
    const int count = model.measureCount;

    // Chord bars count from 1 and are rounded, so bar 1 goes to measure 0. Section and tempo bars
    // below count from 0 and are truncated.
    for (const auto& c : source.chords)
        if (c.symbol.isNotEmpty())
            model.chords.push_back ({ heldMeasure (std::round (c.bar) - 1, count), c.symbol });

    for (const auto& s : source.sections)
        model.sections.push_back ({ heldMeasure (std::trunc (s.startBar), count), s.name });

    // The opening tempo comes from the shown song, so entries of the source's tempo map at bar 0
    // are skipped as already covered.
    model.tempos.push_back ({ 0, shown.bpm });
    for (const auto& t : source.tempoMap)
        if (t.bar > 1e-9)
            model.tempos.push_back ({ heldMeasure (std::trunc (t.bar), count), t.bpm });

    const auto lyrics = source.extras.isObject() ? source.extras.getProperty ("lyrics", {}) : juce::var();
    if (const auto* list = lyrics.getArray())
    {
        // The list may hold syllables directly or objects with a "words" array. Both forms are
        // read, direct ones first, and the result is not sorted by beat here.
        for (const auto& member : *list)
            addSyllable (member, model.lyrics);
        for (const auto& member : *list)
            if (member.isObject())
                if (const auto* words = member.getProperty ("words", {}).getArray())
                    for (const auto& w : *words)
                        addSyllable (w, model.lyrics);
    }

    // The first staff whose name contains one of these words, in any case, carries the lyrics;
    // with no match lyricStaff is left untouched.
    if (! model.lyrics.empty())
        for (size_t i = 0; i < model.staves.size(); ++i)
        {
            const auto name = model.staves[i].name.toLowerCase();
            if (name.contains ("vocal") || name.contains ("vox") || name.contains ("voice") || name.contains ("sing"))
            {
                model.lyricStaff = (int) i;
                break;
            }
        }

    // A zero or negative grid falls back to a quarter of a beat.
    model.grid = options.grid > 0 ? options.grid : 0.25;
}

} // namespace build
} // namespace score
