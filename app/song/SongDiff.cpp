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
    if (r >= 9.2e18) return std::numeric_limits<juce::int64>::max();
    if (r <= -9.2e18) return std::numeric_limits<juce::int64>::min();
    return (juce::int64) r;
}

int roundToInt32 (double v)
{
    const auto r = roundToInt64 (v);
    return (int) std::clamp<juce::int64> (r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

bool sameNumber (double a, double b)
{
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
        if (k[0] != o.k[0]) return k[0] < o.k[0];
        if (k[1] != o.k[1]) return k[1] < o.k[1];
        if (k[2] != o.k[2]) return k[2] < o.k[2];
        return k[3] < o.k[3];
    }
};

KeyTuple keyOf (const SongNote& n)
{
    return { { roundToInt32 (n.start * 1000.0), n.pitch, roundToInt32 (n.len * 1000.0),
               roundToInt32 (n.vel * 100.0) } };
}

struct KeyedNote
{
    KeyTuple key;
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
    static const std::vector<SongNote> none;
    const auto& cur = current != nullptr ? *current : none;
    const auto& tk = take != nullptr ? *take : none;

    // Same keys in the same order: nothing added or removed.
    if (cur.size() == tk.size())
    {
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
        if (! sameNumber (x.bar, y.bar) || ! sameNumber (x.bpm, y.bpm) || ! sameNumber (x.curve, y.curve))
            return false;
    }
    return true;
}

juce::String change (const char* what, double oldValue, double newValue, const char* unit = "")
{
    return juce::String (what) + diffNumberText (oldValue) + "->" + diffNumberText (newValue) + unit;
}

void diffTrack (const SongTrack& a, const SongTrack& b, TrackDiff& td)
{
    auto& lines = td.changes;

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

    if (fxSig (a.fx) != fxSig (b.fx))
    {
        const auto desc = fxDesc (b.fx);
        lines.add ("fx: " + (desc.isEmpty() ? juce::String ("(none)") : desc));
    }

    if (autoSig (a.automation) != autoSig (b.automation))
    {
        lines.add ("auto: " + (b.automation.empty() ? juce::String ("(cleared)") : autoDesc (b.automation)));
        td.automation = b.automation;
    }

    if (sendDesc (a.sends) != sendDesc (b.sends))
        lines.add ("sends: " + (b.sends.empty() ? juce::String ("(none)") : sendDesc (b.sends)));

    if (clipSig (a.audioClips) != clipSig (b.audioClips))
    {
        const auto count = (int) b.audioClips.size();
        lines.add ("audio: " + juce::String (count) + " clip" + (count == 1 ? "" : "s"));
    }

    if (a.source.id != b.source.id)
        lines.add ("source->" + b.source.id);
    else if (srcSig (a.source) != srcSig (b.source))
        lines.add ("source params");
}
} // namespace

juce::String diffNumberText (double value)
{
    auto s = juce::String (value, 2);

    if (s.containsChar ('.'))
    {
        s = s.trimCharactersAtEnd ("0");
        if (s.endsWithChar ('.'))
            s = s.dropLastCharacters (1);
    }

    return s == "-0" ? juce::String ("0") : s;
}

juce::String fxSig (const std::vector<SongFx>& fx)
{
    juce::String sig;
    for (const auto& e : fx)
    {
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
    for (const auto& lane : lanes)
        parts.add (lane.target + "(" + juce::String ((int) lane.points.size()) + ")");
    return parts.joinIntoString (",");
}

SongDiff diffSongs (const veskdaw::Song& current, const veskdaw::Song& take)
{
    SongDiff diff;
    auto& lines = diff.songChanges;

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

    if (current.key != take.key && take.key.isNotEmpty())
        lines.add ("key " + (current.key.isEmpty() ? juce::String ("(none)") : current.key) + "->" + take.key);

    if (! sameSections (current, take))
        lines.add ("sections changed");

    if (! sameTempoMap (current, take))
        lines.add ("tempo map changed");

    const size_t nCur = current.tracks.size(), nTake = take.tracks.size();
    diff.tracks.resize (std::max (nCur, nTake));

    for (size_t i = 0; i < diff.tracks.size(); ++i)
    {
        auto& td = diff.tracks[i];
        const SongTrack* a = i < nCur ? &current.tracks[i] : nullptr;
        const SongTrack* b = i < nTake ? &take.tracks[i] : nullptr;

        diffNotes (a != nullptr ? &a->notes : nullptr, b != nullptr ? &b->notes : nullptr, td);

        if (a != nullptr && b != nullptr)
            diffTrack (*a, *b, td);
        else if (b != nullptr)
            td.changes.add ("NEW TRACK: " + b->name + " (" + b->source.id + ")");
    }

    return diff;
}

int diffIndexForTrackName (const SongDiff& diff, const veskdaw::Song& current,
                           const veskdaw::Song& take, const juce::String& name)
{
    if (name.isEmpty() || diff.tracks.empty())
        return -1;

    for (size_t j = 0; j < diff.tracks.size(); ++j)
    {
        const SongTrack* t = j < current.tracks.size() ? &current.tracks[j]
                           : j < take.tracks.size()    ? &take.tracks[j]
                                                       : nullptr;
        if (t != nullptr && t->name == name)
            return (int) j;
    }

    return -1;
}
