/*
 * Builds the track menus from what exists at that moment, shows them asynchronously and passes the
 * chosen item back to the window. An ordinary entry runs as a command, while an add-track entry is
 * looked up by id among the makers of its own menu. Kits are read from disk and plug-in names from
 * the window at each build, so nothing is cached between two openings. Because a choice can arrive
 * long after the menu was opened, the callbacks check a weak token before they use this object.
 */
#include "TrackMenus.h"

#include <song/PayloadRoot.h>

namespace veskdaw
{
namespace
{
juce::File kitsFolder()
{
    return veskdawRoot().getChildFile ("kits");
}

// A kit folder without its kit.json cannot become a sound.
bool kitUsable (const juce::String& name)
{
    return kitsFolder().getChildFile (name).getChildFile ("kit.json").existsAsFile();
}

void showAtMouse (juce::PopupMenu menu)
{
    // Returns at once; the choice arrives later through the callbacks built into the menu.
    menu.showMenuAsync (juce::PopupMenu::Options());
}
} // namespace

TrackMenus::TrackMenus (Window& w, const CommandTable& table) : window (w), commands (table) {}

void TrackMenus::addTo (juce::Component& parent)
{
    parent.addAndMakeVisible (addTrackBtn);
    addTrackBtn.setTooltip ("add a track: a built-in instrument, a sample kit, Dexed or an empty audio track");
    addTrackBtn.onClick = [this] { showAddTrackMenu(); };
}

MenuRunner TrackMenus::runner()
{
    // The token expires when this object is destroyed, and the check in the callback comes before
    // any use of the captured this.
    std::weak_ptr<bool> live = alive;
    return [this, live] (const MenuEntry& e) {
        if (! live.expired())
            window.runCommand (e.action, e.arg);
    };
}

bool TrackMenus::dexedKnown() const
{
    // The second argument makes the comparison ignore case.
    return window.pluginNames().contains ("Dexed", true);
}

//==============================================================================
AddTrackMenu TrackMenus::addTrackMenuData() const
{
    auto menu = buildAddTrackMenu (instrumentMenuNames (window.dspNames()), kitFolderNames (kitsFolder()));
    markUnmakeableSounds (menu.items, kitUsable, dexedKnown());
    return menu;
}

bool TrackMenus::addTrackFromMenu (const AddTrackMenu& menu, int id)
{
    // An id without a maker adds no track and yields false.
    const auto maker = menu.makers.find (id);
    if (maker == menu.makers.end())
        return false;
    return window.addTrack (maker->second);
}

void TrackMenus::bindCommands (CommandTable& c)
{
    c.bind ("edit.addTrack", [this] { showAddTrackMenu(); });
}

void TrackMenus::showAddTrackMenu()
{
    // The menu data is shared with the callback, so the chosen id is looked up in the very menu
    // that was shown, even if the kits folder has changed since.
    auto data = std::make_shared<AddTrackMenu> (addTrackMenuData());
    std::weak_ptr<bool> live = alive;
    showAtMouse (toPopupMenu (data->items, [this, live, data] (const MenuEntry& e) {
        if (! live.expired())
            addTrackFromMenu (*data, (int) e.arg);
    }));
}

void TrackMenus::wellMouseDown (bool otherView, juce::Rectangle<float> well, const juce::MouseEvent& ev)
{
    // The event's position is relative to the component that received it, so the well must be
    // given in the same coordinates.
    const auto click = decideWellClick (otherView, well, ev.position, ev.mods.isPopupMenu());
    if (click == WellClick::addTrackMenu)
        showAddTrackMenu();
    else if (click == WellClick::wellMenu)
        showAtMouse (toPopupMenu (buildWellMenu (&commands), runner()));
}

//==============================================================================
std::vector<MenuEntry> TrackMenus::soundMenuEntries (int trackIndex) const
{
    auto items = buildSoundMenu (window.song(), trackIndex, instrumentMenuNames (window.dspNames()),
                                 kitFolderNames (kitsFolder()), window.pluginNames(), &commands,
                                 presetCountOf (veskdawRoot().getChildFile ("library.json")));
    // Passing true treats Dexed as known here whatever the plug-in list holds; the add-track menu
    // passes the real answer.
    markUnmakeableSounds (items, kitUsable, true);
    return items;
}

juce::PopupMenu TrackMenus::soundMenu (int trackIndex)
{
    return toPopupMenu (soundMenuEntries (trackIndex), runner());
}

juce::PopupMenu TrackMenus::blockMenu()
{
    const auto items = buildBlockMenu (window.selectedNotes(), window.selectedClips(), window.clipboardNotes(), &commands);
    return toPopupMenu (items, runner());
}

} // namespace veskdaw
