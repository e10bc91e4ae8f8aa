// The jam dock's own part: the controls start from the saved choices and
// save what the user changes, the controls show only where the window says,
// and "-> Song" asks nothing while no take is kept.

#include "JamTestUtil.h"

#include "jam/JamDock.h"

#include <session/SongSession.h>
#include <session/tests/SessionLines.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The dock's window: the saved choices and the merged takes recorded, the
// device the test gives (none by default).
struct DockRig : JamDock::Window
{
    juce::ScopedJuceInitialiser_GUI gui;
    jamtest::TempRoot root;
    juce::StringArray saved, merged;
    juce::AudioDeviceManager* devices = nullptr;
    veskdaw::testing::RecordedLines lines;
    SongSession songSession { lines };

    std::unique_ptr<JamDock> make (const juce::String& genre, const juce::String& vibe, double gain)
    {
        return std::make_unique<JamDock> (songSession, *this, genre, vibe, gain, root.dir, "/bin/false");
    }

    juce::String producerGenre() override { return {}; }
    juce::AudioDeviceManager* device() override { return devices; }
    void pill (const juce::String&, const juce::StringArray&) override {}
    void relayout() override {}
    void mergeTake (const juce::String& take) override { merged.add (take); }
    void saveGenre (const juce::String& g) override { saved.add ("genre " + g); }
    void saveVibe (const juce::String& v) override { saved.add ("vibe " + v); }
    void saveGain (double g) override { saved.add ("gain " + juce::String (g, 2)); }
};
} // namespace

TEST (JamDock, TheControlsStartFromTheSavedChoicesAndSaveTheUsersChanges)
{
    DockRig rig;
    const struct
    {
        const char *genre, *vibe;
        double gain;
        const char* shownVibe;
        double shownGain;
    } cases[] = {
        { "techno", "chill", 0.8, "chill", 0.8 },
        { "polka", "polka", 2.0, "build", 1.5 },   // any genre may be typed; an unknown vibe is the first
        { "house", "", -1.0, "build", 0.0 },
    };
    for (const auto& c : cases)
    {
        auto dock = rig.make (c.genre, c.vibe, c.gain);
        EXPECT_EQ (dock->genreBox.getText(), c.genre);
        EXPECT_EQ (dock->vibeBox.getText(), c.shownVibe) << c.vibe;
        EXPECT_DOUBLE_EQ (dock->gain.getValue(), c.shownGain) << c.gain;
    }
    EXPECT_TRUE (rig.saved.isEmpty()) << "starting saves nothing";

    auto dock = rig.make ("house", "build", 1.0);
    dock->nextVibe();
    dock->genreBox.setText ("funk", juce::sendNotificationSync);
    dock->gain.setValue (0.5, juce::sendNotificationSync);
    dock->gain.onDragEnd();
    EXPECT_EQ (rig.saved.joinIntoString ("|"), "vibe groove|genre funk|gain 0.50");
}

TEST (JamDock, ControlsShowInTheLiveViewAndToSongOnlyWithThemAndAKeptTake)
{
    DockRig rig;
    auto dock = rig.make ("house", "build", 1.0);
    const juce::Rectangle<int> r { 0, 0, 80, 24 };
    const struct
    {
        bool controls, toSong, strip;
    } cases[] = { { true, true, true }, { true, false, false }, { false, true, true }, { false, false, false } };
    for (const auto& c : cases)
    {
        dock->layout (r, r, c.controls, c.toSong, c.strip);
        for (auto* w : std::initializer_list<juce::Component*> { &dock->genreBox, &dock->vibeBox, &dock->jamBtn, &dock->micBtn,
                                                                  &dock->gain })
            EXPECT_EQ (w->isVisible(), c.controls);
        EXPECT_EQ (dock->toSongBtn.isVisible(), c.controls && c.toSong);
        EXPECT_EQ (dock->strip.isVisible(), c.strip);
    }

    EXPECT_FALSE (dock->keptTake());
    dock->toSongBtn.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (rig.merged.isEmpty()) << "no kept take: nothing to merge";
}

TEST (JamDock, OnADeviceWithNoOutputTheBandPlaysSilentlyAndProgressMoves)
{
    DockRig rig;
    juce::AudioDeviceManager unopened;   // as the engine's null device leaves it
    rig.devices = &unopened;
    JamDock dock (rig.songSession, rig, "house", "build", 1.0, rig.root.dir, "/bin/false");

    auto* player = dock.playerForDevice();
    ASSERT_NE (player, nullptr);
    EXPECT_TRUE (dock.playsSilently());
    EXPECT_TRUE (dock.strip.isSilent());

    // One bar at 120 bpm (2 s) queued and shown as the strip's one block.
    auto phrase = std::make_unique<JamPlayer::Buffer> (2, 88200);
    phrase->clear();
    ASSERT_TRUE (player->enqueueBuffer (std::move (phrase), 44100.0, 0.0));
    dock.strip.addBlock (0, 0.0, 1.0, false);
    // The ticks pull what the clock says passed between them: at least the
    // sleep, and no more than the time both ticks took, however slow.
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    dock.tick (false);
    juce::Thread::sleep (300);
    dock.tick (false);
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - t0;
    const auto pr = player->progress();
    EXPECT_GT (pr.position, 44100 / 10) << "the clock pulled the phrase";
    EXPECT_LE (pr.position, (int) (elapsedMs * 44.1) + 441) << "at the clock's pace, not all at once";
    EXPECT_GT (dock.strip.model.playedBeats, 0.1);
}
