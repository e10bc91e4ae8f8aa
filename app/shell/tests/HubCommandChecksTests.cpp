// The hands self-test's keymap, number-entry, palette and dialect checks on
// the window-less hub, with the user overlay that the self-test's fixture
// writes (grid.flip on x).

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <diagnostics/CheckLog.h>

#include <gtest/gtest.h>

TEST (HubCommandChecks, EachCheckPrintsOneLineAndTheBuiltOnesPass)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    env.home.getChildFile (".config/veskdaw/keymap.json").create();
    env.home.getChildFile (".config/veskdaw/keymap.json").replaceWithText ("{\"grid.flip\": \"x\"}");
    juce::File (VESKDAW_SOURCE_DIR).getChildFile ("app/keymaps").copyDirectoryTo (env.root.getChildFile ("app/keymaps"));
    MainComponent hub;
    juce::StringArray lines;
    veskdaw::CheckLog log ("hands", [&] (const juce::String& l) { lines.add (l); });

    int snap = 5;
    hub.handsCheckKeymapOverlay (log, [&] { return snap; });
    hub.handsCheckNumbersAndPalette (log);
    hub.handsCheckPaletteDrop (log);
    hub.handsCheckDialects (log);
    ASSERT_EQ (lines.size(), 10);
    EXPECT_EQ (log.total(), 10);
    for (int i : { 1, 4, 5, 6, 7, 8, 9 })
        EXPECT_TRUE (lines[i].startsWith ("[hands] PASS ")) << lines[i];
    // A key that leaves the snap where it was fails the overlay check.
    EXPECT_TRUE (lines[0].startsWith ("[hands] FAIL keymap.json overlay")) << lines[0];
    EXPECT_EQ (hub.currentDialect(), "fresh");
}
