#pragma once
// The track popup menus as one group: the "+ Track" button and its add-track
// menu, the new-track well's menus, a track's sound menu and the lane block
// menu (both embedded by a lane's context menu). What the menus hold is
// PopupMenus'; this group hands it the sounds that exist and runs a chosen
// item: its command of the command table, or the add-track menu's maker
// through a small interface the window implements.

#include "CommandTable.h"
#include "PopupMenus.h"

#include <song/Song.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class TrackMenus
{
public:
    // What the menus need of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual const Song& song() = 0;
        // The built-in instruments' DSP names and the known plug-ins' names.
        virtual std::vector<std::string> dspNames() = 0;
        virtual juce::StringArray pluginNames() = 0;
        // Adds the track a maker of the add-track menu makes (true when added).
        virtual bool addTrack (const SongTrack&) = 0;
        virtual bool runCommand (const juce::String& id, const juce::var& arg) = 0;
        // The block menu's counts: notes and clips selected, notes on the clipboard.
        virtual int selectedNotes() = 0;
        virtual int selectedClips() = 0;
        virtual int clipboardNotes() = 0;
    };

    TrackMenus (Window&, const CommandTable&);

    juce::TextButton addTrackBtn { "+ Track" };
    // The "+ Track" button as a child of `parent`.
    void addTo (juce::Component& parent);

    // The add-track menu as shown, and the track its item `id` makes
    // (false for an id it does not hold).
    AddTrackMenu addTrackMenuData() const;
    bool addTrackFromMenu (const AddTrackMenu&, int id);
    void showAddTrackMenu();
    // The Edit menu's Add Track: the add-track menu shown.
    void bindCommands (CommandTable&);
    // A mouse-down no child took, against the well's hit box.
    void wellMouseDown (bool otherView, juce::Rectangle<float> well, const juce::MouseEvent&);

    std::vector<MenuEntry> soundMenuEntries (int trackIndex) const;
    juce::PopupMenu soundMenu (int trackIndex);
    juce::PopupMenu blockMenu();

private:
    Window& window;
    const CommandTable& commands;
    // Every menu's items run only while this group still exists.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    MenuRunner runner();
    bool dexedKnown() const;
};

} // namespace veskdaw
