#pragma once
// The hub's popup menus as data (same MenuEntry shape as the menu bar): the
// add-track menu and its track makers, the new-track well's click and
// right-click menu, a track's sound menu, the lane block menu and the
// metronome options. Each is built when asked for from the state of that
// moment. Their items run commands of the command table (null: every
// command counts as available), except the add-track menu's makers, which
// the menu's own result callback carries out.

#include "MenuModel.h"

#include <song/Song.h>

#include <map>
#include <string>
#include <vector>

namespace veskdaw
{

// Built-in DSP names offered as instruments: every name in list order except
// those beginning with "fx_" and the exact names "test_sine" and
// "master_limiter".
juce::StringArray instrumentMenuNames (const std::vector<std::string>& dspNames);

// The folders directly inside the kits folder, in the file system's order.
juce::StringArray kitFolderNames (const juce::File& kitsFolder);

// The track a maker adds: "audio" (empty), "faust", "sample" or "vst3", with
// the starter note for every kind but audio.
SongTrack makeNewTrack (const juce::String& kind, const juce::String& name);

struct AddTrackMenu
{
    std::vector<MenuEntry> items;        // each maker item's arg is its id
    std::map<int, SongTrack> makers;     // id -> the new track; 1 = "Audio (empty)"
};
AddTrackMenu buildAddTrackMenu (const juce::StringArray& instruments, const juce::StringArray& kits);

// A sound that cannot be made is offered disabled with its reason, never as
// a silent track: a kit of the "Sample kit" submenu that kitUsable declines
// ("kits/<name> has no kit.json") and, unless Dexed is known, "Dexed (VST3)"
// ("Dexed is not installed (Settings > Rescan VST3 Plugins)").
void markUnmakeableSounds (std::vector<MenuEntry>& items, const std::function<bool (const juce::String& kit)>& kitUsable,
                           bool dexedKnown);

// A mouse-down in the hub that no child takes, against the new-track well.
enum class WellClick { none, addTrackMenu, wellMenu };
WellClick decideWellClick (bool rollMixerOrLiveShowing, juce::Rectangle<float> well, juce::Point<float> pos,
                           bool popupClick);
std::vector<MenuEntry> buildWellMenu (const CommandTable* commands);

// A track's sound menu ("Change sound (...)" in the lane's context menu):
// "sound.assign" with [track index, rail section, name], "sound.browsePresets"
// with the track index; the browse item names the library's preset count
// (none when it is not known: -1).
juce::String soundMenuTitle (const SongTrack&);
std::vector<MenuEntry> buildSoundMenu (const Song&, int trackIndex, const juce::StringArray& instruments,
                                       const juce::StringArray& kits, const juce::StringArray& vst3Names,
                                       const CommandTable* commands, int presetCount = -1);

// The lane selection's block menu (the block commands); may be empty.
std::vector<MenuEntry> buildBlockMenu (int selectedNotes, int selectedClips, int clipboardNotes, const CommandTable* commands);

// Metronome options (right-click on "CLK").
struct ClickSettings
{
    int countIn = 0; // 0 none, 1 one bar, 2 two bars, 3 two beats, 4 one beat
    float gain = 0.6f;
    bool recOnly = false, bars = true;
};
// "click.countIn" with [item text, mode], "click.gain" with the gain,
// "click.recOnly", "click.bars".
std::vector<MenuEntry> buildClickOptionsMenu (const ClickSettings&, const CommandTable* commands);
juce::String countInStatusText (const juce::String& itemText, int mode);
juce::String clickRecOnlyStatusText (bool nowOn);

// The "+ NEW" song: four starter tracks and a master limiter, as JSON text
// with CRLF line ends. Every sound it names is a built-in instrument.
juce::String newSongTemplateJson();

} // namespace veskdaw
