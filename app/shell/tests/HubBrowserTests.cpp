/*
 * Runs the browser rails, the drops on a track and the song picker against a real MainComponent,
 * reading results back from its layout, song and status text. Each test sets up JUCE, then the
 * environment, then the hub, so the hub is destroyed first.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <gtest/gtest.h>

TEST (HubBrowser, RailsToggleAndTakeTheirColumns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    // Files starts on: a 200-px column at the left of the work area
    EXPECT_TRUE (hub.filesRailOn());
    EXPECT_FALSE (hub.soundsRailOn());
    EXPECT_EQ (hub.getLayout().browser.getWidth(), 200);
    EXPECT_EQ (hub.getLayout().browser.getX(), hub.getLayout().arrangement.workArea.getX());

    // Sounds on switches Files off; Files on leaves Sounds as it is
    hub.getLibrary().panels.toggle (false, false);
    // The toggle's effect is awaited by running messages, so the layout is read only once the rail
    // reports itself on.
    ASSERT_TRUE (pumpUntil ([&] { return hub.soundsRailOn(); }, 10000));
    EXPECT_FALSE (hub.filesRailOn());
    EXPECT_TRUE (hub.getLayout().presetsVisible);
    EXPECT_EQ (hub.getLayout().presets.getWidth(), 230);
    hub.getLibrary().panels.toggle (true, false);
    ASSERT_TRUE (pumpUntil ([&] { return hub.filesRailOn(); }, 10000));
    EXPECT_TRUE (hub.soundsRailOn());
    // Sounds sits right of Files with a 6-px gap: with Files at x and 200 wide, it starts at x +
    // 206.
    EXPECT_EQ (hub.getLayout().presets.getX(), hub.getLayout().browser.getRight() + 6);
}

TEST (HubBrowser, DropsAndPresetsChangeTheSoundThroughTheEditRunner)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    auto& song = hub.getStore().song;
    ASSERT_FALSE (song.tracks.empty());
    // A copy, since the drop below replaces the source that undo must bring back.
    const auto before = song.tracks[0].source;

    hub.railDropOnTrack (0, "PRESETS", "VESK Voices|pad_evolve");
    EXPECT_EQ (song.tracks[0].source.kind, "faust");
    EXPECT_EQ (song.tracks[0].source.id, "pad_evolve");
    hub.undo();
    EXPECT_EQ (song.tracks[0].source.id, before.id);

    hub.railDropOnTrack (0, "KITS", "909");
    EXPECT_EQ (song.tracks[0].source.kind, "sample");
    const auto count = song.tracks.size();
    hub.getLibrary().addPresetAsNewTrack ("VESK Voices", "marimba");
    ASSERT_EQ (song.tracks.size(), count + 1);
    EXPECT_EQ (song.tracks.back().source.id, "marimba");

    // a crate loop that is not in the crate changes nothing
    hub.railDropOnTrack (0, "CRATE", "loop");
    // Still the kind that the 909 kit drop set, so the failed drop left the earlier one in place.
    EXPECT_EQ (song.tracks[0].source.kind, "sample");
    EXPECT_TRUE (hub.getStatusText().isNotEmpty());
}

TEST (HubBrowser, SongBoxOpensAndClosesThePicker)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.getLibrary().openSongPicker();
    EXPECT_TRUE (hub.songPickerOpen());
    hub.getLibrary().openSongPicker();
    EXPECT_FALSE (hub.songPickerOpen());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the closed picker is deleted
}
