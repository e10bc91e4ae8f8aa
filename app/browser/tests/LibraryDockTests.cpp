// The library's dock on a song session with an offline engine and a window
// that records what it was asked: where the rails' reports and lane drops go
// (a built-in voice straight onto the track, another preset through its
// tool, crate loops to the loop lab at the start of the bar), the pointed
// track that an item needs, and a new track picked once it is made.
#include "browser/LibraryDock.h"
#include "browser/LibraryRoutes.h"

#include <session/tests/SessionFixture.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The demo song: Drums, Bass, Keys.
struct DockRig : sessiontest::SessionRig, LibraryDock::Window
{
    juce::StringArray calls;   // what reached the window
    LibraryDock dock { session, tmp.dir, tmp.dir.getChildFile ("crate"), *this };

    void error (const juce::String& s) override { calls.add ("error " + s); }
    void later (int, std::function<void()>) override {}
    void selectTrack (int t) override { calls.add ("select " + juce::String (t)); }
    void pointedChanged() override {}
    void auditionLoop (const juce::File& f) override { calls.add ("audition " + f.getFileName()); }
    void placeLoop (const juce::File& f) override { calls.add ("place " + f.getFileName()); }
    void loopToSlots (const juce::File& f) override { calls.add ("slots " + f.getFileName()); }
    bool placeLoopIntoTrack (int t, const juce::File& f, double beat) override
    {
        calls.add ("loop " + juce::String (t) + " " + f.getFileName() + " " + juce::String (beat));
        return true;
    }
    juce::AudioDeviceManager* previewDevices() override { return nullptr; }
    std::vector<std::string> voices() override { return { "pluck2" }; }
    juce::StringArray plugins() override { return {}; }
    void openSong (const juce::File&) override {}
    void relayout() override {}

    const Song& song() const { return session.store.song; }
    juce::String source (int t) const
    {
        const auto& s = song().tracks[(size_t) t].source;
        return s.kind + " " + s.id;
    }
};
} // namespace

TEST (LibraryDock, ALaneDropGoesWhereItsShelfSays)
{
    const struct
    {
        const char* shelf;
        const char* id;
        double beat;
        const char* source;   // track 1's sound after the drop; null: unchanged
        const char* line;     // the window's call or the status line; null: none
    } cases[] = {
        { "PRESETS", "VESK Voices|pad_evolve", 0.0, "faust pad_evolve", nullptr },
        { "KITS", "909", 0.0, "sample 909", nullptr },
        { "INSTRUMENTS", "pluck2", 3.0, "faust pluck2", nullptr },
        { "GROOVES", "swing 16", 0.0, nullptr, "grooves are applied by the producer: ask for the groove by name" },
        // a crate loop lands at the start of the bar under the drop, named inside the crate
        { "CRATE", "dark-2", 5.5, nullptr, "loop 1 dark-2.json 4" },
        { "CRATE", "../../x", 9.0, nullptr, "loop 1 x.json 8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shelf) + " " + c.id);
        DockRig rig;
        const auto before = rig.source (1);
        rig.statuses.clear();
        rig.dock.dropOnTrack (1, c.shelf, c.id, c.beat);
        EXPECT_EQ (rig.source (1), c.source != nullptr ? juce::String (c.source) : before);
        juce::StringArray heard = rig.calls;
        heard.addArray (rig.statuses);
        EXPECT_EQ (heard, c.line != nullptr ? juce::StringArray (c.line) : juce::StringArray());
    }
}

TEST (LibraryDock, RailItemsNeedAPointedTrackAndCrateLoopsGoToTheLoopLab)
{
    DockRig rig;
    auto& rail = rig.dock.panels.rail;
    const auto song = rig.songText();
    for (const int pointed : { -1, 5 })   // none, or past the last track
    {
        rig.session.selection.primary = pointed;
        rig.statuses.clear();
        rail.onActivate ("KITS", "808");
        EXPECT_EQ (rig.statuses, juce::StringArray (selectTrackFirst()));
        EXPECT_EQ (rig.songText(), song);
    }
    rig.session.selection.primary = 0;
    rail.onActivate ("KITS", "808");
    EXPECT_EQ (rig.source (0), "sample 808");
    rail.onActivate ("CRATE", "keeper");
    rail.onAddNew ("CRATE", "keeper");
    rail.onToSlots ("keeper");
    rail.onAddNew ("KITS", "808");
    ASSERT_EQ (rig.song().tracks.size(), 4u);
    EXPECT_EQ (rig.source (3), "sample 808");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "audition keeper.json", "place keeper.json", "slots keeper.json",
                                               "select 3" }));
}

TEST (LibraryDock, APresetAsANewTrack)
{
    {
        // A built-in voice is a track with that voice; no tool runs.
        DockRig rig;
        rig.dock.addPresetAsNewTrack (kBuiltInVoicesPlugin, "marimba");
        ASSERT_EQ (rig.song().tracks.size(), 4u);
        EXPECT_EQ (rig.source (3), "faust marimba");
        EXPECT_EQ (rig.calls, juce::StringArray ({ "select 3" }));
    }
    {
        // A refused plug-in track selects nothing.
        DockRig rig;
        rig.propose();
        const auto song = rig.songText();
        rig.dock.addPresetAsNewTrack ("TAL-NoiseMaker", "Bass 1");
        EXPECT_EQ (rig.songText(), song);
        EXPECT_FALSE (rig.calls.contains ("select 3"));
    }
    {
        // A made one is the plug-in's track, and is selected (its preset goes
        // to the preset tool: the tool's side is the preset jobs' own).
        DockRig rig;
        rig.dock.addPresetAsNewTrack ("TAL-NoiseMaker", "Bass 1");
        ASSERT_EQ (rig.song().tracks.size(), 4u);
        EXPECT_EQ (rig.source (3), "vst3 TAL-NoiseMaker");
        EXPECT_EQ (rig.song().tracks[3].name, "Bass 1");
        EXPECT_TRUE (rig.calls.contains ("select 3"));
    }
}
