#pragma once
// The library's panels as one group: the "Files" and "Sounds" toggles, the
// Files rail, the Sounds rail (the preset library), the song box and the
// song picker it opens. The group owns these widgets, switches between the
// two rails, opens and closes the picker and describes the pointed item for
// the producer; the library dock (LibraryDock) adds the widgets to the
// window and wires the rails' reports, and the window places them.

#include <browser/BrowserRail.h>
#include <browser/PresetBrowser.h>
#include <browser/SongPicker.h>
#include <commands/CommandTable.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class LibraryPanels
{
public:
    LibraryPanels();
    ~LibraryPanels();

    juce::TextButton filesBtn { "Files" }, soundsBtn { "Sounds" };
    BrowserRail rail;
    PresetBrowser presets;
    SongPickBox songBox;

    // Where the Sounds rail reads its library and the picker lists songs.
    juce::File library, songs;
    // A rail came or went: the window lays out and repaints.
    std::function<void()> onLayout;
    // The Files toggle was clicked: the window fills the Files rail again.
    std::function<void()> onFiles;
    // A song was picked in the song box or the picker (another song than
    // `current` whose file exists): the window opens it.
    std::function<void (const juce::File&)> onOpenSong;
    // The current song's name (the song box shows it; picking it does nothing).
    std::function<juce::String()> current;

    bool filesOn() const { return filesShown; }
    bool soundsOn() const { return soundsShown; }
    // The Files rail on or off (the window fills it again and lays out).
    void showFiles (bool on);
    // The Sounds rail on (the Files rail off, the library read) or off.
    void showSounds (bool on);
    // A rail switched the other way round; with `onlyOn`, not when it is on already.
    void toggle (bool files, bool onlyOn);
    // Both rails' states at once, with no reports (the snapshot mode's views).
    void setRails (bool files, bool sounds);
    // "view.files" and "view.sounds": the rail on or off as the argument
    // says, else the other way round. The toggles run them with the state
    // they ask for and never flip themselves: they show the rails'.
    void bindCommands (CommandTable&);

    // The song picker over `parent` (anchored on the song box); a second
    // call closes it. Focus goes to its filter when `focus`.
    void openPicker (juce::Component& parent, bool focus);
    void closePicker();
    SongPicker* picker() const noexcept { return songPicker.get(); }

    // The widgets placed. The song box lists the songs again when the
    // current song changed; an open picker covers `parentArea`.
    void layout (juce::Rectangle<int> files, juce::Rectangle<int> sounds, juce::Rectangle<int> songBoxArea,
                 juce::Rectangle<int> filesRail, bool filesRailVisible, juce::Rectangle<int> soundsRail,
                 bool soundsRailVisible, juce::Rectangle<int> parentArea);

    // The pointed item of the Files rail while it shows (for the producer's
    // ask and its context chip); null otherwise.
    const BrowserRail::Item* pointedItem() const;

    static juce::String soundsTip (int count);

private:
    void pickedSong (const juce::String& name);

    std::unique_ptr<SongPicker> songPicker;
    bool filesShown = true, soundsShown = false;
};

} // namespace veskdaw
