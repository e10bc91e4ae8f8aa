/*
 * Compares a current song with a take and describes the differences as short text lines and lists
 * of added and removed notes. diffSongs first collects the song-wide changes, then has matchTracks
 * pair the tracks and fills one entry per pair, or per track found on one side. Notes are compared
 * by rounded integer keys, and chains, lanes and clips by signature strings, so differences below
 * the rounding are not reported. The lookups at the end find an entry by track index or name, and
 * rely on the order in which matchTracks lists its pairs.
 */
#include "SongDiff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using veskdaw::SongAudioClip;
using veskdaw::SongAuto;
using veskdaw::SongBus;
using veskdaw::SongFx;
using veskdaw::SongNote;
using veskdaw::SongSend;
using veskdaw::SongSource;
using veskdaw::SongTrack;

namespace
{
// Rounded to the nearest integer, halves away from zero; NaN gives 0 and the
// ends of the range hold.
juce::int64 roundToInt64 (double v)
{
    if (std::isnan (v))
        return 0;
    const double r = std::round (v);
    // The limit lies a little below 2^63 (about 9.22e18), so each value that reaches the cast fits
    // and the conversion stays defined.
    if (r >= 9.2e18) return std::numeric_limits<juce::int64>::max();
    if (r <= -9.2e18) return std::numeric_limits<juce::int64>::min();
    return (juce::int64) r;
}

int roundToInt32 (double v)
{
    const auto r = roundToInt64 (v);
    // The clamp works on the 64-bit value, before narrowing could wrap it.
    return (int) std::clamp<juce::int64> (r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

bool sameNumber (double a, double b)
{
    // NaN differs from itself under ==; without the second test an unchanged NaN would be reported
    // as a change.
    return a == b || (std::isnan (a) && std::isnan (b));
}

// The four integers of a note's key, as noteKey writes them.
struct KeyTuple
{
    std::array<int, 4> k;

    bool operator== (const KeyTuple& o) const
    {
        return k[0] == o.k[0] && k[1] == o.k[1] && k[2] == o.k[2] && k[3] == o.k[3];
    }

    bool operator< (const KeyTuple& o) const
    {
        // Numeric order, needed for the sort and the merges. It differs from the order of the key
        // texts, so diffNotes sorts its results again at the end.
        if (k[0] != o.k[0]) return k[0] < o.k[0];
        if (k[1] != o.k[1]) return k[1] < o.k[1];
        if (k[2] != o.k[2]) return k[2] < o.k[2];
        return k[3] < o.k[3];
    }
};

KeyTuple keyOf (const SongNote& n)
{
    // Notes that round to the same four integers count as the same note: starts 1.0001 and 1.0002
    // both give 1000. A change in chance alone goes unnoticed, while a note whose velocity goes
    // from 0.8 to 0.9 appears as one removed and one added. The scaling must match noteKey.
    return { { roundToInt32 (n.start * 1000.0), n.pitch, roundToInt32 (n.len * 1000.0),
               roundToInt32 (n.vel * 100.0) } };
}

struct KeyedNote
{
    KeyTuple key;
    // Place in the original vector, used to rank duplicates and to fetch the full note, which the
    // rounded key cannot give back.
    uint32_t index;
};

// The notes of one side, one per key (the last in track order stands for
// its key), sorted by key tuple.
std::vector<KeyedNote> keyedNotes (const std::vector<SongNote>& notes)
{
    std::vector<KeyedNote> keyed;
    keyed.reserve (notes.size());

    for (uint32_t i = 0; i < (uint32_t) notes.size(); ++i)
        keyed.push_back ({ keyOf (notes[i]), i });

    // Ties broken by track order, so that the last of equal keys ends each run.
    std::sort (keyed.begin(), keyed.end(), [] (const KeyedNote& a, const KeyedNote& b)
    {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    });

    // Keep the last of every run of equal keys.
    std::vector<KeyedNote> unique;
    unique.reserve (keyed.size());

    for (size_t i = 0; i < keyed.size(); ++i)
        if (i + 1 == keyed.size() || ! (keyed[i].key == keyed[i + 1].key))
            unique.push_back (keyed[i]);

    return unique;
}

// Orders notes by their key text (code-point order), as a map keyed by the
// text would hold them.
void sortByKeyText (std::vector<SongNote>& notes)
{
    if (notes.size() < 2)
        return;

    // Each key text is built once and kept beside its note, so comparisons need not build it
    // again. The order is that of text, not numbers: "1000:..." comes before "500:...".
    std::vector<std::pair<juce::String, SongNote>> withKeys;
    withKeys.reserve (notes.size());

    for (const auto& n : notes)
        withKeys.emplace_back (noteKey (n), n);

    std::sort (withKeys.begin(), withKeys.end(),
               [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });

    for (size_t i = 0; i < notes.size(); ++i)
        notes[i] = withKeys[i].second;
}

void diffNotes (const std::vector<SongNote>* current, const std::vector<SongNote>* take, TrackDiff& td)
{
    // A missing side counts as an empty list, so a new track reports its notes as added and a
    // removed track as removed, one note per key.
    static const std::vector<SongNote> none;
    const auto& cur = current != nullptr ? *current : none;
    const auto& tk = take != nullptr ? *take : none;

    // Same keys in the same order: nothing added or removed.
    if (cur.size() == tk.size())
    {
        // This shortcut avoids both sorts when nothing changed. It compares position by position,
        // so the same notes in another order fail it and go on to the merge, which then finds no
        // difference either.
        bool same = true;
        for (size_t i = 0; i < cur.size() && same; ++i)
        {
            const auto& x = cur[i];
            const auto& y = tk[i];
            // Equal fields give equal keys without rounding anything.
            same = (x.start == y.start && x.pitch == y.pitch && x.len == y.len && x.vel == y.vel)
                || keyOf (x) == keyOf (y);
        }
        if (same)
            return;
    }

    const auto a = keyedNotes (cur);
    const auto b = keyedNotes (tk);
    size_t i = 0, j = 0;

    // Walks both sorted lists at once, always taking the smaller key. With keys 1, 3 in the
    // current song and 2, 3 in the take, 1 is removed, 2 is added and 3 is skipped on both sides.
    // The end-of-list tests come first in each condition, so neither list is read past its end.
    while (i < a.size() || j < b.size())
    {
        if (j == b.size() || (i < a.size() && a[i].key < b[j].key))
            td.removed.push_back (cur[a[i++].index]);
        else if (i == a.size() || b[j].key < a[i].key)
            td.added.push_back (tk[b[j++].index]);
        else
        {
            ++i;
            ++j;
        }
    }

    sortByKeyText (td.removed);
    sortByKeyText (td.added);
}

bool sameSections (const veskdaw::Song& a, const veskdaw::Song& b)
{
    if (a.sections.size() != b.sections.size())
        return false;
    // Compared by position, so the same sections in another order count as changed.
    for (size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name
            || ! sameNumber (a.sections[i].startBar, b.sections[i].startBar))
            return false;
    return true;
}

bool sameTempoMap (const veskdaw::Song& a, const veskdaw::Song& b)
{
    if (a.tempoMap.size() != b.tempoMap.size())
        return false;
    for (size_t i = 0; i < a.tempoMap.size(); ++i)
    {
        const auto& x = a.tempoMap[i];
        const auto& y = b.tempoMap[i];
        // Exact comparison, without the tolerance that diffSongs allows for the song's bpm.
        if (! sameNumber (x.bar, y.bar) || ! sameNumber (x.bpm, y.bpm) || ! sameNumber (x.curve, y.curve))
            return false;
    }
    return true;
}

juce::String change (const char* what, double oldValue, double newValue, const char* unit = "")
{
    // For example "gain " with -6 and -4.5 gives "gain -6->-4.5".
    return juce::String (what) + diffNumberText (oldValue) + "->" + diffNumberText (newValue) + unit;
}

void diffTrack (const SongTrack& a, const SongTrack& b, TrackDiff& td)
{
    auto& lines = td.changes;

    // The rename line has to stay first: for a renamed track diffSongs inserts "moved" at index 1,
    // directly behind it.
    if (a.name != b.name)
        lines.add ("renamed->" + b.name);
    if (std::abs (a.gainDb - b.gainDb) > 0.01)
        lines.add (change ("gain ", a.gainDb, b.gainDb));
    if (std::abs (a.pan - b.pan) > 0.001)
        lines.add (change ("pan ", a.pan, b.pan));
    if (a.muted != b.muted)
        lines.add (b.muted ? "muted" : "unmuted");
    if (a.color != b.color)
        lines.add ("recolored");

    // The signature covers presets, bypass and parameters, but the line names only the ids in the
    // take's chain. A changed parameter therefore shows as "fx:" with the same chain as before.
    if (fxSig (a.fx) != fxSig (b.fx))
    {
        const auto desc = fxDesc (b.fx);
        lines.add ("fx: " + (desc.isEmpty() ? juce::String ("(none)") : desc));
    }

    if (autoSig (a.automation) != autoSig (b.automation))
    {
        lines.add ("auto: " + (b.automation.empty() ? juce::String ("(cleared)") : autoDesc (b.automation)));
        // The take's lanes are copied only when they differ. Cleared lanes make this an empty
        // list, so the line added above is what tells of the clearing.
        td.automation = b.automation;
    }

    // The description serves as the signature too. Gains are compared at one decimal, so a move
    // from 0 to 0.04 dB is not reported.
    if (sendDesc (a.sends) != sendDesc (b.sends))
        lines.add ("sends: " + (b.sends.empty() ? juce::String ("(none)") : sendDesc (b.sends)));

    if (clipSig (a.audioClips) != clipSig (b.audioClips))
    {
        const auto count = (int) b.audioClips.size();
        lines.add ("audio: " + juce::String (count) + " clip" + (count == 1 ? "" : "s"));
    }

    // A new id hides any parameter differences, as the two sources are then not comparable. With
    // the same id, a change of kind or preset is also reported as "source params".
    if (a.source.id != b.source.id)
        lines.add ("source->" + b.source.id);
    else if (srcSig (a.source) != srcSig (b.source))
        lines.add ("source params");
}
bool sameTrackNames (const veskdaw::Song& a, const veskdaw::Song& b)
{
    // Names must agree at each index. diffSongs stores this result as inPlace, and matchTracks
    // uses it to pair index with index.
    if (a.tracks.size() != b.tracks.size())
        return false;
    for (size_t i = 0; i < a.tracks.size(); ++i)
        if (a.tracks[i].name != b.tracks[i].name)
            return false;
    return true;
}

bool sameSource (const SongSource& a, const SongSource& b)
{
    // Preset and parameters are left out on purpose of the pairing, so a renamed track whose sound
    // was also adjusted can still find its partner.
    return a.kind == b.kind && a.id == b.id;
}

// Keys both sorted lists hold.
size_t sharedKeys (const std::vector<KeyedNote>& a, const std::vector<KeyedNote>& b)
{
    // Both lists must be sorted and free of duplicate keys, as keyedNotes returns them; each
    // shared key is then counted once.
    size_t i = 0, j = 0, n = 0;
    while (i < a.size() && j < b.size())
    {
        if (a[i].key < b[j].key)
            ++i;
        else if (b[j].key < a[i].key)
            ++j;
        else
        {
            ++n;
            ++i;
            ++j;
        }
    }
    return n;
}
// Which paired tracks changed their order: those outside a longest run of
// pairs whose take indices keep the current song's order.
std::vector<bool> movedPairs (const std::vector<std::pair<int, int>>& pairs)
{
    // A track on one side only has no order to compare and stays unmarked. The pairs come with
    // rising current indices, so a group keeps its order exactly when its take indices rise too.
    std::vector<size_t> both;
    for (size_t p = 0; p < pairs.size(); ++p)
        if (pairs[p].first >= 0 && pairs[p].second >= 0)
            both.push_back (p);

    std::vector<bool> moved (pairs.size(), false);
    const size_t n = both.size();
    std::vector<int> len (n, 1), prev (n, -1);
    int bestEnd = -1;
    // len[i] is the length of the longest rising run that ends at pair i, and prev[i] is the pair
    // before it in that run. Take indices 2, 0, 1 give lengths 1, 1, 2: the run 0, 1 is kept and
    // only the first pair counts as moved. On a tie the run that ends earlier wins, so of two
    // swapped tracks the second is marked.
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < i; ++j)
            if (pairs[both[j]].second < pairs[both[i]].second && len[j] + 1 > len[i])
            {
                len[i] = len[j] + 1;
                prev[i] = (int) j;
            }
        if (bestEnd < 0 || len[i] > len[(size_t) bestEnd])
            bestEnd = (int) i;
    }

    // Marks each pair as moved, then follows the best run backwards and clears its members.
    // Without pairs bestEnd is -1 and the second loop does not run.
    for (size_t i = 0; i < n; ++i)
        moved[both[i]] = true;
    for (int i = bestEnd; i >= 0; i = prev[(size_t) i])
        moved[both[(size_t) i]] = false;
    return moved;
}
} // namespace

juce::String diffNumberText (double value)
{
    auto s = juce::String (value, 2);

    // "12.50" becomes "12.5" and "3.00" becomes "3". Zeros are cut only behind a decimal point,
    // since in a whole number they carry value.
    if (s.containsChar ('.'))
    {
        s = s.trimCharactersAtEnd ("0");
        if (s.endsWithChar ('.'))
            s = s.dropLastCharacters (1);
    }

    // A small negative value such as -0.001 is first "-0.00" and then "-0"; the sign is dropped
    // here.
    return s == "-0" ? juce::String ("0") : s;
}

juce::String fxSig (const std::vector<SongFx>& fx)
{
    juce::String sig;
    for (const auto& e : fx)
    {
        // The order of the effects is part of the signature, but that of the parameters is not a
        // concern, since the map keeps them sorted by name. Values count to four decimals.
        sig << e.id << "|" << e.type << "|" << e.preset << "|" << (e.bypass ? "1" : "0") << "|";
        for (const auto& [name, value] : e.params)
            sig << name << "=" << fixed (value, 4) << ",";
        sig << ";";
    }
    return sig;
}

juce::String busSig (const std::vector<SongBus>& buses)
{
    juce::String sig;
    // Holding the chain's own signature makes a change inside a bus effect a change of the bus.
    for (const auto& b : buses)
        sig << b.id << "|" << fixed (b.gainDb, 2) << "|" << fxSig (b.fx) << " ";
    return sig;
}

juce::String autoSig (const std::vector<SongAuto>& lanes)
{
    juce::String sig;
    for (const auto& lane : lanes)
    {
        sig << lane.target << "|";
        // Beats count to a thousandth, values to a ten-thousandth and curves to a hundredth.
        // Values 0.5 and 0.50001 both give 5000, so they compare as equal.
        for (const auto& p : lane.points)
            sig << roundToInt64 (p.beat * 1000.0) << "," << roundToInt64 (p.v * 10000.0) << ","
                << roundToInt64 (p.curve * 100.0) << ";";
    }
    return sig;
}

juce::String clipSig (const std::vector<SongAudioClip>& clips)
{
    juce::String sig;
    for (const auto& c : clips)
        sig << c.file << "|" << fixed (c.startBeat, 3) << "|" << fixed (c.lengthBeats, 3) << "|"
            << fixed (c.gainDb, 2) << "|" << fixed (c.offsetSec, 3) << "|" << fixed (c.sourceBpm, 2) << "|"
            << c.stretch << "|" << fixed (c.fadeInBeats, 2) << "," << fixed (c.fadeOutBeats, 2) << ";";
    return sig;
}

juce::String srcSig (const SongSource& source)
{
    juce::String sig;
    sig << source.kind << "|" << source.id << "|" << source.preset << "|";
    for (const auto& [name, value] : source.params)
        sig << name << "=" << fixed (value, 4) << ",";
    return sig;
}

juce::String fxDesc (const std::vector<SongFx>& fx)
{
    juce::StringArray parts;
    for (const auto& e : fx)
        parts.add (e.id.replace ("fx_", ""));
    return parts.joinIntoString ("+");
}

juce::String sendDesc (const std::vector<SongSend>& sends)
{
    juce::StringArray parts;
    for (const auto& s : sends)
        parts.add (s.bus + fixed (s.gainDb, 1));
    return parts.joinIntoString (",");
}

juce::String autoDesc (const std::vector<SongAuto>& lanes)
{
    juce::StringArray parts;
    // A lane with three points on "pan" reads "pan(3)".
    for (const auto& lane : lanes)
        parts.add (lane.target + "(" + juce::String ((int) lane.points.size()) + ")");
    return parts.joinIntoString (",");
}

SongDiff diffSongs (const veskdaw::Song& current, const veskdaw::Song& take)
{
    SongDiff diff;
    auto& lines = diff.songChanges;

    // The tolerances keep tiny numeric differences out of the list: 120 against 120.005 adds no
    // line.
    if (std::abs (current.bpm - take.bpm) > 0.01)
        lines.add (change ("bpm ", current.bpm, take.bpm));
    if (std::abs (current.swing.amount - take.swing.amount) > 0.001)
        lines.add (change ("swing ", current.swing.amount, take.swing.amount));
    if (std::abs (current.masterGainDb - take.masterGainDb) > 0.01)
        lines.add (change ("master ", current.masterGainDb, take.masterGainDb, " dB"));
    if (std::abs (current.lengthBars - take.lengthBars) > 0.01)
        lines.add (change ("bars ", current.lengthBars, take.lengthBars));

    if (fxSig (current.master) != fxSig (take.master))
        lines.add ("master chain changed");

    if (busSig (current.buses) != busSig (take.buses))
    {
        juce::StringArray parts;
        for (const auto& b : take.buses)
            parts.add (b.id + ":" + fxDesc (b.fx));
        lines.add ("buses: " + (take.buses.empty() ? juce::String ("(none)") : parts.joinIntoString (" ")));
    }

    if (autoSig (current.automation) != autoSig (take.automation))
        lines.add ("song auto: " + (take.automation.empty() ? juce::String ("(cleared)") : autoDesc (take.automation)));

    // A take without a key adds no line, even if the current song has one.
    if (current.key != take.key && take.key.isNotEmpty())
        lines.add ("key " + (current.key.isEmpty() ? juce::String ("(none)") : current.key) + "->" + take.key);

    if (! sameSections (current, take))
        lines.add ("sections changed");

    if (! sameTempoMap (current, take))
        lines.add ("tempo map changed");

    // Both results are needed in full before the loop: whether one pair moved depends on the
    // others, and moved[p] belongs to pairs[p].
    const auto pairs = matchTracks (current, take);
    const auto moved = movedPairs (pairs);
    for (size_t p = 0; p < pairs.size(); ++p)
    {
        const auto [c, t] = pairs[p];
        auto& td = diff.tracks.emplace_back();
        td.currentIndex = c;
        td.takeIndex = t;
        const SongTrack* a = c >= 0 ? &current.tracks[(size_t) c] : nullptr;
        const SongTrack* b = t >= 0 ? &take.tracks[(size_t) t] : nullptr;
        // matchTracks gives each pair at least one valid index, so b is not null when a is.
        td.name = a != nullptr ? a->name : b->name;
        td.takeName = b != nullptr ? b->name : juce::String();

        diffNotes (a != nullptr ? &a->notes : nullptr, b != nullptr ? &b->notes : nullptr, td);

        if (a != nullptr && b != nullptr)
        {
            td.renamed = a->name != b->name;
            diffTrack (*a, *b, td);
            if (moved[p])
                td.changes.insert (td.renamed ? 1 : 0, "moved");
        }
        else if (b != nullptr)
            td.changes.add ("NEW TRACK: " + b->name + " (" + b->source.id + ")");
        else if (a != nullptr)
            td.changes.add ("REMOVED TRACK: " + a->name);
    }

    diff.inPlace = sameTrackNames (current, take);
    return diff;
}

// Pairs in three passes, from the strongest evidence to the weakest: equal names, then shared
// notes, then equal positions. A track paired in one pass is out of reach for the next, so their
// order decides the result. If "Bass" becomes "Sub" with its source and notes kept, the first pass
// leaves both alone and the second joins them.
std::vector<std::pair<int, int>> matchTracks (const veskdaw::Song& current, const veskdaw::Song& take)
{
    const int nCur = (int) current.tracks.size(), nTake = (int) take.tracks.size();
    std::vector<std::pair<int, int>> out;

    // With equal names throughout, each track pairs with its own index, and the costlier note
    // comparison is skipped.
    if (sameTrackNames (current, take))
    {
        for (int i = 0; i < nCur; ++i)
            out.emplace_back (i, i);
        return out;
    }

    std::vector<int> pairOf ((size_t) nCur, -1);
    std::vector<bool> taken ((size_t) nTake, false);

    // Names: the n-th track of a name pairs with the n-th of that name.
    for (int c = 0; c < nCur; ++c)
        for (int t = 0; t < nTake; ++t)
            if (! taken[(size_t) t] && take.tracks[(size_t) t].name == current.tracks[(size_t) c].name)
            {
                pairOf[(size_t) c] = t;
                taken[(size_t) t] = true;
                break;
            }

    // Renames: the same source and more than half of the notes (of the
    // larger side) in common; the best agreement wins, then the nearest.
    std::vector<std::vector<KeyedNote>> takeKeys ((size_t) nTake);
    for (int c = 0; c < nCur; ++c)
    {
        // A track without notes offers nothing to compare here and is left to the position pass.
        if (pairOf[(size_t) c] >= 0 || current.tracks[(size_t) c].notes.empty())
            continue;
        const auto& a = current.tracks[(size_t) c];
        const auto keysA = keyedNotes (a.notes);
        int best = -1;
        size_t bestShared = 0;
        for (int t = 0; t < nTake; ++t)
        {
            const auto& b = take.tracks[(size_t) t];
            if (taken[(size_t) t] || b.notes.empty() || ! sameSource (a.source, b.source))
                continue;
            // Keys of a take track are built on first use and kept for later current tracks. Its
            // notes are not empty at this point, so an empty list means it has not been built yet.
            if (takeKeys[(size_t) t].empty())
                takeKeys[(size_t) t] = keyedNotes (b.notes);
            const auto shared = sharedKeys (keysA, takeKeys[(size_t) t]);
            const auto larger = std::max (keysA.size(), takeKeys[(size_t) t].size());
            // With 6 keys on the larger side, 3 shared are too few and 4 are enough.
            if (shared * 2 <= larger)
                continue;
            // On equal agreement the smaller index distance wins: for current track 2, take track
            // 3 beats take track 0. If the distance is equal too, the earlier one stays. Current
            // tracks choose in order, so an earlier one can claim a partner that a later one would
            // match better.
            if (best < 0 || shared > bestShared
                || (shared == bestShared && std::abs (t - c) < std::abs (best - c)))
            {
                best = t;
                bestShared = shared;
            }
        }
        if (best >= 0)
        {
            pairOf[(size_t) c] = best;
            taken[(size_t) best] = true;
        }
    }

    // Positions: what is left on both sides at one index, with the same source.
    for (int c = 0; c < nCur && c < nTake; ++c)
        if (pairOf[(size_t) c] < 0 && ! taken[(size_t) c]
            && sameSource (current.tracks[(size_t) c].source, take.tracks[(size_t) c].source))
        {
            pairOf[(size_t) c] = c;
            taken[(size_t) c] = true;
        }

    // The order is a contract: an entry for each current track at its own index, with -1 if it has
    // no partner, then the unpaired take tracks. movedPairs and entryForCurrent build on it.
    for (int c = 0; c < nCur; ++c)
        out.emplace_back (c, pairOf[(size_t) c]);
    for (int t = 0; t < nTake; ++t)
        if (! taken[(size_t) t])
            out.emplace_back (-1, t);
    return out;
}

int SongDiff::entryForCurrent (int index) const
{
    if (index < 0)
        return -1;
    // Entries of the current song's tracks come first, in order.
    if (index < (int) tracks.size() && tracks[(size_t) index].currentIndex == index)
        return index;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].currentIndex == index)
            return (int) i;
    return -1;
}

int SongDiff::entryForTake (int index) const
{
    if (index < 0)
        return -1;
    // The direct hit works when the take's track kept its index; after a move or an insertion the
    // scan below finds it.
    if (index < (int) tracks.size() && tracks[(size_t) index].takeIndex == index)
        return index;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].takeIndex == index)
            return (int) i;
    return -1;
}

const TrackDiff* SongDiff::forCurrent (int index) const
{
    const int e = entryForCurrent (index);
    // The pointer leads into tracks, so it is valid only while that vector exists and is not
    // resized.
    return e >= 0 ? &tracks[(size_t) e] : nullptr;
}

const TrackDiff* SongDiff::forTake (int index) const
{
    const int e = entryForTake (index);
    return e >= 0 ? &tracks[(size_t) e] : nullptr;
}

juce::String diffTrackName (const TrackDiff& d, const veskdaw::Song& current, const veskdaw::Song& take)
{
    // Reads the name from the given songs, not from the entry, so they must be the ones that were
    // compared. The take's name serves for new tracks, and the text is empty if neither index
    // fits.
    if (d.currentIndex >= 0 && d.currentIndex < (int) current.tracks.size())
        return current.tracks[(size_t) d.currentIndex].name;
    if (d.takeIndex >= 0 && d.takeIndex < (int) take.tracks.size())
        return take.tracks[(size_t) d.takeIndex].name;
    return {};
}

juce::String diffTakeName (const TrackDiff& d, const veskdaw::Song& current, const veskdaw::Song& take)
{
    // Prefers the take's name; a removed track falls back to its current one.
    if (d.takeIndex >= 0 && d.takeIndex < (int) take.tracks.size())
        return take.tracks[(size_t) d.takeIndex].name;
    return diffTrackName (d, current, take);
}

int diffIndexForTrackName (const SongDiff& diff, const veskdaw::Song& current,
                           const veskdaw::Song& take, const juce::String& name)
{
    if (name.isEmpty() || diff.tracks.empty())
        return -1;

    // Current names are tried over the whole list first. If "A" was renamed to "B" while an old
    // "B" was removed, asking for "B" finds the removed track, not the renamed one.
    for (size_t j = 0; j < diff.tracks.size(); ++j)
        if (diffTrackName (diff.tracks[j], current, take) == name)
            return (int) j;

    // A renamed track under its new name.
    for (size_t j = 0; j < diff.tracks.size(); ++j)
        if (diff.tracks[j].takeIndex >= 0 && diffTakeName (diff.tracks[j], current, take) == name)
            return (int) j;

    return -1;
}
