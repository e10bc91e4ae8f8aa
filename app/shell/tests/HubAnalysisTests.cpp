// The analysis jobs wired into the hub, with stand-in tools in the scratch
// payload (its interpreter is a shell): the ruler's chords and energy, the
// master check's verdict for the rack, and auto-master as one undo step.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/Chords.h>
#include <song/SongFile.h>

#include <gtest/gtest.h>

namespace
{
// The payload's interpreter runs the stand-in tools with /bin/sh.
void standInTools (const juce::File& root, std::initializer_list<std::pair<const char*, juce::String>> tools)
{
    auto python = root.getChildFile (".venv/bin/python");
    python.getParentDirectory().createDirectory();
    python.replaceWithText ("#!/bin/sh\nexec /bin/sh \"$@\"\n", false, false, "\n");
    python.setExecutePermission (true);
    root.getChildFile ("tools").createDirectory();
    for (auto& [name, body] : tools)
        root.getChildFile ("tools").getChildFile (name).replaceWithText (body, false, false, "\n");
}

// Formats at most the first count runs as "beat:chord" separated by spaces. The clamp to the
// list's size means too few runs show up as a shorter string in the failure text, not as a read
// past the end.
juce::String runsOf (const Ruler& r, size_t count)
{
    juce::StringArray t;
    for (size_t i = 0; i < std::min (count, r.chordRuns.size()); ++i)
        t.add (juce::String (r.chordRuns[i].first) + ":" + r.chordRuns[i].second);
    return t.joinIntoString (" ");
}
} // namespace

TEST (HubAnalysis, TheRulerShowsTheSongsChordsAndTheVoteFillsSongsWithout)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    standInTools (env.root, { { "chordvote.py", "echo 'CHORDS_JSON {\"chords\": [{\"chord\": \"Am\", \"bar\": 1}, "
                                                "{\"chord\": \"Am\", \"bar\": 2}, {\"chord\": \"F\", \"bar\": 3}]}'\n" },
                              { "energy_curve.py", "echo 'ENERGY_JSON {\"curve\": [0.2, 0.6, 1]}'\n" } });
    MainComponent hub;
    hub.setSize (1400, 900);
    ASSERT_EQ (hub.getStore().songName, "demo_track");
    EXPECT_EQ (hub.getArrangement().ruler.chordRuns.size(), 32u);
    EXPECT_EQ (runsOf (hub.getArrangement().ruler, 3), "0:Am 4:F 8:C");

    // A song that declares chords never starts the vote.
    hub.getAnalysis().rulerJobs().refreshChords();
    EXPECT_FALSE (pumpUntil ([&] { return hub.getArrangement().ruler.chordRuns.size() != 32u; }, 600));

    // A duplicated section carries its chords, and the ruler follows the edit.
    const auto chordsBefore = hub.getStore().song.chords.size();
    // Emptied by hand so that the comparison below can pass only if the section command itself
    // refills the ruler.
    hub.getArrangement().ruler.chordRuns.clear();
    hub.sectionCommand ("duplicate", 0);
    EXPECT_GT (hub.getStore().song.chords.size(), chordsBefore);
    const auto moved = chordRuns (hub.getStore().song);
    ASSERT_EQ (hub.getArrangement().ruler.chordRuns.size(), moved.size());
    // The sizes were asserted equal above, so one index serves both lists. A single flag gives one
    // failure message with the first eight runs.
    bool same = true;
    for (size_t i = 0; i < moved.size(); ++i)
        same = same && hub.getArrangement().ruler.chordRuns[i].first == moved[i].beat && hub.getArrangement().ruler.chordRuns[i].second == moved[i].symbol;
    EXPECT_TRUE (same) << runsOf (hub.getArrangement().ruler, 8);

    // Without chords the ruler is empty until the vote answers.
    auto plain = juce::JSON::parse (env.root.getChildFile ("songs/v1_test.json"));
    // The var refers to a shared object, so removing the property through this pointer also
    // changes what toString writes below. The assertion keeps a failed parse from being
    // dereferenced.
    ASSERT_NE (plain.getDynamicObject(), nullptr);
    plain.getDynamicObject()->removeProperty ("chords");
    const auto file = env.root.getChildFile ("songs/plain.json");
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (plain)));
    ASSERT_TRUE (hub.loadSong (file));
    EXPECT_TRUE (hub.getArrangement().ruler.chordRuns.empty());
    EXPECT_TRUE (hub.getArrangement().ruler.energy.empty());
    hub.getAnalysis().rulerJobs().refreshChords();
    hub.getAnalysis().rulerJobs().refreshEnergy ({});
    // Chords and energy come from two separate jobs, so the wait needs both to have arrived, in
    // whichever order they finish.
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.getArrangement().ruler.chordRuns.empty() && ! hub.getArrangement().ruler.energy.empty(); }, 5000));
    // Bars 1 and 2 are both Am and merge into one run at beat 0. F in bar 3 starts at (3 - 1) * 4
    // = beat 8. Asking for five runs would expose a surplus one.
    EXPECT_EQ (runsOf (hub.getArrangement().ruler, 5), "0:Am 8:F");
    EXPECT_EQ (hub.getArrangement().ruler.energy, (std::vector<float> { 0.2f, 0.6f, 1.0f }));
}

TEST (HubAnalysis, MasterCheckVerdictAndAutoMasterAsOneUndoStep)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // The check fails at -19.2 LUFS, and the mastering tool answers with a chain of two devices.
    // That tool writes its progress to stderr and its JSON result to stdout.
    standInTools (env.root,
                  { { "master_report.py",
                      "echo '{\"pass\": false, \"score\": 0.5, \"target\": \"generic -14 LUFS\", \"fix_first\": "
                      "\"loudness\", \"metrics\": {\"lufs\": -19.2}, \"checks\": []}'\n" },
                    { "auto_master.py",
                      "echo 'auto-master pass 1' >&2\n"
                      "echo '{\"master\": [{\"type\": \"faustfx\", \"id\": \"fx_trim\", \"params\": {\"level\": 5}}, "
                      "{\"type\": \"limiter\", \"id\": \"master_limiter\", \"params\": {\"ceiling\": -1}}], "
                      "\"masterGainDb\": 0, \"report\": {\"pass\": true, \"target\": \"generic -14 LUFS\"}, \"pass\": true, "
                      "\"iterations\": 2, \"before\": {\"lufs\": -19.2}, \"after\": {\"lufs\": -14.1}, "
                      "\"target\": \"generic -14 LUFS\", \"moves\": [\"gain stage +0.0 dB -> +5.0 dB\"]}'\n" } });
    MainComponent hub;
    hub.setSize (1400, 900);
    int changes = 0;
    hub.onMasterJobsChanged = [&] { ++changes; };
    // A reference, so later reads see the chain that auto-master puts in, while the next line
    // copies the old chain to compare with after the undo.
    auto& song = hub.getStore().song;
    const auto before = song.master;
    ASSERT_EQ (before.size(), 1u);

    hub.runMasterCheck();
    EXPECT_TRUE (hub.getMasterJobs().checking());
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.getMasterJobs().checking(); }, 5000));
    EXPECT_EQ (hub.getMasterJobs().verdict()["fix_first"].toString(), "loudness");
    EXPECT_EQ (hub.getStatusText(), "master check: FIX loudness  |  -19.2 LUFS  |  generic -14 LUFS");
    // Counts the notifications from setting the hook to the end of the check, before auto-master
    // adds its own. A change in how often the jobs notify must update this number.
    EXPECT_EQ (changes, 3);

    hub.runAutoMaster();
    EXPECT_TRUE (hub.getMasterJobs().mastering());
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.getMasterJobs().mastering(); }, 5000));
    EXPECT_EQ (hub.getStatusText(), "auto-master: PASS in 2 passes  |  -19.2 -> -14.1 LUFS  |  generic -14 LUFS");
    ASSERT_EQ (song.master.size(), 2u);
    EXPECT_EQ (song.master[0].id, "fx_trim");
    // The verdict has turned from the check's fail to a pass although the test ran no second
    // check.
    EXPECT_TRUE ((bool) hub.getMasterJobs().verdict()["pass"]);
    // Read back from the song file, because the song in memory alone would not prove that the new
    // chain was saved.
    veskdaw::Song saved;
    ASSERT_TRUE (veskdaw::parseSong (hub.getStore().songFile, saved));
    ASSERT_EQ (saved.master.size(), 2u) << "the new chain is saved";
    EXPECT_EQ (saved.master[1].id, "master_limiter");

    hub.undo();
    ASSERT_EQ (song.master.size(), 1u) << "one undo restores the chain from before";
    EXPECT_EQ (song.master[0].id, before[0].id);
}
