/*
 * Drives a complete hub through its keys, prompt palette, position display and Link callbacks,
 * then checks the transport, the song store, the status text and the chat. Each test creates the
 * JUCE initialiser first, then the environment, then the hub, so destruction runs in reverse and
 * the hub goes before what it stands on. Files the hub reads while being built must be in place
 * before its constructor runs. A moving play position is awaited with pumpUntil, while the result
 * of a direct call is read straight after it.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>

#include <gtest/gtest.h>

namespace
{
// Matches a substring in any message, so a test need not know the whole line or its place in the
// chat.
bool chatHas (MainComponent& hub, const juce::String& text)
{
    for (const auto& m : hub.getChat().messages())
        if (m.text.contains (text))
            return true;
    return false;
}
} // namespace

TEST (HubTransport, SpacePlaysAndStopsTheLiveEdit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    ASSERT_NE (hub.getEdit(), nullptr);
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_TRUE (hub.isPlaying());
    // isPlaying() alone would not show that the playhead moves, so this waits, within a limit, for
    // the Edit's own position to leave zero.
    EXPECT_TRUE (pumpUntil ([&] { return hub.getEdit()->getTransport().getPosition() > 0.0; }, 10000));
    hub.togglePlay();
    EXPECT_FALSE (hub.isPlaying());
}

TEST (HubTransport, UndoRedoAndSaveKeysReachTheSong)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    const double before = hub.getStore().song.bpm;
    // The snapshot has to come before the edit: undo goes back to the state it holds. The tempo
    // then goes from before to before + 7, back with Z and forward again with Y.
    hub.getStore().snapshot();
    hub.getStore().song.bpm = before + 7.0;
    const int cmd = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('z', cmd, 0)));
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, before);
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('y', cmd, 0)));
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, before + 7.0);
}

TEST (HubTransport, DialectAndOverlayLayersAreReadAtBuild)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    // The payload's cubase dialect binds zoom-in to h; the user's own x for grid flip wins over nothing.
    const juce::File source (VESKDAW_SOURCE_DIR);
    source.getChildFile ("app/keymaps").copyDirectoryTo (env.root.getChildFile ("app/keymaps"));
    env.home.getChildFile (".config/veskdaw").createDirectory();
    // The dialect name sits in the same object as the bindings but is not counted as one, so the
    // chat below reports 1 user binding for these two entries.
    env.home.getChildFile (".config/veskdaw/keymap.json").replaceWithText (R"({"_dialect": "cubase", "view.live": "F11"})");
    MainComponent hub;
    EXPECT_EQ (hub.getCommandDock().currentDialect(), "cubase");
    EXPECT_EQ (hub.getCommandDock().keymap.find ("view.zoomIn")->keyChar, (juce::juce_wchar) 'h');
    EXPECT_TRUE (chatHas (hub, "keymap dialect 'cubase': 4 bindings"));
    EXPECT_TRUE (chatHas (hub, "keymap: 1 user bindings loaded"));
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_EQ (hub.currentView(), 2);

    // Switching at run time swaps the dialect layer, so zoom-in goes from 'h' back to '+'. The
    // user's file must come through the switch with its F11 binding still in it.
    hub.setDialect ("fresh");
    EXPECT_EQ (hub.getCommandDock().keymap.find ("view.zoomIn")->keyChar, (juce::juce_wchar) '+');
    EXPECT_TRUE (env.home.getChildFile (".config/veskdaw/keymap.json").loadFileAsString().contains ("F11"));
}

TEST (HubTransport, HelpCardTakesTheNextKey)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?')));
    // The key counts as handled although playback does not start; a hub that closed the card and
    // also passed the key on would fail the next check.
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));   // only closes the card
    EXPECT_FALSE (hub.isPlaying());
}

TEST (HubTransport, PaletteRunsTheFirstHitFromThePromptBox)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setPromptText ("/f6 nothing");
    EXPECT_TRUE (hub.getPaletteHits().empty());
    hub.setPromptText ("/arrange");
    ASSERT_FALSE (hub.getPaletteHits().empty());
    EXPECT_EQ (hub.getPaletteHits().front()->id, "view.arrange");
    // Leaves the arrange view first, so that ending in view 0 can only come from the palette
    // command.
    hub.setView (1);
    // The argument is an index into the current hits, which is why the test first asserts that the
    // list is not empty.
    hub.runPalette (0);
    EXPECT_EQ (hub.currentView(), 0);
    EXPECT_EQ (hub.getStatusText(), "arrange / mix / live");
    hub.setPromptText ("no slash");
    EXPECT_FALSE (chatHas (hub, "[palette] nothing"));
}

TEST (HubTransport, PlayStartsWhereThePositionDisplayStands)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto* e = hub.getEdit();
    ASSERT_NE (e, nullptr);
    hub.getTransportLcd().onCommit ("3");
    // The position is read back in seconds instead of computed, so the test does not depend on the
    // song's tempo or metre.
    const double typed = e->getTransport().getPosition();
    ASSERT_GT (typed, 0.0);
    hub.togglePlay();
    ASSERT_TRUE (hub.isPlaying());
    // The 0.05 tolerance leaves room for playback that has already advanced between the start and
    // this read.
    EXPECT_NEAR (hub.getEdit()->getTransport().getPosition(), typed, 0.05);
    EXPECT_TRUE (pumpUntil ([&] { return hub.getEdit()->getTransport().getPosition() > typed; }, 10000));
    hub.togglePlay();
    // Read after the stop: stopping must leave the position where it was, not rewind to the typed
    // one.
    const double stopped = hub.getEdit()->getTransport().getPosition();
    EXPECT_GT (stopped, typed);

    // Stopped: Play goes on from there; after Home it starts at bar 1.
    hub.togglePlay();
    EXPECT_NEAR (hub.getEdit()->getTransport().getPosition(), stopped, 0.05);
    hub.togglePlay();

    // Home (the key) brings the position and the view back to bar 1 through
    // the viewport: the ruler and the scroll bar follow.
    hub.setSize (1680, 1020);
    hub.handleWheel (32.0, 4.0, true);
    hub.handleWheel (32.0, -1.0, false);
    // Guards the Home check: if the wheel moves had left the view at beat 0, the comparison after
    // the key would pass without Home doing anything.
    ASSERT_GT (hub.getArrangement().ruler.viewStartBeat, 0.0);
    EXPECT_TRUE (hub.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (hub.getArrangement().ruler.viewStartBeat, 0.0);
    hub.togglePlay();
    EXPECT_NEAR (hub.getEdit()->getTransport().getPosition(), 0.0, 0.05);
    hub.togglePlay();
}

// The transport dock listens to the live Edit's Link session: a peer's start
// plays from the top, its tempo becomes the song's, its stop stops, and a
// change of the session names the peers.
TEST (HubTransport, LinkRequestsReachTheLiveEditAndTheSong)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto* edit = hub.getEdit();
    ASSERT_NE (edit, nullptr);
    auto& dock = hub.getTransportDock();
    auto& link = dock.getLinkListener();

    // Moves off zero first, otherwise a peer's start that failed to rewind would go unnoticed.
    edit->getTransport().setPosition (2.0);
    // The listener is called directly, so no second Link peer is needed, and its effects must be
    // complete when the call returns because nothing is pumped in between.
    link.linkRequestedStartStopChange (true);
    EXPECT_TRUE (hub.isPlaying());
    EXPECT_DOUBLE_EQ (edit->getTransport().getPosition(), 0.0);
    EXPECT_EQ (dock.playBtn.getButtonText(), "Stop");

    link.linkRequestedTempoChange (100.0);
    EXPECT_DOUBLE_EQ (hub.getStore().song.bpm, 100.0);
    EXPECT_EQ (hub.getStatusText(), "LINK tempo -> 100.0");

    link.linkRequestedStartStopChange (false);
    EXPECT_FALSE (hub.isPlaying());
    EXPECT_EQ (dock.playBtn.getButtonText(), "Play");

    link.linkConnectionChanged();
    EXPECT_EQ (hub.getStatusText(), "LINK: 0 peer(s) in the session");
}
