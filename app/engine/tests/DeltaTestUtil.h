/*
 * Makes random but repeatable songs, changes them one edit at a time, and reduces the resulting
 * engine edits to text and sample buffers that two runs can be compared by. A test draws a song
 * from SongGen, lets mutate() alter it in place, feeds it to the code under test, and then
 * compares structureOf() and rendered audio against a second build. Everything random comes from
 * the generator's single rng, so a song depends on the seed and on the exact sequence of calls
 * made before it. The helpers outside SongGen keep no state of their own.
 */
#pragma once
// Shared pieces of the delta tests: an engine with the program's Faust
// plugins, a seeded generator of small songs and of edits to them, and an
// offline render with a comparison that names the first differing sample.

#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/EditDelta.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/plugins/FaustHost.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/model/Engine.h>
#include <engine/playback/Renderer.h>

#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace deltatest
{
using veskdaw::Song;
using veskdaw::SongFx;
using veskdaw::SongNote;
using veskdaw::SongTrack;

inline std::unique_ptr<engine::Engine> makeEngine()
{
    auto e = std::make_unique<engine::Engine> ("delta-test");
    veskdaw::registerVeskdawPlugins (*e);
    return e;
}

using offlinetest::kRate;
using offlinetest::render;

// "" when both buffers hold the same samples, else where they first differ.
inline juce::String firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Must come before the loops: they take their bounds from a alone and index b with them, so a
    // shorter b would be read past its end.
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return "sizes differ";
    // The comparison is exact, with no tolerance. Channels are scanned one after the other, so a
    // difference at channel 0 sample 500 is reported ahead of one at channel 1 sample 3. A NaN in
    // both buffers counts as a difference, because NaN is unequal to itself.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return "channel " + juce::String (ch) + " sample " + juce::String (i) + ": "
                       + juce::String (a.getSample (ch, i), 9) + " vs " + juce::String (b.getSample (ch, i), 9);
    return {};
}

inline float peak (const juce::AudioBuffer<float>& b)
{
    // Starting at zero makes a buffer without channels or samples report 0, the same as silence.
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = juce::jmax (m, b.getMagnitude (ch, 0, b.getNumSamples()));
    return m;
}

// One plugin as structureOf writes it: type, enabled state, the base value
// of every parameter and the points of its curve, a Faust host's DSP name
// and the values given to it.
inline juce::String pluginText (engine::Plugin& p)
{
    juce::String s;
    s << " " << p.getPluginType() << (p.isEnabled() ? "" : "(off)");
    // The cast gives null for other plugin types, so only aux sends add their bus number. Without
    // it two sends to different buses with equal parameters would read the same.
    if (auto* as = dynamic_cast<engine::AuxSendPlugin*> (&p))
        s << "->" << as->getBusNumber();
    if (auto* f = dynamic_cast<veskdaw::FaustHostPlugin*> (&p))
    {
        s << "<" << f->getDspName();
        for (auto& [label, v] : f->getStoredValues())
            s << " " << label << "=" << v;
        s << ">";
    }
    // Curve points follow their parameter directly, as time, value and curve shape, so a point
    // that moved to another parameter changes the text too.
    for (auto* prm : p.getAutomatableParameters())
    {
        s << " " << prm->paramID << "=" << prm->getBaseValue();
        for (auto& pt : prm->getCurve().getPoints())
            s << "|" << pt.time << ":" << pt.value << ":" << pt.curve;
    }
    return s;
}

// What a listener cannot hear but a wrong patch would change: per engine
// track its name, mute, plugins with their parameters and curves, and notes.
inline juce::String structureOf (engine::Edit& edit)
{
    // Tracks, plugins, clips and notes are written in the order the engine holds them, so the same
    // content in another order gives a different text. One line per track keeps a failed
    // comparison readable.
    juce::String s;
    for (auto* t : edit.getTracks())
    {
        s << "[" << t->getName() << (t->isMuted() ? " muted" : "") << "]";
        for (auto* p : t->getPluginList())
            s << pluginText (*p);
        // Only MIDI clips are written; for other clip types the cast is null and the text stays as
        // it is.
        for (auto* c : t->getClips())
            if (auto* mc = dynamic_cast<engine::MidiClip*> (c))
            {
                s << " clip " << mc->getPosition().getEnd() << ":";
                for (auto& n : mc->getSequence().getNotes())
                    s << " " << n.noteNumber << "/" << n.startBeat << "/" << n.lengthInBeats << "/" << n.velocity;
            }
        s << "\n";
    }
    // The master volume plugin is dereferenced unchecked, so the edit must have one. It is written
    // apart from the master list that follows.
    s << "master:" << pluginText (*edit.getMasterVolumePlugin());
    for (auto* p : edit.getMasterPluginList())
        s << pluginText (*p);
    return s;
}

//==============================================================================
// Random small songs made of the built-in Faust voices and effects.
class SongGen
{
public:
    explicit SongGen (unsigned seed) : rng (seed) {}

    // The distribution includes both ends, hence n - 1: pick (6) gives 0 to 5. n must be at least
    // 1, which is why callers test for empty lists before picking an element.
    int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); }
    double uni (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); }
    // One number is drawn whatever p is, so changing a probability does not by itself shift the
    // later draws; what the chosen branch draws does.
    bool chance (double p) { return uni (0.0, 1.0) < p; }
    // Rounds to a multiple of q counted from zero, not from lo. With q 0.5 a drawn 7.3 becomes
    // 14.6 steps, rounds to 15 and returns 7.5. Bounds that are not multiples of q can therefore
    // be missed or overshot by up to half a step.
    double step (double lo, double hi, double q) { return std::round (uni (lo, hi) / q) * q; }

    // A DSP id with the low and high bound of each parameter the generator may set. The effects
    // table uses the same type.
    struct Voice { const char* id; std::vector<std::pair<const char*, std::pair<float, float>>> params; };
    static const std::vector<Voice>& voices()
    {
        // Built once and kept until the program ends, so the references that callers take into the
        // table stay valid.
        static const std::vector<Voice> v {
            { "kick_808", { { "decay", { 0.1f, 0.9f } }, { "drive", { 0.0f, 1.0f } } } },
            { "hat", { { "decay", { 0.02f, 0.3f } }, { "tone", { 0.0f, 1.0f } } } },
            { "snare", { { "body", { 0.0f, 1.0f } }, { "decay", { 0.05f, 0.5f } } } },
            { "sub_808_slide", { { "boom", { 0.0f, 1.0f } }, { "drive", { 0.0f, 1.0f } } } },
        };
        return v;
    }
    static const std::vector<Voice>& effects()
    {
        // effect() indexes this table with 0 to 3, so an added entry is not drawn until the pick
        // there is widened, and a removed one would put the index out of range.
        static const std::vector<Voice> v {
            { "fx_trim", { { "level", { -12.0f, 6.0f } } } },
            { "fx_filter", { { "cutoff", { 300.0f, 12000.0f } }, { "res", { 0.6f, 3.0f } } } },
            { "fx_softclip", { { "drive", { 0.0f, 9.0f } } } },
            { "fx_delay", { { "feedback", { 0.0f, 0.6f } }, { "mix", { 0.0f, 0.5f } }, { "time", { 50.0f, 300.0f } } } },
        };
        return v;
    }

    veskdaw::ParamMap paramsOf (const Voice& v, bool all)
    {
        // With all false each parameter is kept with probability 0.6, so the map may come out
        // partial or empty. A parameter left out is absent from the map, not set to zero.
        veskdaw::ParamMap m;
        for (auto& [name, range] : v.params)
            if (all || chance (0.6))
                m[name] = (float) step (range.first, range.second, 0.01);
        return m;
    }

    SongFx effect()
    {
        SongFx f;
        // Values 0 to 3 choose a Faust effect from the table, 4 an equaliser and 5 a compressor,
        // so two in three effects are Faust ones.
        const int k = pick (6);
        if (k == 4)
        {
            f.type = "eq";
            f.params = { { "midFreq", (float) step (200, 4000, 1) }, { "midGain", (float) step (-9, 9, 0.5) } };
        }
        else if (k == 5)
        {
            f.type = "comp";
            f.params = { { "threshold", (float) step (-30, -6, 1) }, { "ratio", (float) step (1.5, 6, 0.5) } };
        }
        else
        {
            // The type keeps the default of SongFx here; mutate() tells Faust effects from the
            // others by the type "faustfx". Unlike the two types above, which get two parameters
            // each, a Faust effect may end up with none.
            auto& v = effects()[(size_t) (k % 4)];
            f.id = v.id;
            f.params = paramsOf (v, false);
        }
        f.bypass = chance (0.1);
        return f;
    }

    SongNote note (double lengthBeats)
    {
        SongNote n;
        // Starts lie on a quarter-beat grid, the last one a quarter beat before the end: 0 to 3.75
        // for four beats. The length is drawn independently, so a note at 3.75 with length 1.0
        // runs on to 4.75, past the end. lengthBeats must be at least 0.25.
        n.start = step (0, lengthBeats - 0.25, 0.25);
        n.len = step (0.1, 1.0, 0.05);
        n.pitch = 36 + pick (36);
        n.vel = step (0.2, 1.0, 0.01);
        // About 85 in 100 notes are certain to play; the rest get a probability from 0.2 to 0.9.
        n.chance = chance (0.15) ? step (0.2, 0.9, 0.05) : 1.0;
        return n;
    }

    std::vector<SongNote> notes (const Song& s)
    {
        std::vector<SongNote> r;
        const int count = 1 + pick (6);
        for (int i = 0; i < count; ++i)
            r.push_back (note (s.totalBeats()));
        // A stable sort leaves notes with equal starts in the order they were drawn, so one seed
        // gives one note order. A plain sort could order such ties differently between libraries.
        std::stable_sort (r.begin(), r.end(), [] (auto& a, auto& b) { return a.start < b.start; });
        return r;
    }

    veskdaw::SongAuto lane (const juce::String& target, double lo, double hi, const Song& s)
    {
        veskdaw::SongAuto a;
        a.target = target;
        // Two to four points, so that mutate() can reach for the first and last point of a lane
        // without checking.
        const int count = 2 + pick (3);
        double beat = 0;
        for (int i = 0; i < count; ++i)
        {
            // Braces evaluate their elements from left to right, so the value is drawn before the
            // curve. The same calls as plain function arguments would have no fixed order and
            // could change the song between compilers.
            a.points.push_back ({ beat, step (lo, hi, 0.01), chance (0.3) ? step (-1, 1, 0.1) : 0.0 });
            // The gap is at least half a beat, so times strictly increase, and at most an equal
            // share of the song, so the points stay inside it. With 4 beats and 4 points gaps run
            // from 0.5 to 1.0 and the last point falls at beat 3 or earlier.
            beat += step (0.5, s.totalBeats() / count, 0.25);
        }
        return a;
    }

    SongTrack track (const Song& s, int index)
    {
        SongTrack t;
        t.name = "t" + juce::String (index);
        auto& v = voices()[(size_t) pick ((int) voices().size())];
        t.source.kind = "faust";
        t.source.id = v.id;
        t.source.params = paramsOf (v, false);
        t.gainDb = step (-12, 0, 0.5);
        t.pan = step (-1, 1, 0.1);
        t.muted = chance (0.08);
        if (chance (0.7))
            t.notes = notes (s);
        const int nfx = pick (3);
        for (int i = 0; i < nfx; ++i)
            t.fx.push_back (effect());
        // The sends refer to buses by id, so the buses must already be in s when a track is made.
        for (auto& b : s.buses)
            if (chance (0.6))
                t.sends.push_back ({ b.id, step (-18, 0, 1) });
        if (chance (0.3))
            t.automation.push_back (lane ("gainDb", -18, 0, s));
        if (chance (0.2))
            t.automation.push_back (lane ("pan", -1, 1, s));
        // The lane addresses the effect by its slot, so it is added only when slot 0 holds the
        // effect with a "level" parameter. The last test is reached only then, and draws a number
        // only then.
        if (! t.fx.empty() && t.fx[0].id == "fx_trim" && chance (0.4))
            t.automation.push_back (lane ("fx[0].level", -12, 6, s));
        return t;
    }

    Song song()
    {
        // The order of the steps matters: tracks read the buses to make their sends, and the
        // modulator at the end picks among the finished tracks.
        Song s;
        s.bpm = step (100, 160, 1);
        s.lengthBars = 1.0;
        s.masterGainDb = step (-6, 0, 0.5);
        if (chance (0.2))
            s.tempoMap.push_back ({ 0.5, step (80, 180, 1), 0.0 });
        if (chance (0.4))
            s.master.push_back ({ "fx_trim", "faustfx", "", false, { { "level", (float) step (-6, 0, 0.1) } } });
        const int nbus = pick (3);
        for (int b = 0; b < nbus; ++b)
        {
            veskdaw::SongBus bus;
            bus.id = "bus" + juce::String (b);
            bus.gainDb = step (-12, 0, 0.5);
            if (chance (0.7))
                bus.fx.push_back (effect());
            s.buses.push_back (bus);
        }
        // One to three tracks, never none: both the modulator below and mutate() pick a track
        // without checking for an empty list.
        const int ntracks = 1 + pick (3);
        for (int i = 0; i < ntracks; ++i)
            s.tracks.push_back (track (s, i));
        if (chance (0.2))
            s.automation.push_back (lane ("masterGainDb", -12, 0, s));
        if (chance (0.25))
        {
            // an LFO on a track's mix, or a follower of another track
            veskdaw::SongModulator m;
            // A reference into the track list, valid because no track is added or removed after
            // this.
            const auto& target = s.tracks[(size_t) pick ((int) s.tracks.size())].name;
            m.target = "tracks." + target + (chance (0.5) ? ".gainDb" : ".pan");
            m.rateHz = step (1, 8, 0.5);
            m.depth = step (0.2, 0.8, 0.1);
            if (s.tracks.size() > 1 && chance (0.4))
            {
                m.kind = "follower";
                // A track never follows itself: the source is track 0, or track 1 when track 0 is
                // the target. With t2 as target the source is t0.
                m.source = s.tracks[0].name == target ? s.tracks[1].name : s.tracks[0].name;
            }
            s.modulators.push_back (m);
        }
        return s;
    }

    // Cases 0 to 27 plus the default, which stands for 28. A new case needs this raised as well,
    // or the default branch loses its only number.
    static constexpr int numEditKinds = 29;

    // One edit of the kinds the delta handles or must decline: `kind` (0 to
    // numEditKinds - 1), or a random kind when it is negative.
    juce::String mutate (Song& s, int kind = -1)
    {
        // Drawn before the switch, so the track choice uses up a number even for kinds that work
        // on the whole song. The song needs at least one track.
        auto& t = s.tracks[(size_t) pick ((int) s.tracks.size())];
        // A kind past the end wraps, 29 being 0 again, so a plain loop counter can walk through
        // the kinds. The returned text names the attempted edit; "nothing" means the song had no
        // fitting element. A drawn value can equal the old one, so a named edit may still leave
        // the song unchanged.
        switch (kind >= 0 ? kind % numEditKinds : pick (numEditKinds))
        {
            case 0: if (! t.notes.empty()) { t.notes[(size_t) pick ((int) t.notes.size())].vel = step (0.1, 1, 0.01); return "note vel"; }
                    t.notes = notes (s); return "notes to empty track";
            case 1: if (! t.notes.empty()) { t.notes[(size_t) pick ((int) t.notes.size())].pitch = 36 + pick (36); return "note pitch"; }
                    return "nothing";
            // Appended without sorting, so from here on the notes need not be in order of start.
            case 2: t.notes.push_back (note (s.totalBeats())); return "note added";
            case 3: t.notes.clear(); return "notes cleared";
            case 4:
            {
                // The search result is used unchecked, so the source id must be one from voices().
                // The table supplies the range, which lets this also set a parameter the track did
                // not have yet.
                auto& v = *std::find_if (voices().begin(), voices().end(), [&] (auto& x) { return t.source.id == x.id; });
                auto& [name, range] = v.params[(size_t) pick ((int) v.params.size())];
                t.source.params[name] = (float) step (range.first, range.second, 0.01);
                return "source param";
            }
            case 5: if (! t.source.params.empty()) { t.source.params.erase (t.source.params.begin()); return "source param removed"; }
                    return "nothing";
            // The parameters are drawn anew because their names belong to the voice. The pick may
            // land on the same voice, leaving only the parameters changed.
            case 6: { auto& v = voices()[(size_t) pick ((int) voices().size())]; t.source.id = v.id; t.source.params = paramsOf (v, false); return "source swap"; }
            case 7:
                if (! t.fx.empty())
                {
                    auto& f = t.fx[(size_t) pick ((int) t.fx.size())];
                    if (f.type == "faustfx")
                    {
                        auto& v = *std::find_if (effects().begin(), effects().end(), [&] (auto& x) { return f.id == x.id; });
                        auto& [name, range] = v.params[(size_t) pick ((int) v.params.size())];
                        f.params[name] = (float) step (range.first, range.second, 0.01);
                    }
                    else
                        f.params.begin()->second += 1.0f;
                    return "fx param";
                }
                return "nothing";
            case 8: t.fx.push_back (effect()); return "fx added";
            case 9: if (! t.fx.empty()) { t.fx.erase (t.fx.begin() + pick ((int) t.fx.size())); return "fx removed"; } return "nothing";
            case 10: if (! t.fx.empty()) { auto& f = t.fx[(size_t) pick ((int) t.fx.size())]; f.bypass = ! f.bypass; return "fx bypass"; } return "nothing";
            case 11:
                // Takes the first track that has a send, not the one picked above, so the edit
                // happens whenever the song has a send at all.
                for (auto& x : s.tracks)
                    if (! x.sends.empty())
                    {
                        x.sends[(size_t) pick ((int) x.sends.size())].gainDb = step (-24, 0, 1);
                        return "send gain";
                    }
                return "nothing";
            case 12: t.gainDb = step (-12, 3, 0.5); t.pan = step (-1, 1, 0.1); return "mix";
            case 13: t.muted = ! t.muted; return "mute";
            case 14: s.masterGainDb = step (-9, 0, 0.5); return "master gain";
            case 15: if (! s.master.empty()) { s.master[0].params["level"] = (float) step (-9, 3, 0.1); return "master fx param"; } return "nothing";
            case 16:
                if (! s.buses.empty())
                {
                    auto& b = s.buses[(size_t) pick ((int) s.buses.size())];
                    b.gainDb = step (-12, 0, 0.5);
                    if (! b.fx.empty() && chance (0.5))
                        b.fx.clear();
                    return "bus";
                }
                return "nothing";
            // The range -1 to 0 is valid for gain and pan alike. A track that already has such a
            // lane gets a second one for the same target.
            case 17: t.automation.push_back (lane (chance (0.5) ? "gainDb" : "pan", -1, 0, s)); return "lane added";
            case 18: if (! t.automation.empty()) { t.automation.erase (t.automation.begin()); return "lane removed"; } return "nothing";
            case 19: if (! t.automation.empty()) { t.automation[0].points[0].v += 0.25; return "lane changed"; } return "nothing";
            // The offset of 10 keeps new names away from the t0 to t2 of song(): the third track
            // is named t12. Adding may move the list in memory, so t must not be used afterwards.
            case 20: s.tracks.push_back (track (s, (int) s.tracks.size() + 10)); return "track added";
            // The last track is kept, because a following mutate() has to find one.
            case 21: if (s.tracks.size() > 1) { s.tracks.erase (s.tracks.begin() + pick ((int) s.tracks.size())); return "track removed"; } return "nothing";
            case 22: t.name += "x"; t.color = "#ff0000"; return "rename";
            case 23: if (chance (0.5)) { s.bpm += 1; return "bpm"; } s.automation.push_back (lane ("masterGainDb", -9, 0, s)); return "master lane";
            case 24:
                // Works on the first bus whose first effect is a Faust one, and sets the parameter
                // listed first in the table, whether or not the bus had it.
                for (auto& b : s.buses)
                    if (! b.fx.empty() && b.fx[0].type == "faustfx")
                    {
                        auto& v = *std::find_if (effects().begin(), effects().end(), [&] (auto& x) { return b.fx[0].id == x.id; });
                        b.fx[0].params[v.params[0].first] = (float) step (v.params[0].second.first, v.params[0].second.second, 0.01);
                        return "bus fx param";
                    }
                return "nothing";
            case 25:
                if (! t.fx.empty() && t.fx[0].id == "fx_trim")
                {
                    // An existing effect lane gets a new last point; only without one is a lane
                    // added. Repeated calls thus cover both the changed and the added lane.
                    for (auto& l : t.automation)
                        if (l.target.startsWith ("fx["))
                        {
                            l.points.back().v = step (-12, 6, 0.1);
                            return "fx lane changed";
                        }
                    t.automation.push_back (lane ("fx[0].level", -12, 6, s));
                    return "fx lane added";
                }
                return "nothing";
            case 26: if (! t.notes.empty()) { t.notes[0].chance = step (0.1, 1, 0.05); return "note chance"; } return "nothing";
            case 27: s.swing = { "16th", 0.7 }; return "swing";
            default:
                if (! s.automation.empty())
                {
                    s.automation[0].points[0].v -= 1.0;
                    return "master lane changed";
                }
                // Replaces the whole map with a fixed entry, so doing it a second time changes
                // nothing.
                s.meterMap = { { 0.0, 3, 4 } };
                return "meter";
        }
    }

private:
    // Shared by all draws: adding, removing or reordering one anywhere above changes every later
    // song of every seed. The engine's number sequence is fixed by the standard but the
    // distributions are not, so a seed may give other songs with another standard library.
    std::mt19937 rng;
};
} // namespace deltatest
