/*
 * Holds the state of the two rails and the song picker, and reports changes through callbacks the
 * owner sets. Button clicks go through the command table and come back to showFiles or showSounds,
 * which update the flags and then ask for a layout; layout places the components with the
 * visibility its caller passes in. A song chosen in the box or the picker meets in pickedSong,
 * which hands a file to onOpenSong. The songs folder, library file and callbacks must be set by
 * the owner before they are needed.
 */
#include "LibraryPanels.h"

#include "LibraryRoutes.h"
#include "PresetLibrary.h"

#include <commands/look/QuietPlace.h>
#include <song/SongPaths.h>

namespace veskdaw
{

LibraryPanels::LibraryPanels()
{
    // The toggles show the rails' state and run their commands (bindCommands).
    filesBtn.setClickingTogglesState (false);
    filesBtn.setTooltip ("your library: samples, kits, instruments, loops");
    soundsBtn.setClickingTogglesState (false);
    soundsBtn.setTooltip (soundsTip (0));
    setRails (true, false);

    // The song box opens the picker instead of its own list.
    songBox.setTooltip ("switch song");
    songBox.setTitle ("Song picker");
    songBox.setExplicitFocusOrder (6);
    songBox.onChange = [this] { pickedSong (songBox.getText()); };
}

LibraryPanels::~LibraryPanels() = default;

juce::String LibraryPanels::soundsTip (int count)
{
    return "the preset rail: " + presets::withCommas (count) + " sounds - drag one onto any lane";
}

void LibraryPanels::setRails (bool files, bool sounds)
{
    // Only the flags and the button lights change here; the rails' visibility and the callbacks
    // are left to the callers.
    filesShown = files;
    soundsShown = sounds;
    filesBtn.setToggleState (files, juce::dontSendNotification);
    soundsBtn.setToggleState (sounds, juce::dontSendNotification);
}

void LibraryPanels::showFiles (bool on)
{
    // Sounds keeps its state, so both rails can be on after this. The list is refilled before the
    // layout is asked for.
    setRails (on, soundsShown);
    if (onFiles)
        onFiles();
    if (onLayout)
        onLayout();
}

void LibraryPanels::showSounds (bool on)
{
    // Turning Sounds on switches Files off, but turning it off doesn't bring Files back: from
    // Files on, Sounds on and then off leaves both hidden.
    setRails (on ? false : filesShown, on);
    if (on)
    {
        presets.loadLibrary (library);
        soundsBtn.setTooltip (soundsTip ((int) presets.entries().size()));
    }
    if (onLayout)
        onLayout();
}

void LibraryPanels::toggle (bool files, bool onlyOn)
{
    const bool on = files ? filesOn() : soundsOn();
    // With onlyOn set, a rail already showing stays as it is; otherwise the call flips it.
    if (onlyOn && on)
        return;
    if (files)
        showFiles (! on);
    else
        showSounds (! on);
}

void LibraryPanels::bindCommands (CommandTable& c)
{
    // A boolean argument sets the state outright, so repeating it is harmless; any other value
    // flips the rail.
    c.bindArg ("view.files", [this] (const juce::var& on) {
        if (on.isBool())
            showFiles ((bool) on);
        else
            toggle (true, false);
    });
    c.bindArg ("view.sounds", [this] (const juce::var& on) {
        if (on.isBool())
            showSounds ((bool) on);
        else
            toggle (false, false);
    });
    // The click sends the wanted state, not a flip. The table is captured by reference and must
    // outlive the buttons' use of it.
    filesBtn.onClick = [this, &c] { c.run ("view.files", ! filesOn()); };
    soundsBtn.onClick = [this, &c] { c.run ("view.sounds", ! soundsOn()); };
}

void LibraryPanels::pickedSong (const juce::String& name)
{
    const auto file = songToOpen (songs, name, current ? current() : juce::String());
    // An empty file means there is nothing to open, so the pick ends here.
    if (file != juce::File() && onOpenSong)
        onOpenSong (file);
}

void LibraryPanels::openPicker (juce::Component& parent, bool focus)
{
    if (songPicker != nullptr)
        return closePicker();
    songPicker = std::make_unique<SongPicker> (current ? current() : juce::String(), songs);
    // closePicker runs inside the picker's own callback. Its delayed delete keeps this function
    // and the name alive until pickedSong is done.
    songPicker->onPick = [this] (const juce::String& name) {
        closePicker();
        pickedSong (name); // the store saves a pending edit of the current song first
    };
    songPicker->onClose = [this] { closePicker(); };
    // laid out before it shows: its list and filter ask the display nothing
    parent.addChildComponent (*songPicker);
    songPicker->setAnchor (songBox.getBounds());
    songPicker->setBounds (parent.getLocalBounds());
    songPicker->resized();
    songPicker->setVisible (true);
    songPicker->toFront (false);
    if (focus)
        songPicker->getFilter().grabKeyboardFocus();
}

void LibraryPanels::closePicker()
{
    if (songPicker == nullptr)
        return;
    // Releasing the pointer first makes picker() null at once, so a new picker can open while the
    // old one still waits for deletion.
    auto* gone = songPicker.release();
    gone->setVisible (false);
    if (auto* parent = gone->getParentComponent())
        parent->removeChildComponent (gone);
    // deleted from the message loop, never inside its own callback
    juce::MessageManager::callAsync ([gone] { delete gone; });
}

void LibraryPanels::layout (juce::Rectangle<int> files, juce::Rectangle<int> sounds, juce::Rectangle<int> songBoxArea,
                            juce::Rectangle<int> filesRail, bool filesRailVisible, juce::Rectangle<int> soundsRail,
                            bool soundsRailVisible, juce::Rectangle<int> parentArea)
{
    // placed quietly (commands/look/QuietPlace.h): a rail coming or going
    // moves its lists and fields, each a question to the display otherwise
    placeQuietly (filesBtn, files);
    placeQuietly (soundsBtn, sounds);
    placeQuietly (songBox, songBoxArea);
    placeQuietly (rail, filesRail, filesRailVisible);
    placeQuietly (presets, soundsRail, soundsRailVisible);
    const auto name = current ? current() : juce::String();
    // The list is rebuilt only when the shown name differs from the current song, so a plain
    // resize leaves it alone. The updates are silent, or onChange would take them for a pick. Item
    // ids start at 1 because a JUCE combo box keeps 0 for no selection.
    if (songBox.getText() != name)
    {
        songBox.clear (juce::dontSendNotification);
        songBox.addItemList (listSongNames (songs), 1);
        songBox.setText (name, juce::dontSendNotification);
    }
    if (songPicker != nullptr)
    {
        // The song box has its new bounds by now, so an open picker follows it.
        songPicker->setAnchor (songBox.getBounds());
        placeQuietly (*songPicker, parentArea);
        songPicker->resized();
        songPicker->toFront (false);
    }
}

const BrowserRail::Item* LibraryPanels::pointedItem() const
{
    // A selection left in a hidden rail doesn't count as pointed at. The pointer belongs to the
    // rail, so callers must expect null and not keep it.
    return rail.isVisible() ? rail.selectedItem() : nullptr;
}

} // namespace veskdaw
