// The arrangement's hand edits in the window: lanes, keys and the ruler reach
// the edit runner, which saves, files receipts, keeps one undo step per edit
// and refuses while a take waits.
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <song/SongFile.h>
#include <song/SongJson.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <set>

namespace
{
// Trimming first removes the final line feed, so the last entry is a receipt and not an empty
// line. A missing or empty file gives an empty string.
juce::String lastReceipt (const MainComponent& hub)
{
    const auto lines = juce::StringArray::fromLines (hub.getIpcDir().getChildFile ("receipts.jsonl").loadFileAsString().trim());
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

// Parses the song file on disk, so that a test sees what an edit wrote and not what the hub holds
// in memory.
veskdaw::Song saved (MainComponent& hub)
{
    veskdaw::Song s;
    veskdaw::parseSong (hub.getStore().songFile, s);
    return s;
}
} // namespace

TEST (HubEdits, LaneAndKeyBlockEditsSaveFileAReceiptAndOneUndoStep)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& song = hub.getStore().song;
    ASSERT_GE (song.tracks.size(), 2u);
    ASSERT_FALSE (song.tracks[0].notes.empty());
    auto* lane = hub.getLane (0);
    ASSERT_TRUE (lane != nullptr && lane->onSelectAllNotes);
    lane->onSelectAllNotes();
    EXPECT_EQ (lane->selectedNotes.size(), song.tracks[0].notes.size()) << "the lane mirrors the block";

    // A copy, because the edit changes the song's own notes in place of which the old starts are
    // needed twice: for the expected move and after the undo.
    const auto before = song.tracks[0].notes;
    const auto undoDepth = hub.getStore().history.undoStack.size();
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::rightKey))); // nudge by the grid (a 16th)
    const auto& moved = song.tracks[0].notes;
    ASSERT_EQ (moved.size(), before.size());
    // Multisets of pitch and start compare the notes without regard to order and still count equal
    // ones. Starts become whole millionths of a beat, so tiny floating-point differences do not
    // matter.
    std::multiset<std::pair<int, juce::int64>> want, got;
    // A start is held at 0.05 beats before the song's end. In a song of 64 beats a note at 63.75
    // would land on 64.0 and is kept at 63.95.
    const double top = song.totalBeats() - 0.05;
    for (const auto& n : before)
        want.insert ({ n.pitch, juce::roundToInt (std::min (n.start + 0.25, top) * 1e6) });
    for (const auto& n : moved)
        got.insert ({ n.pitch, juce::roundToInt (n.start * 1e6) });
    EXPECT_EQ (got, want);
    // The whole block counts as one step, however many notes moved.
    EXPECT_EQ (hub.getStore().history.undoStack.size(), undoDepth + 1);
    EXPECT_TRUE (hub.getStatusText().startsWith ("THE BLOCK: ")) << hub.getStatusText();
    EXPECT_EQ (saved (hub).tracks[0].notes.size(), moved.size());
    EXPECT_EQ (veskdaw::songToJsonText (saved (hub)), veskdaw::songToJsonText (song)) << "saved at once";
    const auto receipt = lastReceipt (hub);
    EXPECT_TRUE (receipt.contains ("\"tool\": \"hand.block_move\"")) << receipt;
    EXPECT_TRUE (receipt.contains ("\"origin\": \"hand\""));

    hub.undo();
    // Compared index by index, so the undo has to bring back the order of the notes as well as
    // their starts.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_DOUBLE_EQ (song.tracks[0].notes[i].start, before[i].start);

    // Undo rebuilt the lanes, which drops the block. Esc clears a block; a
    // nudge then changes nothing and takes no snapshot.
    EXPECT_TRUE (hub.getLaneSelection().blockEmpty());
    // The lane is fetched again because the undo rebuilt the lanes, and the pointer taken at the
    // start belongs to an old one.
    hub.getLane (0)->onSelectAllNotes();
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (hub.getLaneSelection().blockEmpty());
    const auto depth = hub.getStore().history.undoStack.size();
    hub.commitBlockMove (1.0, 0, false);
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth);
}

TEST (HubEdits, LaneStructureAndRulerSectionEdits)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& song = hub.getStore().song;
    const auto tracks = song.tracks.size();
    const int lanesBefore = hub.getNumLanes();
    // Copied by value, since the edits below shift the tracks and index 0 need not stay the same
    // track.
    const auto name0 = song.tracks[0].name;
    // The copy goes in directly after its original, at index 1, and becomes the primary selection.
    hub.getLane (0)->onDuplicate();
    ASSERT_EQ (song.tracks.size(), tracks + 1);
    EXPECT_EQ (song.tracks[1].name, name0 + " 2");
    EXPECT_EQ (hub.getNumLanes(), lanesBefore + 1) << "the lanes were rebuilt";
    EXPECT_EQ (hub.getLaneSelection().primary, 1);
    EXPECT_EQ (saved (hub).tracks.size(), tracks + 1);

    // Moves the copy one place down, from index 1 to 2. Each step asks for its lane by index
    // again, because a structural edit rebuilds them.
    hub.getLane (1)->onMove (1);
    EXPECT_EQ (song.tracks[2].name, name0 + " 2");
    hub.getLane (2)->onRename ("master");
    EXPECT_EQ (song.tracks[2].name, name0 + " 2") << "the master's name is refused";
    EXPECT_TRUE (hub.getStatusText().startsWith ("rename refused")) << hub.getStatusText();
    // Deleting the copy brings the track count back to where the test began.
    hub.getLane (2)->onDelete();
    EXPECT_EQ (song.tracks.size(), tracks);

    // The ruler's section menu: a duplicate of the first section.
    ASSERT_FALSE (song.sections.empty());
    const double length = song.lengthBars;
    // A section runs to the start of the next one, or through the whole song when it is the only
    // one. With starts at bars 0 and 8 the span is 8, and the duplicate makes the song 8 bars
    // longer.
    const auto span = song.sections.size() > 1 ? song.sections[1].startBar - song.sections[0].startBar : length;
    ASSERT_TRUE (hub.getArrangement().ruler.onSectionCommand);
    hub.getArrangement().ruler.onSectionCommand ("duplicate", 0);
    EXPECT_DOUBLE_EQ (song.lengthBars, length + span);
    EXPECT_EQ (hub.getArrangement().ruler.sections.size(), song.sections.size()) << "the ruler follows";
    EXPECT_TRUE (lastReceipt (hub).contains ("hand.duplicate_section"));
    // The receipt names the notes with a star in place of one track's name.
    EXPECT_TRUE (lastReceipt (hub).contains ("track:*:notes"));
}

TEST (HubEdits, EveryEditIsRefusedWhileATakeWaits)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    // A take left beside the song makes it pending when the song opens.
    auto take = hub.getStore().song;
    // Makes the take differ from the song, so a take that leaked into the song would show in its
    // text.
    take.bpm += 7;
    const auto file = hub.getStore().songFile;
    // The take is found by its name beside the song file, so it must be written before the song is
    // loaded again.
    ASSERT_TRUE (file.getSiblingFile ("_prop_" + hub.getStore().songName + ".json").replaceWithText (veskdaw::songToJsonText (take)));
    ASSERT_TRUE (hub.loadSong (file));
    // The refusals below prove nothing unless the take is really pending.
    ASSERT_TRUE (hub.isTakePending());

    auto& song = hub.getStore().song;
    const auto text = veskdaw::songToJsonText (song);
    const auto depth = hub.getStore().history.undoStack.size();
    // Gives the block something to hold. With an empty block a move changes nothing even without a
    // take, and the next calls would pass for the wrong reason.
    hub.selectNotesOnTrack (0);
    hub.commitBlockMove (4.0, 1, true);
    hub.blockTranspose (12);
    hub.duplicateTrack (0);
    hub.deleteTrack (0);
    hub.toggleCell (0, 0.0);
    hub.sectionCommand ("delete_time", 0);
    hub.addTrackWithSource ("KITS", "909", 0.0);
    // Sets the ruler's own tempo and fires its callback, as a change made on the ruler would; the
    // song's tempo must not follow.
    hub.getArrangement().ruler.bpm = 99.0;
    hub.getArrangement().ruler.onTempoChanged();
    // Compared once after all the calls, so any one of them getting through would show here or in
    // the undo depth.
    EXPECT_EQ (veskdaw::songToJsonText (song), text);
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth);
    EXPECT_EQ (hub.getStatusText(), "resolve the pending take first (KEEP/PASS)");
}

TEST (HubEdits, HandsSelfTestLeavesTheUsersSongJournalAndUndoAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // create also makes the missing parent folders. The keymap is in place before the hub is
    // built, so the self-test runs in a home with a key binding of its own.
    env.home.getChildFile (".config/veskdaw/keymap.json").create();
    env.home.getChildFile (".config/veskdaw/keymap.json").replaceWithText (R"({"grid.flip": "x"})");
    const auto songFile = env.root.getChildFile ("songs/demo_track.json");
    const auto before = songFile.loadFileAsString();
    const auto fixtures = env.scratch.getChildFile ("hands");
    fixtures.createDirectory();
    {
        // The drop fixtures: a second of tone and a MIDI file of two notes.
        juce::WavAudioFormat wav;
        // The writer owns the stream, and the enclosing block closes both fixtures before the
        // self-test reads them.
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (fixtures.getChildFile ("hands.wav").createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> tone (1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.2f * std::sin ((float) i * 0.05f));
        w->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        juce::MidiMessageSequence seq;
        for (int k = 0; k < 2; ++k)
        {
            // At 480 ticks a quarter note the two notes start on beats 0 and 1, with pitches 60
            // and 61, and each lasts 240 ticks, half a beat.
            seq.addEvent (juce::MidiMessage::noteOn (1, 60 + k, (juce::uint8) 100), k * 480.0);
            seq.addEvent (juce::MidiMessage::noteOff (1, 60 + k), k * 480.0 + 240.0);
        }
        juce::MidiFile mid;
        mid.setTicksPerQuarterNote (480);
        mid.addTrack (seq);
        juce::FileOutputStream out (fixtures.getChildFile ("hands.mid"));
        ASSERT_TRUE (mid.writeTo (out));
    }
    MainComponent hub;
    hub.setSize (1680, 1020);
    hub.snapshot(); // one undo step of the user's
    // A copy of the whole stack, not just its depth, so a step that was replaced would be noticed
    // too. The snapshot above keeps it from being a comparison of two empty stacks.
    const auto undo = hub.getStore().history.undoStack;
    const auto text = hub.getStore().songText();
    hub.handsSelfTest (fixtures);
    // Only the text after the first comma and space is compared, so what comes before it in the
    // verdict is left open while the failure count must be 0.
    EXPECT_EQ (fixtures.getChildFile ("verdict.json").loadFileAsString().fromFirstOccurrenceOf (", ", false, false), R"("fail": 0})");
    EXPECT_EQ (songFile.loadFileAsString(), before);
    // The hub must be back on the user's song and not left on the self-test's scratch one.
    EXPECT_EQ (hub.getStore().songFile, songFile);
    EXPECT_EQ (hub.getStore().songText(), text);
    EXPECT_EQ (hub.getStore().history.undoStack, undo);
    EXPECT_EQ (hub.getStore().autosaveCountdown, -1);
    // Passes for a missing journal folder as well as for an empty one, since a search in either
    // finds no files.
    EXPECT_TRUE (env.root.getChildFile ("songs/.journal").findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    EXPECT_FALSE (env.root.getChildFile ("songs/_handstest_scratch").exists());
    EXPECT_FALSE (env.root.getChildFile ("songs/media").exists()) << "the dropped files' copies went with the run";
}
