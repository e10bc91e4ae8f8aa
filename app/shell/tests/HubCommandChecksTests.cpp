// The hands self-test's keymap, number-entry, palette and dialect checks on
// the window-less hub, with the user overlay that the self-test's fixture
// writes (grid.flip on x).

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <diagnostics/CheckLog.h>
#include <diagnostics/CommandChecks.h>

#include <gtest/gtest.h>

TEST (HubCommandChecks, EachCheckPrintsOneLineAndTheBuiltOnesPassOnTheRealWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    env.home.getChildFile (".config/veskdaw/keymap.json").create();
    env.home.getChildFile (".config/veskdaw/keymap.json").replaceWithText ("{\"grid.flip\": \"x\"}");
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("app/keymaps").copyDirectoryTo (env.root.getChildFile ("app/keymaps"));
    MainComponent hub;
    juce::StringArray lines;
    veskdaw::CheckLog log ("hands", [&] (const juce::String& l) { lines.add (l); });

    // The user's remembered model: the selector checks flip it and put it back.
    const auto choice = hub.getRoad().pickers.modelChoice->choiceFile();
    choice.getParentDirectory().createDirectory();
    choice.replaceWithText ("claude-sonnet");
    auto& host = hub.windowChecks();
    veskdaw::checkKeymapOverlay (log, host);
    veskdaw::checkNumbersAndPalette (log, host);
    veskdaw::checkPaletteDrop (log, host);
    veskdaw::checkDialects (log, host);
    ASSERT_EQ (lines.size(), 17);
    EXPECT_EQ (log.total(), 17);
    // On the real window the overlay's x flips the snap, so that check passes
    // too (the checks' own tests cover a window that does not).
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith ("[hands] PASS ")) << lines[i];
    EXPECT_EQ (hub.getCommandDock().currentDialect(), "fresh");
    EXPECT_EQ (choice.loadFileAsString(), "claude-sonnet");
}
