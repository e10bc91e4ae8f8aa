/*
 * Covers the prompt box from its history rules up to real key presses in the editor. PromptHistory
 * is driven directly with a key, the box text and the caret position, and answers whether it used
 * the key and which text to put in. routeEnter and promptHint are checked as plain functions. The
 * last test joins them in a PromptBox, where the callbacks do the owner's part of storing and
 * clearing sent text.
 */
#include "conversation/PromptBox.h"

#include <gtest/gtest.h>

using veskdaw::PromptBox;
using veskdaw::PromptHistory;
using Key = PromptHistory::Key;

// Prompts are trimmed before comparison, so the second "darker bass" replaces the first and moves
// to the newest place. Commands and blank text are not stored.
TEST (PromptHistory, KeepsFiftyDistinctNonCommandPrompts)
{
    PromptHistory h;
    h.push ("  darker bass ");
    h.push ("more swing");
    h.push ("darker bass");
    h.push ("/loop 4");
    h.push ("   ");
    EXPECT_EQ (h.entries(), juce::StringArray ({ "more swing", "darker bass" }));
    // Fifty more on top of the two stored make 52, so the two oldest fall out.
    for (int i = 0; i < 50; ++i)
        h.push ("ask " + juce::String (i));
    EXPECT_EQ (h.entries().size(), 50);
    EXPECT_EQ (h.entries()[0], "ask 0");   // both early prompts dropped, oldest first
    EXPECT_EQ (h.entries()[49], "ask 49");
}

TEST (PromptHistory, UpAndDownWalkAndRestoreTheDraft)
{
    PromptHistory h;
    for (auto* s : { "one", "two", "three" })
        h.push (s);

    // key, box and caret go in; used, shown and chip are what should come out.
    struct Step { Key key; juce::String box; int caret; bool used; juce::String shown; juce::String chip; };
    // The chip shows position and total, with the newest entry having the highest number. Each
    // step passes in the text that the step before left in the box.
    const Step walk[] = {
        { Key::Up, "", 0, true, "three", "3/3" },
        { Key::Up, "three", 5, true, "two", "2/3" },
        { Key::Up, "two", 3, true, "one", "1/3" },
        { Key::Up, "one", 3, true, "", "1/3" },          // the oldest: used, nothing changes
        { Key::Down, "one", 3, true, "two", "2/3" },
        { Key::Down, "two", 3, true, "three", "3/3" },
        { Key::Down, "three", 5, true, "", "" },          // past the newest: the draft (empty) again
        { Key::Down, "", 0, false, "", "" },              // not browsing
        { Key::Escape, "", 0, false, "", "" },
    };
    for (const auto& s : walk)
    {
        const auto r = h.key (s.key, s.box, s.caret);
        EXPECT_EQ (r.used, s.used) << s.shown;
        // A key can be used without changing the text, as Up at the oldest entry is, so the text
        // is compared only when a replacement is asked for.
        if (r.replace)
        {
            EXPECT_EQ (r.text, s.shown);
        }
        EXPECT_EQ (h.chipText(), s.chip) << s.shown;
    }
}

TEST (PromptHistory, DraftsEscapeAndEditing)
{
    PromptHistory h;
    h.push ("one");
    h.push ("two");
    // text in the box with the caret not at the start: Up moves the caret instead
    EXPECT_FALSE (h.key (Key::Up, "draft", 3).used);
    // With the caret at the start Up does browse, and "draft" is kept so that Escape can bring it
    // back.
    auto r = h.key (Key::Up, "draft", 0);
    EXPECT_TRUE (r.used);
    EXPECT_EQ (r.text, "two");
    r = h.key (Key::Escape, "two", 3);
    EXPECT_TRUE (r.used);
    EXPECT_EQ (r.text, "draft");
    EXPECT_FALSE (h.isBrowsing());

    h.key (Key::Up, "", 0);
    // An edit ends browsing, so the next Up takes "two edited" as the new draft, and Down past the
    // newest entry returns it.
    h.userEdited();   // typing into a recalled prompt
    EXPECT_EQ (h.chipText(), "");
    r = h.key (Key::Up, "two edited", 0);
    EXPECT_EQ (r.text, "two");   // starts from the newest again
    r = h.key (Key::Down, "two", 3);
    EXPECT_EQ (r.text, "two edited");

    PromptHistory empty;
    // With nothing stored, Up is left unused so the editor can handle it.
    EXPECT_FALSE (empty.key (Key::Up, "", 0).used);
}

TEST (PromptHistory, EnterRoutesAndHints)
{
    using veskdaw::PromptRoute;
    using veskdaw::routeEnter;
    // "/fable" is sent like a normal prompt, in either case and with text after it, but only as a
    // whole word: "/fabled" is a command. Leading spaces don't hide the slash.
    EXPECT_EQ (routeEnter ("make it darker"), PromptRoute::Send);
    EXPECT_EQ (routeEnter ("/FABLE"), PromptRoute::Send);
    EXPECT_EQ (routeEnter ("/fable tell me a story"), PromptRoute::Send);
    EXPECT_EQ (routeEnter ("/fabled"), PromptRoute::Command);
    EXPECT_EQ (routeEnter ("  /loop 8"), PromptRoute::Command);
    EXPECT_EQ (routeEnter ("   "), PromptRoute::Nothing);
    EXPECT_EQ (veskdaw::noCommandMessage ("/zz"), "no command matches '/zz' - try /fable, /loop, /grid, /arrange");

    juce::ScopedJuceInitialiser_GUI gui;
    using veskdaw::promptHint;
    // The first argument is the width available: 900 gets the long hint, while 80 or 100 gets a
    // short one.
    EXPECT_EQ (promptHint (900, false, 0, 0, false), "talkback - tell the producer what to change   (/ = command palette)");
    EXPECT_EQ (promptHint (80, false, 0, 0, false), "ask the producer...");
    EXPECT_EQ (promptHint (900, false, 0, 0, true).substring (0, 26), "describe the loop you want");
    EXPECT_EQ (promptHint (100, false, 0, 0, true), "describe the loop you want...");
    EXPECT_EQ (promptHint (100, true, 1, 0, false), "voice mode - just talk");
    EXPECT_EQ (promptHint (900, true, 2, 0, false), "hearing you...");
    EXPECT_EQ (promptHint (900, false, 0, 2, false), "transcribing your words...");
    // Voice mode with state 0 falls back to the normal hint.
    EXPECT_EQ (promptHint (80, true, 0, 0, false), "ask the producer...");
}

TEST (PromptBox, EnterSendsShiftEnterBreaksAndUpRecalls)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PromptBox box;
    box.setSize (400, 40);
    box.setVisible (true);
    juce::StringArray sent, commands;
    // The box doesn't store or clear sent text here; this callback does. That leaves one history
    // entry for the "2/2" check further down.
    box.onSend = [&] (const juce::String& t) { sent.add (t); box.pushHistory (t); box.setText ({}); };
    box.onCommand = [&] (const juce::String& t) { commands.add (t); };
    int heights = 0;
    box.onRowHeightChanged = [&] (int) { ++heights; };

    auto& ed = box.getEditor();
    ed.setText ("first line");
    // The line break goes in at the caret, so the caret has to be at the end.
    ed.moveCaretToEnd();
    EXPECT_TRUE (ed.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (box.getText(), "first line\n");
    ed.insertTextAtCaret ("second");
    ed.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0], "first line\nsecond");
    EXPECT_TRUE (box.getText().isEmpty());

    box.setText ("/nothing");
    ed.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (commands, juce::StringArray ("/nothing"));
    // The command callback leaves the text alone, and the box must not clear it either.
    EXPECT_EQ (box.getText(), "/nothing");

    // Emptied first, because Up with text in the box and the caret away from the start would not
    // recall anything.
    box.setText ({});
    box.pushHistory ("older");
    EXPECT_TRUE (box.historyKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (box.getText(), "older");
    EXPECT_TRUE (box.isChipShown());
    EXPECT_EQ (box.getChipText(), "2/2");
    // TextEditor reports changes through the message queue, so the loop has to run for a wrong
    // reaction to the recall to show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);   // a recall is never taken for typing
    EXPECT_TRUE (box.isChipShown());
    ed.insertTextAtCaret (" edited");   // typing leaves browsing
    // The edit is noticed only once its queued change message is delivered.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (box.isChipShown());
    EXPECT_EQ (box.getText(), "older edited");
    EXPECT_FALSE (box.historyKey (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));

    box.setText ({});
    EXPECT_TRUE (box.historyKey (juce::KeyPress (juce::KeyPress::upKey)));
    // Called while browsing, so it has to leave that state as well as empty the list.
    box.clearHistory();   // a replay starts the history afresh
    EXPECT_FALSE (box.isChipShown());
    EXPECT_TRUE (box.getHistory().entries().isEmpty());
}
