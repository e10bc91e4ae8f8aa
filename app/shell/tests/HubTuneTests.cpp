// The tune lab wired into the hub, with a stand-in tool in the scratch
// payload (its interpreter is a shell): opening it, a pass applied to the
// selected track's clip as one undo step, a result dropped after a song
// switch, and the live switch.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
// Shell text that finds its files by position: each turn of the loop moves the previous argument
// into src and the current one into out, so the last two arguments end up as source and output.
// With "--report=r.json in.wav out.wav" that gives rep=r.json, src=in.wav and out=out.wav. The
// sleep keeps the pass running long enough for a test to change the song before the result
// arrives.
const char* writingTool =
    "for a in \"$@\"; do case \"$a\" in --report=*) rep=\"${a#--report=}\";; esac; src=\"$out\"; out=\"$a\"; done\n"
    "sleep 0.3\ncp \"$src\" \"$out\"\n"
    "echo '{\"stats\": {\"corrected\": 1, \"events\": 2, \"median_abs_cents_off\": 12, \"resynth_pct\": 30},"
    " \"notes\": [{\"beat0\": 4, \"sung\": \"A4\", \"target_name\": \"A4\", \"cents_moved\": -12, \"reason\": \"chord Am\"}]}' > \"$rep\"\n";

// The fake interpreter hands its arguments to /bin/sh, so retune.py can hold shell text in spite
// of its name. The line ending is given as "\n" because JUCE writes "\r\n" by default, and a
// carriage return would break the "#!" line.
void standInTool (const juce::File& root)
{
    auto python = root.getChildFile (".venv/bin/python");
    python.getParentDirectory().createDirectory();
    python.replaceWithText ("#!/bin/sh\nexec /bin/sh \"$@\"\n", false, false, "\n");
    python.setExecutePermission (true);
    root.getChildFile ("tools").createDirectory();
    root.getChildFile ("tools/retune.py").replaceWithText (writingTool, false, false, "\n");
}

// An audio track with one clip, selected.
int addVox (MainComponent& hub, const juce::File& root)
{
    root.getChildFile ("songs/takes").createDirectory();
    root.getChildFile ("songs/takes/vox.wav").replaceWithText ("RIFF");
    veskdaw::SongTrack vox;
    vox.name = "vox";
    vox.source.kind = "audio";
    veskdaw::SongAudioClip clip;
    clip.file = "songs/takes/vox.wav";
    clip.startBeat = 4.0;
    clip.lengthBeats = 8.0;
    vox.audioClips.push_back (clip);
    auto& song = hub.getStore().song;
    song.tracks.push_back (vox);
    // The track was pushed straight into the song, so the lanes are rebuilt before the new one is
    // selected by its index.
    hub.rebuildLanes();
    const int index = (int) song.tracks.size() - 1;
    hub.selectTrack (index, false);
    return index;
}
} // namespace

TEST (HubTune, PassAppliesAsOneUndoStepAndTheLiveSwitchToo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    standInTool (env.root);
    MainComponent hub;
    hub.setSize (1400, 900);
    const int vox = addVox (hub, env.root);

    hub.openTuneLab();
    EXPECT_TRUE (hub.isTuneLabShown());
    EXPECT_EQ (hub.getStatusText(), veskdaw::tune::TuneDock::openingStatus());
    // The opening line fits the status area whole at a common window size.
    juce::Label* status = nullptr;
    for (auto* c : hub.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getTitle() == "Status")
            status = l;
    ASSERT_NE (status, nullptr);
    // Widened only for the measurement and set back afterwards; the text must fit the label's
    // width less its border.
    hub.setSize (1680, 1020);
    const auto room = status->getBorderSize().subtractedFrom (status->getLocalBounds()).getWidth();
    EXPECT_LE (status->getFont().getStringWidthFloat (hub.getStatusText()), (float) room);
    hub.setSize (1400, 900);

    // Looks the clip up afresh on each call; a reference kept across the tune pass or an undo
    // would dangle if the track or clip vectors were replaced.
    auto clip = [&] () -> const veskdaw::SongAudioClip& { return hub.getStore().song.tracks[(size_t) vox].audioClips[0]; };
    hub.getTuneDock().runTune ("natural", 0.85f, false, {}, false);
    EXPECT_TRUE (hub.getStatusText().startsWith ("context-tune: vox - natural")) << hub.getStatusText();
    ASSERT_TRUE (pumpUntil ([&] { return clip().file != "songs/takes/vox.wav"; }, 10000)) << hub.getStatusText();
    EXPECT_EQ (clip().file, "songs/_tuned_vox_natural.wav");
    EXPECT_EQ (clip().tuning["source"].toString(), "songs/takes/vox.wav");
    EXPECT_EQ (hub.getStatusText(), "tuned vox: 1/2 notes - median 12c off - vocoder 30% - undo reverts");
    // A single undo must take back both the file name and the tuning record, which shows that they
    // were applied as one step.
    hub.undo();
    EXPECT_EQ (clip().file, "songs/takes/vox.wav");
    EXPECT_TRUE (clip().tuning.isVoid());

    // The live switch adds an effect to the track instead of replacing the clip's file, and it too
    // must vanish with one undo.
    hub.getTuneDock().setLiveTune (true, 1.0f, 40.0f);
    const auto& fx = hub.getStore().song.tracks[(size_t) vox].fx;
    ASSERT_FALSE (fx.empty());
    EXPECT_EQ (fx.back().id, "fx_retune");
    hub.undo();
    EXPECT_TRUE (hub.getStore().song.tracks[(size_t) vox].fx.empty());
}

TEST (HubTune, ResultOfASongLeftMeanwhileIsDropped)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    standInTool (env.root);
    MainComponent hub;
    hub.setSize (1400, 900);
    addVox (hub, env.root);
    hub.getTuneDock().runTune ("hard", 1.0f, false, {}, false);
    ASSERT_TRUE (hub.getStatusText().startsWith ("context-tune: vox - hard"));
    // Nothing is pumped between the start of the pass and this load, so the result can only be
    // handled once the other song is in place.
    ASSERT_TRUE (hub.loadSong (env.root.getChildFile ("songs/v1_test.json")));
    ASSERT_TRUE (pumpUntil ([&] { return hub.getStatusText().startsWith ("tune lab: result dropped"); }, 10000))
        << hub.getStatusText();
    // Goes through every clip of the song now loaded, since a late result written by track index
    // could land on an unrelated track.
    for (const auto& t : hub.getStore().song.tracks)
        for (const auto& c : t.audioClips)
            EXPECT_FALSE (c.file.contains ("_tuned_")) << t.name;
}
