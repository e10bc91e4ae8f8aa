#pragma once
// The effect rack without a window: which chain of the song it shows (a
// track's inserts, a return bus's chain or the master chain), the chain
// edits as data and their effect on the song records and on the pointed
// module, the add menu's items, the song keys and units of the knobs, the
// module geometry and the texts the producer gets. The panel (FxRackPanel)
// paints and forwards; the hub carries every edit through the edit runner.

#include <song/Song.h>

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace veskdaw
{
struct FxPluginMap;
}
namespace engine
{
class Plugin;
}

namespace veskdaw::rack
{

enum class Kind { track = 0, bus = 1, master = 2 };

struct Target
{
    Kind kind = Kind::track;
    int owner = 0; // track or bus index; 0 for the master
};

// The target chain, or null (no song, an index past the tracks or buses).
const std::vector<SongFx>* chainOf (const Song*, Target);
std::vector<SongFx>* chainOf (Song*, Target);

// "bus:" + id ("bus:?" for a missing bus), "MASTER", the track's name ("?"
// for a missing track); "" without a song.
juce::String targetName (const Song*, Target);

// The kind colour: the track's ring colour, accentB for a bus, the accent
// blended 0.55 towards the text colour for the master.
juce::Colour kindColour (Target);

// Whether entry n of the target's chain in the song is the entry the engine
// plays from the song it was built or patched from (`heard`): both chains
// exist with the same length, the entry has the same id and type, and a
// track is still the same track. Knobs and faces reach a live plugin only
// then (not a take's, not one a pending rebuild has yet to catch up with).
bool playsSameEntry (const Song& song, const Song& heard, Target, int n);
// The engine's plugin of entry n when playsSameEntry holds, else null.
engine::Plugin* heardPlugin (const FxPluginMap&, const Song& song, const Song& heard, Target, int n);

//==============================================================================
// Chain edits. Each is one undo step of the hub's edit runner.
struct ChainEdit
{
    enum class Op { add, remove, move, moveTo, bypass, replace };
    Op op = Op::add;
    int index = -1; // the entry (move: the entry moved; moveTo: from)
    int to = -1;    // move: the delta (-1 or +1); moveTo: the final index
    SongFx fx;      // add and replace

    static ChainEdit add (SongFx f) { return { Op::add, -1, -1, std::move (f) }; }
    static ChainEdit remove (int i) { return { Op::remove, i, -1, {} }; }
    static ChainEdit move (int i, int delta) { return { Op::move, i, delta, {} }; }
    static ChainEdit moveTo (int from, int to) { return { Op::moveTo, from, to, {} }; }
    static ChainEdit bypass (int i) { return { Op::bypass, i, -1, {} }; }
    static ChainEdit replace (int i, SongFx f) { return { Op::replace, i, -1, std::move (f) }; }
};

// Applies the edit to the chain. False, with the chain untouched, when it
// would change nothing: an index out of range, a move past either end, a
// move onto its own place.
bool applyChainEdit (std::vector<SongFx>& chain, const ChainEdit&);
// Whether applyChainEdit would change the chain.
bool changesChain (const std::vector<SongFx>& chain, const ChainEdit&);
// Where the pointed module is after the edit (-1: the pointed entry went).
int pointAfter (int pointed, const ChainEdit&);

// A drag that started on module `from` and was released at insertion slot
// `slot` (0 .. module count): the moveTo edit, or none when the module would
// land where it is.
std::optional<ChainEdit> dropEdit (int from, int slot);
// The insertion slot for a pointer x: the number of modules whose centre
// (x + width / 2) is left of it.
int insertSlotAt (const std::vector<juce::Rectangle<int>>& modules, int x);

//==============================================================================
// The add menu: sections "FAUST FX" (the runtime effects), "BUILT-IN" ("eq
// (4-band)", "comp"), "VST3 INSERTS" and "CLAP INSERTS" (each only when it
// has names), in that order.
struct AddItem
{
    juce::String section, label;
    SongFx fx;
};
std::vector<AddItem> addMenuItems (const juce::StringArray& faustFx, const juce::StringArray& vst3,
                                   const juce::StringArray& clap);
// The menu's runtime effects: the fx_*.dsp names of the instruments folder,
// sorted; its CLAP inserts: the *.clap names of the allowed folders, once
// each, sorted.
juce::StringArray faustFxNames (const juce::File& instrumentsFolder);
juce::StringArray clapInsertNames (const juce::Array<juce::File>& folders);

//==============================================================================
// Modules and knobs.
constexpr int maxKnobs = 8;

// "vst3:Name" -> "Name"; "clap:path/Name.clap" -> "Name"; "fx_reverb" ->
// "reverb"; an empty id -> the type.
juce::String displayName (const SongFx&);
bool isVst3 (const SongFx&);
bool isClap (const SongFx&);
// The name the crash guard lists a hosted insert under ("" for other kinds).
juce::String guardName (const SongFx&);

// The song key an engine parameter writes ("" none): the equaliser's and the
// compressor's tables; any other type keeps the parameter's identifier.
juce::String songKeyFor (const SongFx&, const juce::String& paramId);
// Engine value -> song value: the compressor's threshold is a linear gain in
// the engine and decibels in the song (20 log10, floored at -100 dB), its
// ratio the inverse of the song's N:1; every other key is the same on both
// sides. songToEngine is the inverse, as the engine builder applies it.
float engineToSong (const SongFx&, const juce::String& key, float engineValue);
float songToEngine (const SongFx&, const juce::String& key, float songValue);

// The card tint by the lower-cased display name.
juce::Colour fxTint (const juce::String& lowerName);

// Module width by knob count: 132 with none, else min(n, 4) x 48 + 14, at
// least 110.
int moduleWidth (int knobs);
// Knob j of n in a module of height h: rows of min((h - 19) / 2 or h - 19, 62)
// px, one row up to 4 knobs, two rows from 5.
juce::Rectangle<int> knobBounds (int j, int n, int moduleHeight);
// The knob's value text: two decimals for a range of at most 20, else none.
juce::String knobValueText (float value, float rangeStart, float rangeEnd);

//==============================================================================
// What the producer is told of a pointed module.
// id (type when empty) + " @ " + target name; "" when nothing valid is pointed.
juce::String pointedLabel (const Song*, Target, int pointed);
// {"type": "fx", "scope": "track", "owner": "<name>", "index": n}; "" when
// nothing is pointed or there is no song.
juce::String pointedSelectionJson (const Song*, Target, int pointed);

} // namespace veskdaw::rack
