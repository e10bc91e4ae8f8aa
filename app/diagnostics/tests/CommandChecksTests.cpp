/*
 * Runs the command checks against a fake window whose key, palette and dialect behaviour can each
 * be broken separately. The checks press keys and set prompt text through the CommandCheckHost
 * interface, then read the grid choice, palette rows and bindings back from the same object. One
 * test expects a working window to pass everything, the other expects each broken part to cost
 * exactly one failure.
 */
#include "diagnostics/CommandChecks.h"

#include "commands/Keymap.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// A window stand-in: grid.flip on 'x' flips the grid choice (unless broken),
// the dialects rebind view.zoomIn, and the palette dropdown shows for a "/"
// query (unless broken).
struct Host : CommandCheckHost
{
    Keymap keymap;
    int grid = 5;
    bool flipWorks = true, paletteWorks = true;
    juce::String prompt;

    Host()
    {
        // The action holds this Host's address, so a copied Host would flip the original's grid.
        // Pressing x goes 5, 2, 5.
        keymap.add ("grid.flip", "grid", "edit", 0, {}, 'x', "x", {}, [this] { if (flipWorks) grid = grid == 5 ? 2 : 5; });
        keymap.add ("view.zoomIn", "zoom in", "view", 0, {}, '+', "+", {}, [] {});
        keymap.add ("loop.toggle", "loop", "transport", 0, {}, 'l', "l", {}, [] {});
    }
    Keymap& checkKeymap() override { return keymap; }
    int checkGridChoice() const override { return grid; }
    void checkDialect (const juce::String& name) override { keymap.assign ("view.zoomIn", name == "cubase" ? "h" : "+"); }
    void checkPromptText (const juce::String& text) override { prompt = text; }
    // -1 stands for no dropdown, as opposed to an open one with no rows.
    int checkPaletteRows() const override { return paletteWorks && prompt.startsWith ("/") ? 2 : -1; }
    int checkPaletteHits() const override { return checkPaletteRows() > 0 ? 2 : 0; }
};

struct Checks
{
    // Declared before log, whose callback appends to it.
    juce::StringArray lines;
    CheckLog log { "hands", [this] (const juce::String& l) { lines.add (l); } };
};
} // namespace

TEST (CommandChecks, PassWhenTheWindowDoesWhatTheyAsk)
{
    Host host;
    Checks run;
    checkKeymapOverlay (run.log, host);
    checkPaletteDrop (run.log, host);
    checkDialects (run.log, host);
    EXPECT_EQ (run.log.failed(), 0) << run.lines.joinIntoString ("\n");
    EXPECT_EQ (run.log.passed(), 7);
    EXPECT_EQ (host.prompt, "") << "the prompt is left empty";
}

TEST (CommandChecks, FailWhereTheWindowDoesNot)
{
    struct Case { const char* name; bool flip, palette; int failures; };
    for (const auto& c : { Case { "dead grid key", false, true, 1 }, Case { "no dropdown", true, false, 1 } })
    {
        Host host;
        host.flipWorks = c.flip;
        host.paletteWorks = c.palette;
        Checks run;
        checkKeymapOverlay (run.log, host);
        checkPaletteDrop (run.log, host);
        EXPECT_EQ (run.log.failed(), c.failures) << c.name;
        EXPECT_TRUE (run.lines.joinIntoString ("\n").contains ("FAIL")) << c.name;
    }
    // A dialect that does not rebind fails the cubase check.
    Host host;
    Checks run;
    checkDialects (run.log, host);
    // Ignoring the dialect leaves view.zoomIn on "+", where "cubase" should have moved it to "h".
    struct Stuck : Host { void checkDialect (const juce::String&) override {} } stuck;
    Checks stuckRun;
    checkDialects (stuckRun.log, stuck);
    EXPECT_EQ (run.log.failed(), 0);
    EXPECT_EQ (stuckRun.log.failed(), 1);
}
