// Notes of a drum-kit track with velocity layers and round-robin samples: a
// patched clip sends the same sampler notes as a rebuilt one, and sounds the same.
#include "DeltaTestUtil.h"

#include <engine/bridge/EngineUpdater.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

using namespace deltatest;

namespace
{
// A payload root in a temporary folder holding kits/drums: one plain sample
// and a layer group for note 36 (a soft layer, and a loud one with a
// round-robin file), each file a short sine of its own pitch.
struct KitRoot
{
    KitRoot()
    {
        root = juce::File::createTempFile ("veskdaw-delta-kit");
        auto folder = root.getChildFile ("kits").getChildFile ("drums");
        folder.createDirectory();
        writeSine (folder.getChildFile ("plain.wav"), 330.0);
        writeSine (folder.getChildFile ("soft.wav"), 220.0);
        writeSine (folder.getChildFile ("loud.wav"), 440.0);
        writeSine (folder.getChildFile ("loud2.wav"), 880.0);
        folder.getChildFile ("kit.json").replaceWithText (R"({
  "samples": [ { "file": "plain.wav", "keyNote": 38, "minNote": 38, "maxNote": 38 } ],
  "velLayers": [ { "note": 36, "layers": [ { "file": "soft.wav", "velHi": 0.5 },
                                           { "file": "loud.wav", "rr": [ "loud2.wav" ] } ] } ]
})");
        if (auto* old = std::getenv ("VESKDAW_ROOT"))
            previous = old, had = true;
        setenv ("VESKDAW_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }
    ~KitRoot()
    {
        if (had)
            setenv ("VESKDAW_ROOT", previous.c_str(), 1);
        else
            unsetenv ("VESKDAW_ROOT");
        root.deleteRecursively();
    }

    static void writeSine (const juce::File& f, double hz)
    {
        juce::AudioBuffer<float> b (1, 4410);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> out (f.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        out.release();
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    juce::File root;
    std::string previous;
    bool had = false;
};

SongNote hit (double start, int pitch, double vel)
{
    SongNote n;
    n.start = start;
    n.len = 0.25;
    n.pitch = pitch;
    n.vel = vel;
    return n;
}

std::vector<int> sentNotes (engine::Edit& edit, int track)
{
    std::vector<int> r;
    for (auto* c : edit.getTrack (track)->getClips())
        if (auto* mc = dynamic_cast<engine::MidiClip*> (c))
            for (auto& n : mc->getSequence().getNotes())
                r.push_back (n.noteNumber);
    return r;
}
} // namespace

TEST (DeltaKit, PatchedKitNotesMatchARebuild)
{
    KitRoot kit;
    auto eng = makeEngine();
    Song a;
    a.bpm = 120;
    a.lengthBars = 1;
    SongTrack t;
    t.name = "drums";
    t.source = { "sample", "drums", {}, {} };
    t.notes = { hit (0, 36, 0.3) };
    a.tracks = { t };

    veskdaw::EngineUpdater up (*eng);
    up.attachPlayback = false;
    up.rebuildEngine (a);
    ASSERT_EQ (up.getLastBuildErrors(), "");
    ASSERT_EQ (up.getKitLayers().size(), 1u);
    ASSERT_EQ (up.getKitLayers()[0].count (36), 1u) << "the build reports the kit's layers";

    auto b = a;
    b.tracks[0].notes = { hit (0, 36, 0.3), hit (0.5, 36, 0.9), hit (1, 36, 0.9), hit (1.5, 38, 0.9), hit (2, 36, 0.4) };

    // the bare delta without the layer maps declines ...
    juce::String classes;
    EXPECT_FALSE (veskdaw::applyEditDelta (*up.getEdit(), a, b, &classes, true));

    // ... the updater passes them on
    ASSERT_TRUE (up.applyEngineDelta (b, true));
    EXPECT_EQ (up.getLastClasses(), "notes");
    auto fresh = veskdaw::buildEdit (*eng, b);
    EXPECT_EQ (sentNotes (*up.getEdit(), 0), sentNotes (*fresh, 0));
    EXPECT_EQ (sentNotes (*up.getEdit(), 0), (std::vector<int> { 100, 102, 101, 38, 100 }));
    const auto patched = render (*up.getEdit(), 2.0);
    EXPECT_GT (peak (patched), 0.1f);
    EXPECT_EQ (firstDifference (patched, render (*fresh, 2.0)), "");
}
