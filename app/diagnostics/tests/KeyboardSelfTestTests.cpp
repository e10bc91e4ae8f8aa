#include "diagnostics/KeyboardSelfTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace veskdaw;

namespace
{
// A window stand-in with a real undo stack of song copies; ctrl+A selects
// every track and note, ctrl+D copies the first track's notes a bar later;
// the block keys and the roll's note keys work on track 0 through one
// clipboard; the metronome reaches a stand-in engine. Flags break single
// behaviours.
struct Host : KeyboardCheckHost
{
    // loaded holds the song as it was when keysUseScratch was called; keysRestore puts it back, so
    // whatever the checks do to song in between is undone.
    Song song, loaded;
    std::vector<Song> undo, redo;
    // Two selections exist side by side: selNotes counts the first notes of track 0 that ctrl+A
    // took, and block lists picked notes by index. Ctrl+A empties block, and keysSetBlock zeroes
    // selNotes.
    int selTracks = 0, selNotes = 0, scratches = 0, restores = 0;
    bool undoWorks = true, promptSwallowsUndo = false, rollSwallowsUndo = false, engineIgnoresGain = false,
         cutClearsClipboard = false;
    bool rollOpen = false;
    std::vector<int> block;         // selected notes of track 0
    std::vector<SongNote> clip;
    Click click;
    EngineClick engine { true, 0, 0, 0.6f, false, true };

    void keysUseScratch() override { ++scratches; loaded = song; }
    void keysRestore() override { ++restores; song = loaded; }
    Song& testSong() override { return song; }
    // Takes any chord with the command key, even one that changes nothing, such as undo on an
    // empty stack; a key without it is refused. Ctrl+A reads track 0, so the song needs a track by
    // then.
    bool chord (const juce::KeyPress& k)
    {
        if (! k.getModifiers().isCommandDown())
            return false;
        const auto c = k.getKeyCode();
        const bool shift = k.getModifiers().isShiftDown();
        if (c == 'Z' && ! shift)
        {
            // The current song goes on redo before it is overwritten, so redo can bring it back;
            // the redo branch mirrors this.
            if (undoWorks && ! undo.empty())
                redo.push_back (song), song = undo.back(), undo.pop_back();
        }
        else if (c == 'Y' || (c == 'Z' && shift))
        {
            if (! redo.empty())
                undo.push_back (song), song = redo.back(), redo.pop_back();
        }
        else if (c == 'A')
            selTracks = (int) song.tracks.size(), selNotes = (int) song.tracks[0].notes.size(), block.clear();
        else if (c == 'D')
            for (int i = 0; i < selNotes; ++i)
            {
                // Copied by value, since push_back may move the vector's storage. The loop ends at
                // selNotes, which doesn't grow, so the copies aren't copied again.
                auto n = song.tracks[0].notes[(size_t) i];
                n.start += 4;
                song.tracks[0].notes.push_back (n);
            }
        return true;
    }
    void copy (const std::vector<int>& which)
    {
        clip.clear();
        for (int i : which)
            clip.push_back (song.tracks[0].notes[(size_t) i]);
    }
    void paste (double at)
    {
        block.clear();
        for (auto n : clip)
        {
            // The clipboard keeps the original starts, so a paste shifts the notes rather than
            // aligning them: with at 8.0, a note from 1.5 lands at 9.5.
            n.start = at + n.start;
            // The size before push_back is the new note's index; the pasted notes thus become the
            // selected block.
            block.push_back ((int) song.tracks[0].notes.size());
            song.tracks[0].notes.push_back (n);
        }
    }
    bool blockKey (const juce::KeyPress& k)
    {
        const auto c = k.getKeyCode();
        const bool cmd = k.getModifiers().isCommandDown();
        if (cmd && c == 'C' && ! block.empty())
            return copy (block), true;
        if (cmd && c == 'V')
            return paste (8.0), true;
        if (cmd && c == 'X' && ! block.empty())
        {
            // Highest index first, so an erase doesn't shift the ones still to go. With indices 1
            // and 3, erasing 1 first would put the note that was at 4 into place 3.
            std::sort (block.rbegin(), block.rend());
            for (int i : block)
                song.tracks[0].notes.erase (song.tracks[0].notes.begin() + i);
            block.clear();
            // Cut itself doesn't touch the clipboard: it still holds what the last copy put there,
            // unless this flag empties it.
            if (cutClearsClipboard)
                clip.clear();
            return true;
        }
        if (! cmd && (c == juce::KeyPress::upKey || c == juce::KeyPress::downKey) && ! block.empty())
        {
            const int step = (c == juce::KeyPress::upKey ? 1 : -1) * (k.getModifiers().isShiftDown() ? 12 : 1);
            for (int i : block)
                song.tracks[0].notes[(size_t) i].pitch += step;
            return true;
        }
        return false;
    }
    // The first handler that returns true ends the chain. With the roll open its keys come before
    // the block's, and undo reaches chord only because keysRoll declines it.
    bool keysArrange (const juce::KeyPress& k) override { return (rollOpen && keysRoll (k)) || blockKey (k) || chord (k); }
    bool keysRoll (const juce::KeyPress& k) override
    {
        if (! rollOpen || ! k.getModifiers().isCommandDown())
            return false;
        // The indices are taken before any copy is added, so V and D each double the notes once.
        std::vector<int> all;
        for (int i = 0; i < (int) song.tracks[0].notes.size(); ++i)
            all.push_back (i);
        switch (k.getKeyCode())
        {
            // True here claims the key without undoing anything, so chord never sees it.
            case 'Z': return rollSwallowsUndo;
            case 'A': return true;
            case 'C': return copy (all), true;
            case 'V':
            case 'D':
                for (int i : all)
                    song.tracks[0].notes.push_back (song.tracks[0].notes[(size_t) i]);
                return true;
            default: return false;
        }
    }
    void testOpenRoll (int) override { rollOpen = true; }
    void testCloseRoll() override { rollOpen = false; }
    void keysSetBlock (int, const std::vector<int>& notes) override
    {
        block = notes;
        selNotes = 0;
    }
    int keysClipboardNotes() const override { return (int) clip.size(); }
    Click keysClick() const override { return click; }
    void keysApplyClick (const Click& c) override
    {
        click = c;
        engine.countInMode = c.countInBars;
        // Counts four beats to a bar, so a count-in of 2 bars becomes 8 beats.
        engine.countInBeats = 4 * c.countInBars;
        engine.gain = engineIgnoresGain ? 0.6f : c.gain;
        engine.recordOnly = c.recordOnly;
        engine.emphasiseBars = c.emphasiseBars;
    }
    EngineClick keysEngineClick() const override { return engine; }
    bool keysPrompt (const juce::KeyPress& k) override
    {
        return promptSwallowsUndo && k.getKeyCode() == 'Z' ? true : chord (k);
    }
    // The key handlers push no undo copy for their edits, so this must be called before an edit
    // that undo should revert. A new point drops the redo history.
    void keysUndoPoint() override { undo.push_back (song); redo.clear(); }
    void keysClearUndo() override { undo.clear(); redo.clear(); }
    void keysClearSelection() override
    {
        selTracks = selNotes = 0;
        block.clear();
    }
    int keysSelectedTracks() const override { return selTracks; }
    // The larger of the two selections counts, because a paste fills block without clearing
    // selNotes.
    int keysSelectedNotes (int track) const override { return track == 0 ? juce::jmax (selNotes, (int) block.size()) : 0; }
    void keysHoldAutosave() override {}
    bool seed = false, seedStuck = false;
    bool keysSeed() const override { return seed; }
    void keysSetSeed (bool on) override { seed = seedStuck ? seed : on; }
};

// The groups on the window's own lanes, canvas, veil and selector, which
// this stand-in has not: they fail here and pass on the real window (the
// shell's tests run them there).
const juce::StringArray windowOnly {
    "drop on the empty canvas",
    "clip block moves EXACTLY", "ONE undo returns the whole block", "shift-picks span lanes", "cross-lane block rides",
    "ONE undo returns the block on BOTH", "ctrl+A picks notes AND clips", "the ctrl+A block carries", "ONE undo returns the whole world",
    "marquee sweeps", "null sweep clears", "dragging the CLIP handle", "ONE undo returns the mixed", "the lane wears the MIXED",
    "plain grab drops the flag", "model selector rides ABOVE"
};

bool isWindowOnly (const juce::String& line)
{
    // Matches a fragment of the check's label, so rewording that part of a label in the self-test
    // means changing windowOnly too.
    for (const auto& w : windowOnly)
        if (line.contains (w))
            return true;
    return false;
}

struct Outcome
{
    int passed = 0, failed = 0, windowFails = 0;
    juce::StringArray fails, lines;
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
        if (l.startsWith ("[keys] FAIL") && ! isWindowOnly (l))
            o.fails.add (l);
        else if (l.startsWith ("[keys] FAIL"))
            ++o.windowFails;
    o.lines = lines;
    o.failed = o.fails.size();
    // The last line is the summary, not a check. In the first test, 60 lines less 1, less 0
    // failures, less 16 window-only ones leaves the 43 it expects.
    o.passed = lines.size() - 1 - o.failed - o.windowFails;
    o.verdict = dir.getFile().getChildFile ("verdict.json").existsAsFile();
    dir.getFile().deleteRecursively();
    return o;
}
} // namespace

TEST (KeyboardSelfTest, PassesOnAWindowThatKeepsTheKeysAndLeavesTheSongAsItWas)
{
    Host host;
    host.song.tracks.resize (3);
    // The named track lets the test see that the user's song, not the scratch one, is there at the
    // end.
    host.song.tracks[2].name = "mine";
    const auto before = host.song.tracks.size();
    const auto o = run (host);
    EXPECT_EQ (o.failed, 0) << o.fails.joinIntoString ("\n");
    EXPECT_EQ (o.windowFails, windowOnly.size());
    EXPECT_EQ (o.passed, 43);
    EXPECT_FALSE (host.seed) << "the SEED toggle ends as it was";
    EXPECT_TRUE (o.verdict);
    EXPECT_EQ (host.scratches, 1);
    EXPECT_EQ (host.restores, 1);
    ASSERT_EQ (host.song.tracks.size(), before);
    EXPECT_FALSE (host.click.on) << "the user's metronome settings come back";
    EXPECT_FALSE (host.rollOpen);
    EXPECT_EQ (host.song.tracks[2].name, "mine");
}

TEST (KeyboardSelfTest, FailsWhereTheWindowLosesAKey)
{
    struct Case { const char* name; void (*breakIt) (Host&); const char* failing; };
    for (const auto& c : { Case { "undo dead", [] (Host& h) { h.undoWorks = false; }, "REVERTS the edit (arrange)" },
                           Case { "prompt swallows undo", [] (Host& h) { h.promptSwallowsUndo = true; }, "AGENT PROMPT focused" },
                           Case { "roll swallows undo", [] (Host& h) { h.rollSwallowsUndo = true; }, "roll passes ctrl+Z through" },
                           Case { "cut empties the clipboard", [] (Host& h) { h.cutClearsClipboard = true; }, "clipboard keeps it" },
                           Case { "click gain lost", [] (Host& h) { h.engineIgnoresGain = true; }, "click volume" },
                           Case { "seed toggle dead", [] (Host& h) { h.seedStuck = true; }, "SEED lit" },
                           Case { "no engine", [] (Host& h) { h.engine.hasEdit = false; h.engineIgnoresGain = true; },
                                  "count-in reaches the engine" } })
    {
        Host host;
        c.breakIt (host);
        const auto o = run (host);
        EXPECT_GT (o.failed, 0) << c.name << " (the checks)";
        EXPECT_TRUE (o.fails.joinIntoString ("\n").contains (c.failing)) << c.name;
        EXPECT_EQ (host.restores, 1) << c.name;
    }
}

TEST (KeyboardSelfTest, PrintsItsGroupsInTheOrderOfTheirNumbers)
{
    // The first check of each group after the key routes, as numbered (the
    // lane drop, 25, is skipped on a window without lanes).
    const juce::StringArray order {
        "roll-born notes paste onto the canvas",    // 24
        "drop on the empty canvas",                 // 26
        "overflowing desk is scrollable",           // 27
        "full scroll lands the LAST row's cells",   // 30
        "count-in reaches the engine",              // 31
        "tall face caps the window",                // 33
        "clip block moves EXACTLY the picked pair", // 35
        "thumb hard-right",                         // 37
        "right edge pulls scenes into view",        // 39
        "page 2 pad 1",                             // 42
        "shift-picks span lanes",                   // 43
        "report scroll clamps to the tail",         // 49
        "marquee sweeps notes AND clips",           // 50
        "model selector rides ABOVE the veil",      // 56
        "SEED lit",                                 // 60
    };
    Host host;
    const auto o = run (host);
    int at = -1;
    for (const auto& label : order)
    {
        int found = -1;
        for (int i = 0; i < o.lines.size() && found < 0; ++i)
            if (o.lines[i].contains (label))
                found = i;
        ASSERT_GE (found, 0) << label;
        EXPECT_GT (found, at) << label << " prints out of order";
        // Keeps the furthest line so far: after a label found at 10 behind one at 20, the next is
        // still measured against 20.
        at = juce::jmax (at, found);
    }
    EXPECT_EQ (o.lines.size(), 60) << "59 checks (no lane to drop on) and the summary";
}
