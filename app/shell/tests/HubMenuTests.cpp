#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
const veskdaw::MenuEntry* findAction (const std::vector<veskdaw::MenuEntry>& items, const juce::String& action,
                                      const juce::String& arg = {})
{
    for (const auto& e : items)
    {
        if (e.action == action && (arg.isEmpty() || e.arg.toString().endsWith (arg)))
            return &e;
        if (auto* inner = findAction (e.sub, action, arg))
            return inner;
    }
    return nullptr;
}
} // namespace

TEST (HubMenus, WiredItemsRunAndTheRestSayWhy)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    EXPECT_EQ (hub.getMenuBarNames(), veskdaw::menuBarNames());
    const auto st = hub.menuState();
    const auto file = veskdaw::buildMenu (0, st);

    const auto* open = findAction (file.items, "file.open", "v1_test.json");
    ASSERT_NE (open, nullptr);
    EXPECT_TRUE (open->enabled());
    hub.runMenuAction (*open);
    EXPECT_EQ (hub.getStore().songName, "v1_test");

    const auto* exportWav = findAction (file.items, "file.exportWav");
    ASSERT_NE (exportWav, nullptr);
    EXPECT_FALSE (exportWav->enabled());
    EXPECT_TRUE (exportWav->reason.isNotEmpty());

    const auto view = veskdaw::buildMenu (2, hub.menuState());
    const auto* mixer = findAction (view.items, "view.mixer");
    ASSERT_NE (mixer, nullptr);
    hub.runMenuAction (*mixer);
    EXPECT_EQ (hub.currentView(), 1);

    // A path from outside the songs folder is never opened, whatever the menu says.
    veskdaw::MenuEntry outside;
    outside.action = "file.open";
    outside.arg = env.home.getChildFile ("elsewhere.json").getFullPathName();
    env.home.getChildFile ("elsewhere.json").replaceWithText ("{\"tracks\": []}");
    hub.runMenuAction (outside);
    EXPECT_EQ (hub.getStore().songName, "v1_test");
}

TEST (HubMenus, NewSongComesFromTheTemplateAndPlays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.newSong();
    EXPECT_TRUE (hub.getStore().songName.startsWith ("new_song"));
    EXPECT_TRUE (hub.getStore().songFile.existsAsFile());
    EXPECT_FALSE (hub.getStore().song.tracks.empty());
    EXPECT_NE (hub.getEdit(), nullptr);
}
