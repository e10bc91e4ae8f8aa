#include "LibraryPanels.h"

#include "LibraryRoutes.h"
#include "PresetLibrary.h"

#include <song/SongPaths.h>

namespace veskdaw
{

LibraryPanels::LibraryPanels()
{
    filesBtn.setClickingTogglesState (true);
    filesBtn.setToggleState (true, juce::dontSendNotification);
    filesBtn.setTooltip ("your library: samples, kits, instruments, loops");
    filesBtn.onClick = [this] {
        if (onFiles)
            onFiles();
        if (onLayout)
            onLayout();
    };
    soundsBtn.setClickingTogglesState (true);
    soundsBtn.setTooltip (soundsTip (0));
    soundsBtn.onClick = [this] {
        if (soundsBtn.getToggleState())
        {
            filesBtn.setToggleState (false, juce::dontSendNotification);
            presets.loadLibrary (library);
            soundsBtn.setTooltip (soundsTip ((int) presets.entries().size()));
        }
        if (onLayout)
            onLayout();
    };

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

void LibraryPanels::toggle (bool files, bool onlyOn)
{
    auto& button = files ? filesBtn : soundsBtn;
    if (onlyOn && button.getToggleState())
        return;
    button.triggerClick();
}

void LibraryPanels::pickedSong (const juce::String& name)
{
    const auto file = songToOpen (songs, name, current ? current() : juce::String());
    if (file != juce::File() && onOpenSong)
        onOpenSong (file);
}

void LibraryPanels::openPicker (juce::Component& parent, bool focus)
{
    if (songPicker != nullptr)
        return closePicker();
    songPicker = std::make_unique<SongPicker> (current ? current() : juce::String(), songs);
    songPicker->onPick = [this] (const juce::String& name) {
        closePicker();
        pickedSong (name); // the store saves a pending edit of the current song first
    };
    songPicker->onClose = [this] { closePicker(); };
    parent.addAndMakeVisible (*songPicker);
    songPicker->setBounds (parent.getLocalBounds());
    songPicker->setAnchor (songBox.getBounds());
    songPicker->resized();
    songPicker->toFront (false);
    if (focus)
        songPicker->getFilter().grabKeyboardFocus();
}

void LibraryPanels::closePicker()
{
    if (songPicker == nullptr)
        return;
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
    filesBtn.setBounds (files);
    soundsBtn.setBounds (sounds);
    songBox.setBounds (songBoxArea);
    rail.setBounds (filesRail);
    rail.setVisible (filesRailVisible);
    presets.setBounds (soundsRail);
    presets.setVisible (soundsRailVisible);
    const auto name = current ? current() : juce::String();
    if (songBox.getText() != name)
    {
        songBox.clear (juce::dontSendNotification);
        songBox.addItemList (listSongNames (songs), 1);
        songBox.setText (name, juce::dontSendNotification);
    }
    if (songPicker != nullptr)
    {
        songPicker->setBounds (parentArea);
        songPicker->setAnchor (songBox.getBounds());
        songPicker->resized();
        songPicker->toFront (false);
    }
}

const BrowserRail::Item* LibraryPanels::pointedItem() const
{
    return rail.isVisible() ? rail.selectedItem() : nullptr;
}

} // namespace veskdaw
