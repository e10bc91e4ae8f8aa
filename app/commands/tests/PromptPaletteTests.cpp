/*
 * Drives the command palette through a rig that plays the window around it, with commands that
 * only record their ids. Typing stores the text and refreshes the palette, which works on the rig
 * through the Window interface; submitting or running a row adds to the recorder's list. The tests
 * then compare the drop, the hits, the status line, the activity lines and what ran.
 */
#include "RecordedCommands.h"
#include "commands/PromptPalette.h"

#include <gtest/gtest.h>

namespace
{
// A prompt and a status line the palette works on.
struct PaletteRig : PromptPalette::Window
{
    RecordedCommands rc;
    juce::Component parent;
    // Declared after rc because it is built from rc.km; members are destroyed in reverse, so the
    // palette also goes before the key map and the parent.
    PromptPalette palette { rc.km };
    juce::String prompt, statusLine;
    juce::StringArray lines;

    PaletteRig()
    {
        parent.setSize (800, 600);
        palette.addTo (parent, *this);
    }
    juce::String promptText() override { return prompt; }
    juce::Rectangle<int> promptArea() override { return { 100, 500, 300, 40 }; }
    void clearPrompt() override { prompt.clear(); }
    void activity (const juce::String& line) override { lines.add (line); }
    void status (const juce::String& t) override { statusLine = t; }
    juce::String statusText() override { return statusLine; }
    void type (const juce::String& text)
    {
        prompt = text;
        palette.refresh();
    }
};
} // namespace

TEST (PromptPalette, TheDropFollowsTheSlashAndSaysWhenNothingMatches)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PaletteRig rig;
    rig.type ("/zoom");
    ASSERT_TRUE (rig.palette.drop.isVisible());
    ASSERT_EQ (rig.palette.hits().size(), 1u);
    EXPECT_EQ (rig.palette.hits()[0]->id, "view.zoomIn");
    // The prompt area starts at y = 500, so the drop ends at 496, a gap of 4 pixels.
    EXPECT_EQ (rig.palette.drop.getBottom(), 500 - 4); // above the prompt box

    // The trailing space is typed on purpose: the note below quotes the text without it.
    rig.type ("/zzqx ");
    EXPECT_TRUE (rig.palette.drop.isVisible());
    EXPECT_TRUE (rig.palette.hits().empty());
    EXPECT_EQ (rig.palette.drop.getEmptyNote(), "no command matches '/zzqx' - try /fable, /loop, /grid, /arrange");

    rig.type ("add a bass line");
    EXPECT_FALSE (rig.palette.drop.isVisible());
    EXPECT_TRUE (rig.rc.ran.isEmpty());
}

TEST (PromptPalette, EnterRunsTheFirstMatchOrSaysNoneMatches)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PaletteRig rig;
    // The text is passed to submit() and also set in the rig, so the test can tell a kept prompt
    // from a cleared one.
    rig.prompt = "/nothing like this";
    rig.palette.submit ("/nothing like this");
    EXPECT_EQ (rig.statusLine, "no command matches '/nothing like this' - try /fable, /loop, /grid, /arrange");
    EXPECT_TRUE (rig.rc.ran.isEmpty());
    EXPECT_EQ (rig.prompt, "/nothing like this"); // kept for mending

    rig.prompt = "/zoom";
    rig.palette.submit ("/zoom");
    EXPECT_EQ (rig.rc.ran, juce::StringArray ("view.zoomIn"));
    EXPECT_TRUE (rig.prompt.isEmpty());
    EXPECT_FALSE (rig.palette.drop.isVisible());
    ASSERT_EQ (rig.lines.size(), 1);
    EXPECT_TRUE (rig.lines[0].startsWith ("[palette] "));
    // The status line names what ran.
    EXPECT_EQ ("[palette] " + rig.statusLine, rig.lines[0]);

    // A row past the hits does nothing; a reset forgets the hits.
    rig.type ("/zoom");
    // "/zoom" has one hit, so row 5 is out of range and the count stays at the 1 left by the
    // submit above.
    rig.palette.run (5);
    EXPECT_EQ (rig.rc.ran.size(), 1);
    rig.palette.reset();
    EXPECT_TRUE (rig.palette.hits().empty());
    EXPECT_FALSE (rig.palette.drop.isVisible());
    rig.palette.run (0);
    EXPECT_EQ (rig.rc.ran.size(), 1);
}
