#include "diagnostics/KeyboardSelfTest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veskdaw;

namespace
{
// A window stand-in with a real undo stack of song copies; ctrl+A selects
// every track and note, ctrl+D copies the first track's notes a bar later.
// Flags break single behaviours.
struct Host : KeyboardCheckHost
{
    Song song, loaded;
    std::vector<Song> undo, redo;
    int selTracks = 0, selNotes = 0, scratches = 0, restores = 0;
    bool undoWorks = true, promptSwallowsUndo = false;

    void keysUseScratch() override { ++scratches; loaded = song; }
    void keysRestore() override { ++restores; song = loaded; }
    Song& keysSong() override { return song; }
    bool chord (const juce::KeyPress& k)
    {
        if (! k.getModifiers().isCommandDown())
            return false;
        const auto c = k.getKeyCode();
        const bool shift = k.getModifiers().isShiftDown();
        if (c == 'Z' && ! shift)
        {
            if (undoWorks && ! undo.empty())
                redo.push_back (song), song = undo.back(), undo.pop_back();
        }
        else if (c == 'Y' || (c == 'Z' && shift))
        {
            if (! redo.empty())
                undo.push_back (song), song = redo.back(), redo.pop_back();
        }
        else if (c == 'A')
            selTracks = (int) song.tracks.size(), selNotes = (int) song.tracks[0].notes.size();
        else if (c == 'D')
            for (int i = 0; i < selNotes; ++i)
            {
                auto n = song.tracks[0].notes[(size_t) i];
                n.start += 4;
                song.tracks[0].notes.push_back (n);
            }
        return true;
    }
    bool keysArrange (const juce::KeyPress& k) override { return chord (k); }
    bool keysPrompt (const juce::KeyPress& k) override
    {
        return promptSwallowsUndo && k.getKeyCode() == 'Z' ? true : chord (k);
    }
    void keysUndoPoint() override { undo.push_back (song); redo.clear(); }
    void keysClearUndo() override { undo.clear(); redo.clear(); }
    void keysClearSelection() override { selTracks = selNotes = 0; }
    int keysSelectedTracks() const override { return selTracks; }
    int keysSelectedNotes (int track) const override { return track == 0 ? selNotes : 0; }
    void keysHoldAutosave() override {}
};

struct Outcome
{
    int passed = 0, failed = 0;
    juce::StringArray fails;
    bool verdict = false;
};

Outcome run (Host& host)
{
    juce::StringArray lines;
    const juce::TemporaryFile dir;
    dir.getFile().createDirectory();
    runKeyboardSelfTest (host, dir.getFile(), [&] (const juce::String& l) { lines.add (l); }, {});
    Outcome o;
    for (const auto& l : lines)
        if (l.startsWith ("[keys] FAIL"))
            o.fails.add (l);
    o.failed = o.fails.size();
    o.passed = lines.size() - 1 - o.failed;
    o.verdict = dir.getFile().getChildFile ("verdict.json").existsAsFile();
    dir.getFile().deleteRecursively();
    return o;
}
} // namespace

TEST (KeyboardSelfTest, PassesOnAWindowThatKeepsTheKeysAndLeavesTheSongAsItWas)
{
    Host host;
    host.song.tracks.resize (3);
    host.song.tracks[2].name = "mine";
    const auto before = host.song.tracks.size();
    const auto o = run (host);
    EXPECT_EQ (o.failed, 0) << o.fails.joinIntoString ("\n");
    EXPECT_EQ (o.passed, 11);
    EXPECT_TRUE (o.verdict);
    EXPECT_EQ (host.scratches, 1);
    EXPECT_EQ (host.restores, 1);
    ASSERT_EQ (host.song.tracks.size(), before);
    EXPECT_EQ (host.song.tracks[2].name, "mine");
}

TEST (KeyboardSelfTest, FailsWhereTheWindowLosesAKey)
{
    struct Case { const char* name; bool undo, swallow; const char* failing; };
    for (const auto& c : { Case { "undo dead", false, false, "REVERTS the edit (arrange)" },
                           Case { "prompt swallows undo", true, true, "AGENT PROMPT focused" } })
    {
        Host host;
        host.undoWorks = c.undo;
        host.promptSwallowsUndo = c.swallow;
        const auto o = run (host);
        EXPECT_GT (o.failed, 0) << c.name;
        EXPECT_TRUE (o.fails.joinIntoString ("\n").contains (c.failing)) << c.name;
        EXPECT_EQ (host.restores, 1) << c.name;
    }
}
