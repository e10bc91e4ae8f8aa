// The delta's rules one by one: which change gives which class words, which
// change declines, and what the patches did to the engine objects.
#include "DeltaTestUtil.h"

#include <engine/bridge/Clips.h>
#include <engine/bridge/EditDelta.h>
#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>

#include <engine/processors/Equaliser.h>

using namespace deltatest;

namespace
{
// Fields not set here, such as chance, keep their defaults, so two notes made with the same
// arguments compare equal.
SongNote n (double start, double len, int pitch = 48, double vel = 0.8)
{
    SongNote x;
    x.start = start;
    x.len = len;
    x.pitch = pitch;
    x.vel = vel;
    return x;
}

// Sets the id and leaves the type at its default; typed() does the reverse for built-in effects
// such as eq and comp. The cases rely on this split to pick which patch rule applies.
SongFx faustFx (const juce::String& id, veskdaw::ParamMap p = {})
{
    SongFx f;
    f.id = id;
    f.params = std::move (p);
    return f;
}

SongFx typed (const juce::String& type, veskdaw::ParamMap p = {})
{
    SongFx f;
    f.type = type;
    f.params = std::move (p);
    return f;
}

// The decay value is stored explicitly so that cases can change it, add a second parameter beside
// it, or remove it. These lead to different class words.
SongTrack faustTrack (const juce::String& name, const juce::String& voice = "kick_808")
{
    SongTrack t;
    t.name = name;
    t.source.kind = "faust";
    t.source.id = voice;
    t.source.params = { { "decay", 0.4f } };
    t.notes = { n (0, 0.5), n (1, 0.5, 50) };
    return t;
}

// Three faust tracks; t0 has the chain [fx_trim, eq] and a send to bus "b",
// which runs fx_trim; the master runs fx_trim.
Song base()
{
    // The bus and the send also keep the song at file version 2, so a case can add a first
    // automation lane without a version change, which would make the delta decline.
    Song s;
    s.bpm = 120;
    s.lengthBars = 1;
    s.tracks = { faustTrack ("t0"), faustTrack ("t1", "hat"), faustTrack ("t2", "snare") };
    s.tracks[0].fx = { faustFx ("fx_trim", { { "level", -3.0f } }), typed ("eq", { { "midGain", 3.0f } }) };
    s.tracks[0].sends = { { "b", -6.0 } };
    s.buses = { { "b", -3.0, { faustFx ("fx_trim", { { "level", -1.0f } }) } } };
    s.master = { faustFx ("fx_trim", { { "level", -0.5f } }) };
    return s;
}

veskdaw::SongAuto lane (const juce::String& target, std::vector<veskdaw::SongAutoPoint> pts)
{
    return { target, std::move (pts) };
}

struct Fixture
{
    // Declared before the Edit so that it is destroyed after it; the Edit is built on this engine
    // and must not outlive it.
    std::unique_ptr<engine::Engine> eng = makeEngine();
    std::unique_ptr<engine::Edit> edit;
    // The song that the Edit currently matches. apply() does not update it, so a test that patches
    // the same Edit several times must assign the new song here after each accepted patch.
    Song a;

    // The Edit is built in the body because it needs both the engine and the song, and the song is
    // the last member to be initialised.
    explicit Fixture (Song s) : a (std::move (s)) { edit = veskdaw::buildEdit (*eng, a); }

    // The class text, or "declined" (then the Edit must be as it was).
    juce::String apply (const Song& b, bool allowCount = true, std::vector<veskdaw::KitLayerMap>* kits = nullptr)
    {
        // Taken before the call, since a declined delta must leave the tracks, plugins and notes
        // as they were, not half patched.
        const auto before = structureOf (*edit);
        juce::String classes;
        if (! veskdaw::applyEditDelta (*edit, a, b, &classes, allowCount, kits))
        {
            EXPECT_EQ (structureOf (*edit), before);
            return "declined";
        }
        // The reference is a new build of B on the same engine. This compares structure only; the
        // rendered sound is compared in the property test.
        auto fresh = veskdaw::buildEdit (*eng, b);
        EXPECT_EQ (structureOf (*edit), structureOf (*fresh)) << classes;
        return classes;
    }
    engine::PluginList& plugins (int track) { return edit->getTrack (track)->getPluginList(); }
};

// One row of a rules table. The change is applied to a copy of A to make B, and the expected text
// is either the class words joined by "+" or "declined", as Fixture::apply returns it.
struct Case
{
    const char* what;
    std::function<void (Song&)> change;
    const char* expected;
    bool allowCount = true;
    std::function<void (Song&)> setup = {};   // applied to both songs
};
} // namespace

TEST (DeltaRules, ClassWordsAndDeclines)
{
    const std::vector<Case> cases {
        { "identical songs", [] (Song&) {}, "noop" },
        { "colour, lock, groove, sections, loop, provenance",
          [] (Song& s)
          {
              // These fields differ between A and B, yet the delta accepts with "noop" and a
              // rebuilt Edit has the same structure, so there is nothing to patch.
              s.tracks[1].color = "#00ff00";
              s.tracks[1].locked = true;
              s.tracks[1].groove = { "mpc", 0.5 };
              s.sections = { { "verse", 0.0 } };
              s.loop = juce::var (2.0);
              s.provenance = juce::var ("agent");
          },
          "noop" },
        { "bpm", [] (Song& s) { s.bpm = 121; }, "declined" },
        { "tempo map", [] (Song& s) { s.tempoMap = { { 0.5, 90, 1 } }; }, "declined" },
        { "one note's velocity", [] (Song& s) { s.tracks[1].notes[0].vel = 0.3; }, "notes" },
        { "notes of a spectral track",
          [] (Song& s)
          {
              s.tracks[2].source = { "spectral", "cap", {}, {} };
              s.tracks[2].notes[0].pitch = 70;
          },
          "declined" },
        { "second of three removed", [] (Song& s) { s.tracks.erase (s.tracks.begin() + 1); }, "trackremove" },
        { "second removed and third renamed",
          [] (Song& s)
          {
              // After the erase, index 1 is the former t2. With the new name, B is t0 and "other",
              // which is no longer A with one track taken out, so the removal cannot be patched.
              s.tracks.erase (s.tracks.begin() + 1);
              s.tracks[1].name = "other";
          },
          "declined" },
        { "track removed, count change not allowed", [] (Song& s) { s.tracks.pop_back(); }, "declined", false },
        { "faust track with a send appended",
          [] (Song& s)
          {
              // The send names the existing bus "b" and the chain holds a Faust effect, so the
              // added track needs nothing new outside itself. The case further down with a send to
              // "nope" shows the opposite.
              auto t = faustTrack ("t3", "snare");
              t.sends = { { "b", -12.0 } };
              t.fx = { faustFx ("fx_softclip") };
              s.tracks.push_back (t);
          },
          "trackadd" },
        { "track appended, count change not allowed", [] (Song& s) { s.tracks.push_back (faustTrack ("t3")); }, "declined", false },
        { "track appended while the song has scenes",
          [] (Song& s)
          {
              s.scenes.add ("A");
              s.tracks.push_back (faustTrack ("t3"));
          },
          "declined" },
        { "appended track sends to no bus",
          [] (Song& s)
          {
              auto t = faustTrack ("t3");
              t.sends = { { "nope", 0.0 } };
              s.tracks.push_back (t);
          },
          "declined" },
        { "appended audio track", [] (Song& s) { auto t = faustTrack ("t3"); t.source.kind = "audio"; s.tracks.push_back (t); }, "declined" },
        { "source id", [] (Song& s) { s.tracks[1].source.id = "snare"; }, "srcswap" },
        { "source params only", [] (Song& s) { s.tracks[1].source.params["decay"] = 0.2f; }, "srcparam" },
        { "source param added", [] (Song& s) { s.tracks[1].source.params["tone"] = 0.2f; }, "srcparam" },
        { "source param removed", [] (Song& s) { s.tracks[1].source.params.clear(); }, "srcswap" },
        { "source swap with a source lane",
          [] (Song& s)
          {
              // The lane drives a parameter of the instrument that a swap would replace. The same
              // id change without the lane gives "srcswap".
              s.tracks[1].automation = { lane ("source.decay", { { 0, 0.2, 0 } }) };
              s.tracks[1].source.id = "snare";
          },
          "declined" },
        { "source kind", [] (Song& s) { s.tracks[1].source.kind = "sample"; }, "declined" },
        { "fx_retune on the master of the new song", [] (Song& s) { s.master[0].id = "fx_retune"; }, "declined" },
        { "fx_retune on a track", [] (Song& s) { s.tracks[2].fx = { faustFx ("fx_retune") }; }, "declined" },
        { "plain Faust effect params", [] (Song& s) { s.tracks[0].fx[0].params["level"] = -9.0f; }, "fxparam" },
        { "plain Faust and eq params",
          [] (Song& s)
          {
              // New values for a Faust effect go to the existing plugin, while new eq values count
              // as a change of chain shape. One chain can therefore yield both words.
              s.tracks[0].fx[0].params["level"] = -9.0f;
              s.tracks[0].fx[1].params["midGain"] = -2.0f;
          },
          "fxparam+fxshape" },
        { "effect bypass", [] (Song& s) { s.tracks[0].fx[0].bypass = true; }, "fxshape" },
        { "effect added", [] (Song& s) { s.tracks[1].fx.push_back (faustFx ("fx_delay")); }, "fxshape" },
        { "effect added, effect lane present",
          [] (Song& s)
          {
              // The lane addresses an effect by its position in the chain and is tied to that
              // plugin's parameter. Adding an effect replaces the chain, so the lane makes the
              // delta decline.
              s.tracks[0].automation = { lane ("fx[0].level", { { 0, -3, 0 } }) };
              s.tracks[0].fx.push_back (faustFx ("fx_delay"));
          },
          "declined" },
        { "vst3 entry in a changed chain",
          [] (Song& s) { s.tracks[1].fx = { faustFx ("vst3: Some Plug"), faustFx ("fx_trim") }; },
          "declined" },
        { "master comp param", [] (Song& s) { s.master[1].params["ratio"] = 3.0f; }, "declined", true,
          [] (Song& s) { s.master.push_back (typed ("comp", { { "ratio", 2.0f } })); } },
        { "master Faust params beside a comp", [] (Song& s) { s.master[0].params["level"] = -4.0f; }, "fxparam", true,
          [] (Song& s) { s.master.push_back (typed ("comp", { { "ratio", 2.0f } })); } },
        { "master effect added", [] (Song& s) { s.master.push_back (faustFx ("fx_softclip")); }, "declined" },
        { "master Faust params", [] (Song& s) { s.master[0].params["level"] = -4.0f; }, "fxparam" },
        { "master gain", [] (Song& s) { s.masterGainDb = -2.0; }, "mix" },
        { "track gain, pan and mute",
          [] (Song& s)
          {
              // Gain, pan and mute share one class, and the word appears once however many of them
              // change.
              s.tracks[2].gainDb = -4.0;
              s.tracks[2].pan = 0.5;
              s.tracks[2].muted = true;
          },
          "mix" },
        { "bus gain and bus effect params",
          [] (Song& s)
          {
              s.buses[0].gainDb = -9.0;
              s.buses[0].fx[0].params["level"] = 2.0f;
          },
          "mix+fxparam" },
        { "bus effect replaced", [] (Song& s) { s.buses[0].fx = { typed ("eq") }; }, "fxshape" },
        { "bus id", [] (Song& s) { s.buses[0].id = "c"; s.tracks[0].sends[0].bus = "c"; }, "declined" },
        { "send gain", [] (Song& s) { s.tracks[0].sends[0].gainDb = -1.0; }, "send" },
        { "send added", [] (Song& s) { s.tracks[1].sends = { { "b", 0.0 } }; }, "declined" },
        { "rename", [] (Song& s) { s.tracks[2].name = "drums"; }, "name" },
        { "gain lane added", [] (Song& s) { s.tracks[1].automation = { lane ("gainDb", { { 0, -6, 0 }, { 2, 0, 0 } }) }; }, "autocurve" },
        { "master lane added", [] (Song& s) { s.automation = { lane ("masterGainDb", { { 0, -6, 0 } }) }; }, "autocurve" },
        { "lane naming no parameter", [] (Song& s) { s.tracks[0].automation = { lane ("source.nothing", { { 0, 1, 0 } }) }; }, "noop" },
        // without buses, sends or lanes the song file is version 1, and a first
        // lane makes it version 2: the version is not patched
        { "first lane of a version 1 song", [] (Song& s) { s.tracks[1].automation = { lane ("pan", { { 0, 1, 0 } }) }; }, "declined", true,
          [] (Song& s)
          {
              // This runs on the base song before A and B part, so both start as version 1 and
              // only the new lane raises the version of B.
              s.buses.clear();
              s.tracks[0].sends.clear();
          } },
    };

    for (auto& c : cases)
    {
        auto s = base();
        if (c.setup)
            c.setup (s);
        // The setup has to come first, because the Edit is built here. Each case gets its own
        // engine and Edit, so no patch carries over into the next row.
        Fixture f (s);
        Song b = f.a;
        c.change (b);
        EXPECT_EQ (f.apply (b, c.allowCount), juce::String (c.expected)) << c.what;
    }
}

// Changes of automation lanes, of a track and of the song.
TEST (DeltaRules, CurveClassesAndDeclines)
{
    auto withLanes = []
    {
        auto s = base();
        // The cases address these lanes by index: 0 is the gain lane and 1 the effect lane. The
        // song's own lane list holds the master gain lane.
        s.tracks[0].automation = { lane ("gainDb", { { 0, -6, 0 }, { 2, 0, 0 } }), lane ("fx[0].level", { { 0, -3, 0 } }) };
        s.automation = { lane ("masterGainDb", { { 0, -1, 0 } }) };
        return s;
    };
    // Lanes are matched by target, so their order does not matter. Removing a gain lane can be
    // patched, but removing an effect lane cannot. In the last row "fx[00].level" is a different
    // text for the same parameter as "fx[0].level", and two lanes on one parameter decline.
    const std::vector<Case> cases {
        { "gain lane changed", [] (Song& s) { s.tracks[0].automation[0].points[1].v = -2; }, "autocurve" },
        { "gain lane removed", [] (Song& s) { s.tracks[0].automation.erase (s.tracks[0].automation.begin()); }, "autocurve" },
        { "effect lane removed", [] (Song& s) { s.tracks[0].automation.pop_back(); }, "declined" },
        { "effect lane changed", [] (Song& s) { s.tracks[0].automation[1].points[0].v = 2; }, "autocurve" },
        { "lanes reordered", [] (Song& s) { std::swap (s.tracks[0].automation[0], s.tracks[0].automation[1]); }, "noop" },
        { "lane naming no parameter added", [] (Song& s) { s.tracks[0].automation.push_back (lane ("source.nothing", { { 0, 1, 0 } })); }, "noop" },
        { "pan lane added", [] (Song& s) { s.tracks[2].automation = { lane ("pan", { { 0, -1, 0 } }) }; }, "autocurve" },
        { "master lane changed", [] (Song& s) { s.automation[0].points[0].v = -3; }, "autocurve" },
        { "master lane removed", [] (Song& s) { s.automation.clear(); }, "autocurve" },
        { "master effect lane", [] (Song& s) { s.automation.push_back (lane ("master[0].level", { { 0, -2, 0 } })); }, "autocurve" },
        { "two targets on one parameter",
          [] (Song& s) { s.tracks[0].automation.push_back (lane ("fx[00].level", { { 1, 1, 0 } })); },
          "declined" },
    };
    for (auto& c : cases)
    {
        Fixture f (withLanes());
        Song b = f.a;
        c.change (b);
        EXPECT_EQ (f.apply (b, c.allowCount), juce::String (c.expected)) << c.what;
    }
}

TEST (DeltaRules, PatchesKeepOrReplaceTheRightObjects)
{
    Fixture f (base());
    // The instrument sits at position 0 and the effects follow in chain order, so fx[0] of the
    // song is plugin 1 and fx[1] is plugin 2. The addresses kept here tell an update in place from
    // a replacement.
    auto* inst = f.plugins (0)[0];
    auto* trim = f.plugins (0)[1];
    auto* eq = f.plugins (0)[2];
    auto* clip = f.edit->getTrack (0)->getClips()[0].get();

    // parameters reach the existing instances; the clip is refilled in place
    Song b = f.a;
    b.tracks[0].fx[0].params["level"] = -9.0f;
    b.tracks[0].source.params["decay"] = 0.7f;
    b.tracks[0].notes[1].vel = 0.2;
    // The edits above were made in the order effect, source, notes, but the words come out in the
    // delta's own order.
    EXPECT_EQ (f.apply (b), "notes+srcparam+fxparam");
    EXPECT_EQ (f.plugins (0)[0], inst);
    EXPECT_EQ (f.plugins (0)[1], trim);
    EXPECT_EQ (f.edit->getTrack (0)->getClips()[0].get(), clip);
    // Reading the values back from the plugin shows that they reached the kept instance and not
    // just the song.
    EXPECT_FLOAT_EQ (static_cast<veskdaw::FaustFxPlugin*> (trim)->getStoredValues().at ("level"), -9.0f);
    EXPECT_FLOAT_EQ (static_cast<veskdaw::FaustInstrumentPlugin*> (inst)->getStoredValues().at ("decay"), 0.7f);
    // The delta compares A with B, so A must describe what the Edit now holds. Without this the
    // next step would report the notes and parameters again beside the bypass.
    f.a = b;

    // a bypass toggle replaces the chain; the new entry is disabled
    b.tracks[0].fx[1].bypass = true;
    EXPECT_EQ (f.apply (b), "fxshape");
    EXPECT_NE (f.plugins (0)[2], eq);
    EXPECT_NE (dynamic_cast<engine::EqualiserPlugin*> (f.plugins (0)[2]), nullptr);
    // A bypassed effect stays in the list as a disabled plugin, so the positions of the effects do
    // not shift.
    EXPECT_FALSE (f.plugins (0)[2]->isEnabled());
    f.a = b;

    // a swap puts a new instrument at position 0 with the new DSP name
    b.tracks[0].source.id = "hat";
    EXPECT_EQ (f.apply (b), "srcswap");
    auto* swapped = dynamic_cast<veskdaw::FaustInstrumentPlugin*> (f.plugins (0)[0]);
    ASSERT_NE (swapped, nullptr);
    EXPECT_NE (swapped, inst);
    EXPECT_EQ (swapped->getDspName(), "hat");
    f.a = b;

    // all notes gone: the clip goes; notes back: a clip from 0 to 4 beats past the end
    b.tracks[0].notes.clear();
    // The song has no notes for this track any more, and a rebuild would make no clip, so an empty
    // clip must not stay behind.
    EXPECT_EQ (f.apply (b), "notes");
    EXPECT_EQ (f.edit->getTrack (0)->getNumClips(), 0);
    f.a = b;
    b.tracks[0].notes = { n (2, 1) };
    EXPECT_EQ (f.apply (b), "notes");
    // Stops here if no clip came back, because the next line reads the first clip.
    ASSERT_EQ (f.edit->getTrack (0)->getNumClips(), 1);
    // The note ends at beat 3, so the clip's end follows the song length and not the last note:
    // one bar of 4 beats plus 4 is 8 beats of half a second each.
    EXPECT_DOUBLE_EQ (f.edit->getTrack (0)->getClips()[0]->getPosition().getEnd(), 4.0); // (4 + 4 beats) at 120 BPM
}

TEST (DeltaRules, SendGainNeedsOneAuxSendPerSend)
{
    // the first send names no bus, so the build made one aux send for two sends
    auto s = base();
    s.tracks[0].sends = { { "nope", 0.0 }, { "b", -6.0 } };
    Fixture f (s);
    Song b = f.a;
    // Entry 1 of the song's sends is the Edit's first aux send, because "nope" produced none. The
    // positions no longer line up, so the gain cannot be written by index.
    b.tracks[0].sends[1].gainDb = -1.0;
    EXPECT_EQ (f.apply (b), "declined");
}

TEST (DeltaRules, ModulatorsFindTracksByName)
{
    auto s = base();
    veskdaw::SongModulator m;
    // The target path holds the track name "t1", so the link between modulator and track depends
    // on names and not on indices.
    m.target = "tracks.t1.source.decay";
    s.modulators = { m };
    // The rename and the removal touch t2, not the target, and still decline. A swap or a new
    // effect on the target would replace plugins there and declines as well, while new parameter
    // values keep the instance and are patched.
    const std::vector<Case> cases {
        { "rename", [] (Song& x) { x.tracks[2].name = "other"; }, "declined" },
        { "track removed", [] (Song& x) { x.tracks.pop_back(); }, "declined" },
        { "track added", [] (Song& x) { x.tracks.push_back (faustTrack ("t3")); }, "declined" },
        { "source swap of the target track", [] (Song& x) { x.tracks[1].source.id = "snare"; }, "declined" },
        { "effect added on the target track", [] (Song& x) { x.tracks[1].fx = { faustFx ("fx_trim") }; }, "declined" },
        { "source swap of another track", [] (Song& x) { x.tracks[2].source.id = "hat"; }, "srcswap" },
        { "parameters of the target track", [] (Song& x) { x.tracks[1].source.params["decay"] = 0.1f; }, "srcparam" },
    };
    for (auto& c : cases)
    {
        Fixture f (s);
        Song b = f.a;
        c.change (b);
        EXPECT_EQ (f.apply (b, c.allowCount), juce::String (c.expected)) << c.what;
    }
}

TEST (DeltaRules, KitNotesNeedTheKitLayerMap)
{
    auto s = base();
    s.tracks[1].source = { "sample", "kit", {}, {} };
    s.tracks[1].notes = { n (0, 0.5, 36, 0.4) };
    Fixture f (s);
    Song b = f.a;
    // One soft hit, two loud hits on the same note, and a hit on 37, which the kit map below does
    // not list.
    b.tracks[1].notes = { n (0, 0.5, 36, 0.4), n (1, 0.5, 36, 0.9), n (2, 0.5, 36, 0.9), n (3, 0.5, 37, 0.9) };

    // without the build's layer maps the kit notes cannot be written as a build would
    EXPECT_EQ (f.apply (b), "declined");

    // with them, the notes are remapped onto the layers' sampler notes
    veskdaw::KitLayerMap kit;
    // Each layer is an upper velocity limit and its sampler notes. The limit 1.01 lies above full
    // velocity, so a hit at 1.0 still finds the loud layer.
    kit[36] = { { 0.5, { 100 } }, { 1.01, { 101, 102 } } };
    // The list holds one map per track of A, at the track's index. Tracks that are not layered
    // kits keep an empty map.
    std::vector<veskdaw::KitLayerMap> kits (f.a.tracks.size());
    kits[1] = kit;
    juce::String classes;
    // Called directly and not through apply(), which would compare with a fresh build; this map is
    // written by hand and does not come from a build.
    ASSERT_TRUE (veskdaw::applyEditDelta (*f.edit, f.a, b, &classes, true, &kits));
    EXPECT_EQ (classes, "notes");
    auto* clip = dynamic_cast<engine::MidiClip*> (f.edit->getTrack (1)->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    std::vector<int> pitches;
    for (auto& x : clip->getSequence().getNotes())
        pitches.push_back (x.noteNumber);
    // Velocity 0.4 falls in the soft layer and gives 100. The two hits at 0.9 take turns in the
    // loud layer, 102 and then 101. Note 37 has no layers and stays as it is.
    EXPECT_EQ (pitches, (std::vector<int> { 100, 102, 101, 37 }));

    // a kit list of the wrong length counts as none
    std::vector<veskdaw::KitLayerMap> wrong (1);
    // The Edit was patched to b above, so b is now the starting song. Dropping one note is an
    // ordinary notes change, and what makes it decline is the list of 1 map for 3 tracks.
    Song c = b;
    c.tracks[1].notes.pop_back();
    EXPECT_FALSE (veskdaw::applyEditDelta (*f.edit, b, c, &classes, true, &wrong));
}

TEST (DeltaRules, KitLayerListFollowsRemovedAndAddedTracks)
{
    Fixture f (base());
    std::vector<veskdaw::KitLayerMap> kits (3);
    // An entry for note 40 marks the map of the third track, so the test can see where it goes
    // when a track before it is removed.
    kits[2][40] = { { 1.01, { 110 } } };
    Song b = f.a;
    b.tracks.erase (b.tracks.begin() + 1);
    // The call edits the list in place along with the tracks: the marked map moves from index 2 to
    // 1. The class text is optional, and null is passed for it here.
    ASSERT_TRUE (veskdaw::applyEditDelta (*f.edit, f.a, b, nullptr, true, &kits));
    ASSERT_EQ (kits.size(), 2u);
    EXPECT_EQ (kits[1].count (40), 1u);

    Song c = b;
    c.tracks.push_back (faustTrack ("t9"));
    ASSERT_TRUE (veskdaw::applyEditDelta (*f.edit, b, c, nullptr, true, &kits));
    // The added track gets an entry of its own, which keeps the list as long as the track list, as
    // the next delta requires.
    EXPECT_EQ (kits.size(), 3u);
}

TEST (DeltaRules, ComparisonHelpers)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    auto x = n (0, 1);
    auto y = x;
    EXPECT_TRUE (veskdaw::edNotesEqual ({ x }, { y }));
    // The comparison covers the fields beyond time, pitch and velocity too; a difference in chance
    // alone makes the notes unequal.
    y.chance = 0.5;
    EXPECT_FALSE (veskdaw::edNotesEqual ({ x }, { y }));
    EXPECT_FALSE (veskdaw::edNotesEqual ({ x }, { x, x }));
    y = x;
    y.vel = nan;
    // NaN is unequal even to itself, so a note holding it counts as changed when compared with its
    // own copy.
    EXPECT_FALSE (veskdaw::edNotesEqual ({ y }, { y }));

    std::vector<std::pair<juce::String, float>> out;
    EXPECT_TRUE (veskdaw::edParamsDelta ({ { "a", 1.0f } }, { { "a", 1.0f } }, out));
    EXPECT_TRUE (out.empty());
    // A parameter missing from the new map cannot be expressed as a value to set, so the helper
    // returns false. This is why removing a source parameter gives "srcswap" in the table above.
    EXPECT_FALSE (veskdaw::edParamsDelta ({ { "a", 1.0f }, { "b", 2.0f } }, { { "a", 1.0f } }, out));
    // "a" and "c" are new, and "b" goes from 2 to NaN, which counts as a change, so all three are
    // listed, in key order. The output vector is reused from the calls above and must hold no
    // leftovers.
    EXPECT_TRUE (veskdaw::edParamsDelta ({ { "b", 2.0f } },
                                         { { "a", 1.0f }, { "b", std::numeric_limits<float>::quiet_NaN() }, { "c", 3.0f } }, out));
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].first, "a");
    EXPECT_EQ (out[1].first, "b");
    EXPECT_EQ (out[2].first, "c");

    // Plain means that new values can go straight to the running Faust effect. Ids with a
    // plugin-type prefix, and fx_retune, do not qualify.
    EXPECT_TRUE (veskdaw::edIsPlainFaustFx (faustFx ("fx_trim")));
    for (auto* id : { "vst3:x", "nam:x", "clap:x", "fx_retune" })
        EXPECT_FALSE (veskdaw::edIsPlainFaustFx (faustFx (id))) << id;
    // Patchable is the wider test: "nam:" entries and a built-in comp pass it although they are
    // not plain, while "vst3:" fails both, as in the table's case of a changed chain.
    EXPECT_TRUE (veskdaw::edIsPatchableFx (faustFx ("nam:amp")));
    EXPECT_TRUE (veskdaw::edIsPatchableFx (typed ("comp")));
    EXPECT_FALSE (veskdaw::edIsPatchableFx (faustFx ("vst3:x")));
}
