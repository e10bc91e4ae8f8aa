#pragma once
// The lane menu and the clip menu as data: texts, enabled and ticked states
// and the action each item runs, so that what a menu offers is decided (and
// tested) without a window. The lane turns them into popup menus.

#include <song/Song.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veskdaw
{

struct MenuItem
{
    enum class Kind { item, separator, submenu, soundMenu, blockMenu };
    Kind kind = Kind::item;
    juce::String text;
    bool enabled = true, ticked = false;
    juce::String action; // what the lane does with it
    int arg = 0;
    double value = 0.0;
    juce::String textArg;
    juce::Colour colour;  // colour items only
    std::vector<MenuItem> sub;
};

// What the lane menu depends on.
struct LaneMenuState
{
    const SongTrack* track = nullptr; // null on lanes without a track
    bool blockMenu = false, soundMenu = false;
    bool canRename = false, canDuplicate = false, canMute = false, canSolo = false, canMove = false,
         canSelectNotes = false, canDupRegion = false, canClearRegion = false, canColour = false, canHistory = false;
    // Items whose panel or operation this window may not have: shown disabled
    // with the reason in their text when it has not.
    bool canOpenRoll = true, canRack = false, canFace = false, canDelete = true;
    bool muted = false, soloed = false;
};

std::vector<MenuItem> laneMenu (const LaneMenuState&);
// The clip menu of clip `index` ("clip" actions carry the edit kind in arg
// and its value); empty for an index outside the track's clips.
std::vector<MenuItem> clipMenu (const SongTrack& track, int index, double songBeats, double playheadBeat);

} // namespace veskdaw
