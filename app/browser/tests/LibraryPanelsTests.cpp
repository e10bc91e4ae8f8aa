// The library's panel group without a window: the two rails' toggles, the
// song box and the picker it opens over its parent.
#include "browser/LibraryPanels.h"

#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct Group : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::testing::TempFolder tmp;
    juce::Component parent;
    LibraryPanels panels;
    juce::String current = "beta";
    juce::Array<juce::File> opened;
    int layouts = 0, fills = 0;

    Group()
    {
        for (auto* n : { "alpha", "beta", "gamma" })
            tmp.dir.getChildFile (juce::String (n) + ".json").replaceWithText ("{}");
        panels.songs = tmp.dir;
        panels.library = tmp.dir.getChildFile ("library.json");
        panels.current = [this] { return current; };
        panels.onOpenSong = [this] (const juce::File& f) { opened.add (f); };
        panels.onLayout = [this] { ++layouts; };
        panels.onFiles = [this] { ++fills; };
        parent.setSize (1000, 700);
        for (juce::Component* c : { (juce::Component*) &panels.filesBtn, (juce::Component*) &panels.soundsBtn,
                                    (juce::Component*) &panels.songBox, (juce::Component*) &panels.rail,
                                    (juce::Component*) &panels.presets })
            parent.addChildComponent (c);
        place();
    }

    // A toggle's click arrives from the message loop.
    void toggle (bool files, bool onlyOn)
    {
        panels.toggle (files, onlyOn);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    void place()
    {
        panels.layout ({ 0, 0, 60, 24 }, { 60, 0, 60, 24 }, { 400, 40, 150, 30 }, { 0, 30, 200, 600 }, panels.filesOn(),
                       { 0, 30, 200, 600 }, panels.soundsOn(), parent.getLocalBounds());
    }
};
} // namespace

TEST_F (Group, TheTogglesSwitchBetweenTheRails)
{
    EXPECT_TRUE (panels.filesOn());
    EXPECT_FALSE (panels.soundsOn());
    EXPECT_TRUE (panels.rail.isVisible());

    // Sounds on: the Files toggle goes off and the library is read.
    ASSERT_TRUE (tmp.dir.getChildFile ("library.json")
                     .replaceWithText (R"({"vst_presets": [{"plugin": "Surge XT", "name": "Warm Pad", "category": "pad"}]})"));
    toggle (false, true);
    EXPECT_TRUE (panels.soundsOn());
    EXPECT_FALSE (panels.filesOn());
    EXPECT_EQ (layouts, 1);
    EXPECT_EQ (fills, 0);
    EXPECT_EQ (panels.presets.entries().size(), 1u);
    EXPECT_EQ (panels.soundsBtn.getTooltip(), LibraryPanels::soundsTip (1));
    place();
    EXPECT_FALSE (panels.rail.isVisible());
    EXPECT_TRUE (panels.presets.isVisible());

    // Only-on leaves a toggle that is on alone; Files fills its rail again.
    toggle (false, true);
    EXPECT_TRUE (panels.soundsOn());
    EXPECT_EQ (layouts, 1);
    toggle (true, true);
    EXPECT_TRUE (panels.filesOn());
    EXPECT_EQ (fills, 1);
    EXPECT_EQ (layouts, 2);

    // The pointed item is only told while the Files rail shows.
    panels.rail.lists.instruments = { "oud" };
    panels.rail.refilter();
    place();
    EXPECT_EQ (panels.pointedItem(), panels.rail.selectedItem());
    panels.rail.setVisible (false);
    EXPECT_EQ (panels.pointedItem(), nullptr);
}

TEST_F (Group, TheSongBoxAndThePickerOpenOnlyAnotherSong)
{
    // The song box lists the songs and shows the current one.
    EXPECT_EQ (panels.songBox.getText(), "beta");
    EXPECT_EQ (panels.songBox.getNumItems(), 3);

    panels.songBox.setText ("beta", juce::sendNotificationSync);   // the current song: nothing
    panels.songBox.setText ("missing", juce::sendNotificationSync); // no such song: nothing
    EXPECT_TRUE (opened.isEmpty());
    panels.songBox.setText ("gamma", juce::sendNotificationSync);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], tmp.dir.getChildFile ("gamma.json"));

    // The picker covers the parent, anchored on the song box; a second open closes it.
    panels.openPicker (parent, false);
    ASSERT_NE (panels.picker(), nullptr);
    EXPECT_EQ (panels.picker()->getParentComponent(), &parent);
    EXPECT_EQ (panels.picker()->getBounds(), parent.getLocalBounds());
    panels.openPicker (parent, false);
    EXPECT_EQ (panels.picker(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 5);

    // A pick closes the picker and opens the song.
    panels.openPicker (parent, false);
    ASSERT_NE (panels.picker(), nullptr);
    panels.picker()->onPick ("alpha");
    EXPECT_EQ (panels.picker(), nullptr);
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[1], tmp.dir.getChildFile ("alpha.json"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the closed picker is deleted

    // A new current song: the box follows at the next layout.
    current = "alpha";
    place();
    EXPECT_EQ (panels.songBox.getText(), "alpha");
}
