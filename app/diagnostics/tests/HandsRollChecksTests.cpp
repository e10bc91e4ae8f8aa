// The hands self-test's roll, prompt and chat checks on a stand-in window
// around a real roll, prompt box and chat: they pass where the window's
// operations work, and fail where one is lost.

#include "diagnostics/HandsRollChecks.h"

#include "conversation/ChatPanel.h"
#include "conversation/PromptBox.h"
#include "pianoroll/PianoRollEditor.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The roll's operations run as the window runs them: the roll hands each
// change to its owner, which takes an undo copy of the song before an edit
// and before a gesture's first step.
struct Host : RollCheckHost, SongEditTarget
{
    Song song;
    std::vector<Song> undo;
    PianoRollEditor roll { false, this };
    PromptBox prompt;
    ChatPanel chat;
    bool undoWorks = true, operations = true;
    int closes = 0;

    Host()
    {
        song.key = "A minor";
        song.lengthBars = 16;
        song.tracks.resize (1);
        for (int i = 0; i < 6; ++i)
            song.tracks[0].notes.push_back ({ i * 1.5 + 0.1, 0.5, 57 + 2 * i, 0.7, 1.0 });
        roll.setSize (1000, 600);
        roll.onOperation = [this] (const juce::String& op, const juce::var& args) {
            if (operations)
                roll.runNamedOp (op, args);
        };
    }
    bool editSong (EditKind, const std::function<bool (Song&)>& change, bool) override
    {
        undo.push_back (song);
        return change (song);
    }
    bool editSongStep (EditKind, const std::function<bool (Song&)>& change, bool first) override
    {
        if (first)
            undo.push_back (song);
        return change (song);
    }
    bool endSongEdit() override { return false; }
    Song& testSong() override { return song; }
    PianoRollEditor& handsRoll() override { return roll; }
    void testOpenRoll (int track) override { roll.open (song, track, false); }
    void testCloseRoll() override { ++closes; }
    void handsRollProp (int kind, const juce::String& text) override { roll.commitProp (kind, text); }
    void testUndo() override
    {
        if (undoWorks && ! undo.empty())
            song = undo.back(), undo.pop_back();
    }
    PromptBox& handsPromptBox() override { return prompt; }
    ChatPanel& handsChat() override { return chat; }
};

juce::StringArray run (Host& host)
{
    juce::StringArray lines;
    CheckLog log ("hands", [&] (const juce::String& l) { lines.add (l); });
    checkRollPromptAndChat (log, host);
    return lines;
}

juce::StringArray failing (const juce::StringArray& lines)
{
    juce::StringArray out;
    for (const auto& l : lines)
        if (l.startsWith ("[hands] FAIL "))
            out.add (l.fromFirstOccurrenceOf ("FAIL ", false, false));
    return out;
}
} // namespace

TEST (HandsRollChecks, PassOnAWindowWhoseRollPromptAndChatWorkAndCloseTheRoll)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Host host;
    const auto lines = run (host);
    EXPECT_EQ (lines.size(), 21);
    EXPECT_TRUE (failing (lines).isEmpty()) << failing (lines).joinIntoString ("\n");
    EXPECT_EQ (host.closes, 1);
    EXPECT_EQ (host.roll.scaleMode, 1) << "the roll ends on SCALE TINT";
}

TEST (HandsRollChecks, FailWhereTheWindowLosesAnOperationOrItsUndo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Host host;
        host.undoWorks = false;
        EXPECT_EQ (failing (run (host)), juce::StringArray ("UNDO: a roll op reverts to the EXACT pre-op state"));
    }
    {
        Host host;
        host.operations = false;
        const auto fails = failing (run (host));
        EXPECT_TRUE (fails.contains ("roll: ctrl+B repeats the selection right"));
        EXPECT_TRUE (fails.contains ("UNDO: a roll op reverts to the EXACT pre-op state")) << "a quantize that does nothing";
    }
}
