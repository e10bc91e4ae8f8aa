#pragma once
// The library as the window shows it: the panel group (the "Files" and
// "Sounds" toggles, the two rails, the song box and its picker), the preset
// and preview tool jobs and the preview player. It fills the Files rail,
// turns the rails' reports into what the song or the loop lab does (a preset
// onto a track or a new track, an item's source onto the pointed track, a
// crate loop auditioned, placed or sent to launcher slots), plays previews
// and opens the picker. What changes the song goes to the song session (the
// pointed track is its selection's); the loop lab's actions and what only
// the window knows go through its window.

#include <browser/LibraryPanels.h>
#include <media/PresetJobs.h>
#include <browser/PreviewPlayer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veskdaw
{
class SongSession;

class LibraryDock
{
public:
    // What the library needs of the window and of the group it sits in
    // (the loop lab's crate loops, the engine's devices and plug-ins).
    class Window
    {
    public:
        virtual ~Window() = default;
        // An error report (level 2).
        virtual void error (const juce::String&) = 0;
        // Runs fn on the message thread after ms milliseconds while the window lives.
        virtual void later (int ms, std::function<void()> fn) = 0;
        // A track picked (a new one from a rail or a preset).
        virtual void selectTrack (int track) = 0;
        // The pointed item changed (the producer's context chips follow).
        virtual void pointedChanged() = 0;
        // The loop lab's actions on a crate loop.
        virtual void auditionLoop (const juce::File&) = 0;
        virtual void placeLoop (const juce::File&) = 0;
        virtual void loopToSlots (const juce::File&) = 0;
        virtual bool placeLoopIntoTrack (int track, const juce::File&, double beat) = 0;
        // The audio device of previews (null: none); the built-in voices'
        // names and the known plug-ins' names (the Files rail's shelves).
        virtual juce::AudioDeviceManager* previewDevices() = 0;
        virtual std::vector<std::string> voices() = 0;
        virtual juce::StringArray plugins() = 0;
        // A song picked in the song box or the picker.
        virtual void openSong (const juce::File&) = 0;
        // A rail came or went.
        virtual void relayout() = 0;
    };

    // `root`: the payload root (the library, the tools); `crate`: the loop crate.
    LibraryDock (SongSession&, const juce::File& root, const juce::File& crate, Window&);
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
    // A new track with a shelf's item at `beat`, picked once it is made.
    void addTrack (const juce::String& shelf, const juce::String& name, double beat);
    // Runs `fn` on the pointed track, else says to pick one.
    void onPointedTrack (const std::function<void (int)>&);

    SongSession& session;
    juce::File root, crate;
    Window& window;
    juce::Component* parent = nullptr;
    // The player before the jobs that feed it.
    std::unique_ptr<PreviewPlayer> player;
    std::unique_ptr<PresetJobs> jobs;
};

} // namespace veskdaw
