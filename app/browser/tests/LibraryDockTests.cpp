// The library's dock without a window: where the rails' reports and lane
// drops go (a built-in voice straight onto the track, another preset through
// its tool, crate loops to the loop lab at the start of the bar), and the
// pointed track that an item needs.
#include "browser/LibraryDock.h"
#include "browser/LibraryRoutes.h"

#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct DockRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::testing::TempFolder tmp;
    Song song;
    int pointed = -1, nextPluginTrack = -1;
    juce::StringArray calls;
    std::unique_ptr<LibraryDock> dock;

    DockRig()
    {
        song.tracks.resize (2);
        LibraryDock::Host h;
        auto log = [this] (const juce::String& s) { calls.add (s); };
        h.status = [log] (const juce::String& s) { log ("status " + s); };
        h.error = [log] (const juce::String& s) { log ("error " + s); };
        h.later = [] (int, std::function<void()>) {};
        h.song = [this]() -> const Song& { return song; };
        h.primaryTrack = [this] { return pointed; };
        h.assignSource = [log] (int t, const juce::String& shelf, const juce::String& name) {
            log ("source " + juce::String (t) + " " + shelf + " " + name);
            return true;
        };
        h.addTrack = [log] (const juce::String& shelf, const juce::String& name, double beat) {
            log ("add " + shelf + " " + name + " " + juce::String (beat));
        };
        h.applyPreset = [] (int, const juce::String&, const juce::String&, const PresetAnswer&) { return true; };
        h.addPluginTrack = [this, log] (const juce::String& plugin, const juce::String& name) {
            log ("plugin track " + plugin + " " + name);
            return nextPluginTrack;
        };
        h.selectTrack = [log] (int t) { log ("select " + juce::String (t)); };
        h.pointedChanged = [] {};
        h.auditionLoop = [log] (const juce::File& f) { log ("audition " + f.getFileName()); };
        h.placeLoop = [log] (const juce::File& f) { log ("place " + f.getFileName()); };
        h.loopToSlots = [log] (const juce::File& f) { log ("slots " + f.getFileName()); };
        h.placeLoopIntoTrack = [log] (int t, const juce::File& f, double beat) {
            log ("loop " + juce::String (t) + " " + f.getFileName() + " " + juce::String (beat));
            return true;
        };
        h.devices = [] { return (juce::AudioDeviceManager*) nullptr; };
        h.voices = [] { return std::vector<std::string> { "pluck2" }; };
        h.plugins = [] { return juce::StringArray(); };
        h.openSong = [] (const juce::File&) {};
        h.relayout = [] {};
        dock = std::make_unique<LibraryDock> (tmp.dir, tmp.dir.getChildFile ("crate"), h);
    }
};
} // namespace

TEST (LibraryDock, ALaneDropGoesWhereItsShelfSays)
{
    DockRig rig;
    const struct
    {
        const char* shelf;
        const char* id;
        double beat;
        const char* call;
    } cases[] = {
        { "PRESETS", "VESK Voices|pad_evolve", 0.0, "source 1 INSTRUMENTS pad_evolve" },
        { "KITS", "909", 0.0, "source 1 KITS 909" },
        { "INSTRUMENTS", "pluck2", 3.0, "source 1 INSTRUMENTS pluck2" },
        { "GROOVES", "swing 16", 0.0, "status grooves are applied by the producer: ask for the groove by name" },
        // a crate loop lands at the start of the bar under the drop, named inside the crate
        { "CRATE", "dark-2", 5.5, "loop 1 dark-2.json 4" },
        { "CRATE", "../../x", 9.0, "loop 1 x.json 8" },
    };
    for (const auto& c : cases)
    {
        rig.calls.clear();
        rig.dock->dropOnTrack (1, c.shelf, c.id, c.beat);
        EXPECT_EQ (rig.calls.joinIntoString ("|"), juce::String (c.call)) << c.shelf << " " << c.id;
    }
}

TEST (LibraryDock, RailItemsNeedAPointedTrackAndCrateLoopsGoToTheLoopLab)
{
    DockRig rig;
    auto& rail = rig.dock->panels.rail;
    rail.onActivate ("KITS", "808");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "status " + selectTrackFirst() }));
    rig.pointed = 5;   // past the last track
    rig.calls.clear();
    rail.onActivate ("KITS", "808");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "status " + selectTrackFirst() }));
    rig.pointed = 0;
    rig.calls.clear();
    rail.onActivate ("KITS", "808");
    rail.onActivate ("CRATE", "keeper");
    rail.onAddNew ("CRATE", "keeper");
    rail.onToSlots ("keeper");
    rail.onAddNew ("KITS", "808");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "source 0 KITS 808", "audition keeper.json", "place keeper.json",
                                               "slots keeper.json", "add KITS 808 0" }));
}

TEST (LibraryDock, APresetAsANewTrack)
{
    DockRig rig;
    // A built-in voice is a track with that voice; no tool runs.
    rig.dock->addPresetAsNewTrack (kBuiltInVoicesPlugin, "marimba");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "add INSTRUMENTS marimba 0" }));
    // A refused plug-in track selects nothing.
    rig.calls.clear();
    rig.dock->addPresetAsNewTrack ("TAL-NoiseMaker", "Bass 1");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "plugin track TAL-NoiseMaker Bass 1" }));
    // A made one is selected (the rig's song does not grow, so no preset
    // tool starts: the tool's side is the preset jobs' own).
    rig.calls.clear();
    rig.nextPluginTrack = 2;
    rig.dock->addPresetAsNewTrack ("TAL-NoiseMaker", "Bass 1");
    EXPECT_EQ (rig.calls, juce::StringArray ({ "plugin track TAL-NoiseMaker Bass 1", "select 2" }));
}
