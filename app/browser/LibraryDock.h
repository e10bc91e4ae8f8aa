#pragma once
// The library as the window shows it: the panel group (the "Files" and
// "Sounds" toggles, the two rails, the song box and its picker), the preset
// and preview tool jobs and the preview player. It fills the Files rail,
// turns the rails' reports into what the song or the loop lab does (a preset
// onto a track or a new track, an item's source onto the pointed track, a
// crate loop auditioned, placed or sent to launcher slots), plays previews
// and opens the picker. What changes the song, and the loop lab's actions,
// go through its host.

#include <browser/LibraryPanels.h>
#include <browser/PresetJobs.h>
#include <browser/PreviewPlayer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskdaw
{

class LibraryDock
{
public:
    struct Host
    {
        std::function<void (const juce::String&)> status;
        std::function<void (const juce::String&)> error;   // an error report (level 2)
        std::function<void (int ms, std::function<void()>)> later;
        std::function<const Song&()> song;
        // The track the rails' items land on; -1 when none is picked.
        std::function<int()> primaryTrack;
        // An item of a shelf ("INSTRUMENTS", "KITS", ...) as a track's source; false when refused.
        std::function<bool (int track, const juce::String& shelf, const juce::String& name)> assignSource;
        // A new track with the shelf's item, its first note at `beat`.
        std::function<void (const juce::String& shelf, const juce::String& name, double beat)> addTrack;
        // A loaded preset onto a track; false when the track went.
        std::function<bool (int track, const juce::String& plugin, const juce::String& name, const PresetAnswer&)>
            applyPreset;
        // A new plug-in track for a preset: its index, or -1 when refused.
        std::function<int (const juce::String& plugin, const juce::String& name)> addPluginTrack;
        std::function<void (int track)> selectTrack;
        // The pointed item changed (the producer's context chips follow).
        std::function<void()> pointedChanged;
        // The loop lab's actions on a crate loop.
        std::function<void (const juce::File&)> auditionLoop, placeLoop, loopToSlots;
        std::function<bool (int track, const juce::File&, double beat)> placeLoopIntoTrack;
        // The audio device of previews (null: none); the built-in voices'
        // names and the known plug-ins' names (the Files rail's shelves).
        std::function<juce::AudioDeviceManager*()> devices;
        std::function<std::vector<std::string>()> voices;
        std::function<juce::StringArray()> plugins;
        // A song picked in the song box or the picker.
        std::function<void (const juce::File&)> openSong;
        // A rail came or went.
        std::function<void()> relayout;
    };

    // `root`: the payload root (the library, the tools); `crate`: the loop crate.
    LibraryDock (const juce::File& root, const juce::File& crate, Host);
    ~LibraryDock();   // the player and the jobs go (the player leaves the device)

    LibraryPanels panels;

    // The toggles and the song box shown on `parent`, the rails hidden; the
    // picker opens over `parent`. The Files rail is filled.
    void addTo (juce::Component& parent);
    // The Files rail filled again (voices, kits, plug-ins, crate loops, grooves).
    void populateBrowser();

    // A preset onto a track (a built-in voice directly, another through the
    // preset tool), or as a new track.
    void applyPresetToTrack (int track, const juce::String& plugin, const juce::String& name);
    void addPresetAsNewTrack (const juce::String& plugin, const juce::String& name);
    // A short preview of a preset or a built-in voice.
    void auditionPreset (const juce::String& plugin, const juce::String& name);
    // Plays a file once through the preview player; false when it cannot.
    bool playPreview (const juce::File&);
    // A rail item or a preset dropped on a track's lane: a crate loop lands
    // at the start of the bar under the beat.
    void dropOnTrack (int track, const juce::String& shelf, const juce::String& id, double beat);

    void openSongPicker();
    void closeSongPicker() { panels.closePicker(); }

    // The snapshot mode's views: "sounds" (the Sounds rail, a search typed)
    // and "songpick" (the picker open), each printing its line; any other
    // view closes the picker and shows the Files rail again.
    void snapView (const juce::String& view);
    // The open picker filtered by `filter`.
    void snapFilterPicker (const juce::String& filter);
    // The Files rail's filter typed (without a change report) and applied;
    // the rows it leaves.
    int snapRailFilter (const juce::String& text);
    // The song box's popup opened, the picker closed, the popup opened again:
    // "SONGPICK first= latch1= second= latch2=" (a picker open, the box's
    // popup flag, after each opening); the picker is closed at the end.
    juce::String snapSongPickReopen();

private:
    void ensurePlayer();
    // Runs `fn` on the pointed track, else says to pick one.
    void onPointedTrack (const std::function<void (int)>&);

    juce::File root, crate;
    Host host;
    juce::Component* parent = nullptr;
    // The player before the jobs that feed it.
    std::unique_ptr<PreviewPlayer> player;
    std::unique_ptr<PresetJobs> jobs;
};

} // namespace veskdaw
