/*
 * Finds an effect chain in a song, judges and applies edits to it, and translates between a song
 * entry and the live plugin that plays it. A drop on the rack becomes an edit, the edit is checked
 * against the chain before it changes anything, and the pointed index is then worked out from the
 * same edit. Other functions give the rack its menu entries, names, colours and knob geometry. All
 * of them work on what the caller passes in and keep no chain of their own.
 */
#include "RackChain.h"

#include <commands/look/Theme.h>
#include <engine/bridge/FxPluginMap.h>
#include <engine/hosting/ClapHostPlugin.h>

#include <cmath>

namespace veskdaw::rack
{

const std::vector<SongFx>* chainOf (const Song* song, Target t)
{
    // The cast picks the overload below, which just looks the chain up; the result becomes const
    // again on return.
    return chainOf (const_cast<Song*> (song), t);
}

// The pointer leads into the song's own vectors, so it must not be held across a change to the
// list of tracks or buses. The owner is ignored for the master chain, and one out of range gives
// null.
std::vector<SongFx>* chainOf (Song* song, Target t)
{
    if (song == nullptr)
        return nullptr;
    switch (t.kind)
    {
        case Kind::master:
            return &song->master;
        case Kind::bus:
            return t.owner >= 0 && t.owner < (int) song->buses.size() ? &song->buses[(size_t) t.owner].fx : nullptr;
        case Kind::track:
            return t.owner >= 0 && t.owner < (int) song->tracks.size() ? &song->tracks[(size_t) t.owner].fx : nullptr;
    }
    return nullptr;
}

bool playsSameEntry (const Song& song, const Song& heard, Target t, int n)
{
    const auto* mine = chainOf (&song, t);
    const auto* playing = chainOf (&heard, t);
    // With chains of different lengths, index n could mean different entries in the two songs, so
    // no match is claimed.
    if (mine == nullptr || playing == nullptr || n < 0 || n >= (int) mine->size() || mine->size() != playing->size())
        return false;
    // Equal indexes can name different tracks once tracks are reordered, so the names must agree
    // too. Both owners are in range here, since both chains were found.
    if (t.kind == Kind::track && heard.tracks[(size_t) t.owner].name != song.tracks[(size_t) t.owner].name)
        return false;
    const auto& a = (*mine)[(size_t) n];
    const auto& b = (*playing)[(size_t) n];
    // Preset, parameters and bypass are left out, so an entry whose knobs differ between the two
    // songs still matches.
    return a.id == b.id && a.type == b.type;
}

engine::Plugin* heardPlugin (const FxPluginMap& map, const Song& song, const Song& heard, Target t, int n)
{
    // The indexes come from the edited song but look up a plugin of the heard one, so they are
    // used just when both songs agree on the entry.
    if (! playsSameEntry (song, heard, t, n))
        return nullptr;
    using Scope = FxPluginMap::Scope;
    return map.at (t.kind == Kind::master ? Scope::master : t.kind == Kind::bus ? Scope::bus : Scope::track, t.owner, n);
}

juce::String targetName (const Song* song, Target t)
{
    if (song == nullptr)
        return {};
    switch (t.kind)
    {
        case Kind::master:
            return "MASTER";
        case Kind::bus:
            return "bus:" + (t.owner >= 0 && t.owner < (int) song->buses.size() ? song->buses[(size_t) t.owner].id : juce::String ("?"));
        case Kind::track:
            return t.owner >= 0 && t.owner < (int) song->tracks.size() ? song->tracks[(size_t) t.owner].name : juce::String ("?");
    }
    return {};
}

juce::Colour kindColour (Target t)
{
    switch (t.kind)
    {
        case Kind::bus:
            return theme::accentB;
        case Kind::master:
            return theme::accent.interpolatedWith (theme::text, 0.55f);
        case Kind::track:
            break;
    }
    // The double modulo keeps a negative owner within 0 to 9: -1 gives 9, and 23 gives 3.
    return theme::trackColour (((t.owner % 10) + 10) % 10);
}

//==============================================================================
namespace
{
bool inRange (const std::vector<SongFx>& chain, int i)
{
    return i >= 0 && i < (int) chain.size();
}
} // namespace

bool changesChain (const std::vector<SongFx>& chain, const ChainEdit& e)
{
    using Op = ChainEdit::Op;
    switch (e.op)
    {
        case Op::add:
            return true;
        case Op::remove:
        case Op::bypass:
            return inRange (chain, e.index);
        case Op::replace:
        {
            if (! inRange (chain, e.index))
                return false;
            const auto& old = chain[(size_t) e.index];
            // Replacing an entry with an equal one is no change, so it is refused like an index
            // out of range.
            return old.id != e.fx.id || old.type != e.fx.type || old.preset != e.fx.preset || old.params != e.fx.params
                   || old.bypass != e.fx.bypass;
        }
        case Op::move:
            // For a move, `to` is a step of one place left or right; for a moveTo it is the final
            // index.
            return (e.to == -1 || e.to == 1) && inRange (chain, e.index) && inRange (chain, e.index + e.to);
        case Op::moveTo:
            return inRange (chain, e.index) && inRange (chain, e.to) && e.index != e.to;
    }
    return false;
}

bool applyChainEdit (std::vector<SongFx>& chain, const ChainEdit& e)
{
    // The cases below index without checks of their own and rely on this one for their ranges.
    if (! changesChain (chain, e))
        return false;
    using Op = ChainEdit::Op;
    // An add may carry a negative index, which would wrap to a huge value in the cast. That case
    // does not use it.
    const auto i = (size_t) juce::jmax (0, e.index);
    switch (e.op)
    {
        case Op::add:
            chain.push_back (e.fx);
            break;
        case Op::remove:
            chain.erase (chain.begin() + (std::ptrdiff_t) i);
            break;
        case Op::bypass:
            chain[i].bypass = ! chain[i].bypass;
            break;
        case Op::replace:
            chain[i] = e.fx;
            break;
        case Op::move:
            std::swap (chain[i], chain[(size_t) (e.index + e.to)]);
            break;
        case Op::moveTo:
        {
            // The entry is copied out before the erase destroys it. The target counts in the chain
            // after removal: moving 0 to 2 in A, B, C leaves B, C, and inserting at 2 gives B, C,
            // A.
            auto fx = chain[i];
            chain.erase (chain.begin() + (std::ptrdiff_t) i);
            chain.insert (chain.begin() + (std::ptrdiff_t) e.to, fx);
            break;
        }
    }
    return true;
}

// The edit is not checked against a chain here, so pass one that has been accepted: a refused move
// could still shift the result.
int pointAfter (int pointed, const ChainEdit& e)
{
    if (pointed < 0)
        return -1;
    using Op = ChainEdit::Op;
    switch (e.op)
    {
        case Op::remove:
            return pointed == e.index ? -1 : pointed;
        case Op::move:
            if (pointed == e.index)
                return e.index + e.to;
            // A move swaps two neighbours, so the one stepped over takes the vacated place: with 1
            // moved by +1, a pointer at 2 becomes 1.
            if (pointed == e.index + e.to)
                return e.index;
            return pointed;
        case Op::moveTo:
            return pointed == e.index ? e.to : pointed;
        case Op::add:
        case Op::bypass:
        case Op::replace:
            break;
    }
    return pointed;
}

std::optional<ChainEdit> dropEdit (int from, int slot)
{
    // Slots are the gaps between modules, slot n lying before module n. The gaps on both sides of
    // the dragged module would leave it where it is.
    if (from < 0 || slot < 0 || slot == from || slot == from + 1)
        return std::nullopt;
    // Taking the module out shifts later gaps down by one: from 0 to slot 3 becomes index 2, while
    // from 3 to slot 1 stays 1. The upper end is checked when the edit is applied.
    return ChainEdit::moveTo (from, from < slot ? slot - 1 : slot);
}

// Counts the modules whose middle lies left of x, giving 0 before the first and the module count
// after the last. With two modules 100 wide side by side, x = 120 passes the middle at 50 but not
// the one at 150, so the slot is 1.
int insertSlotAt (const std::vector<juce::Rectangle<int>>& modules, int x)
{
    int n = 0;
    for (const auto& r : modules)
        if (r.getX() + r.getWidth() / 2 < x)
            ++n;
    return n;
}

//==============================================================================
juce::StringArray faustFxNames (const juce::File& instrumentsFolder)
{
    juce::StringArray names;
    for (const auto& f : instrumentsFolder.findChildFiles (juce::File::findFiles, false, "fx_*.dsp"))
        names.add (f.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

juce::StringArray clapInsertNames (const juce::Array<juce::File>& folders)
{
    juce::StringArray names;
    // Folders are searched as well as files, since a CLAP plugin is a bundle directory on macOS. A
    // name found in several folders is listed once.
    for (const auto& folder : folders)
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*.clap"))
            names.addIfNotAlreadyThere (f.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

std::vector<AddItem> addMenuItems (const juce::StringArray& faustFx, const juce::StringArray& vst3,
                                   const juce::StringArray& clap)
{
    std::vector<AddItem> items;
    auto entry = [] (const juce::String& id, const juce::String& type) {
        SongFx f;
        f.id = id;
        f.type = type;
        return f;
    };
    for (const auto& n : faustFx)
        items.push_back ({ "FAUST FX", n, entry (n, "faustfx") });
    items.push_back ({ "BUILT-IN", "eq (4-band)", entry ("eq", "eq") });
    items.push_back ({ "BUILT-IN", "comp", entry ("comp", "comp") });
    // Hosted plugins share the type "faustfx" with the Faust effects; the id's prefix is what
    // tells them apart, so it must match the tests in `isVst3` and `isClap`.
    for (const auto& n : vst3)
        items.push_back ({ "VST3 INSERTS", n, entry ("vst3:" + n, "faustfx") });
    for (const auto& n : clap)
        items.push_back ({ "CLAP INSERTS", n, entry ("clap:" + n, "faustfx") });
    return items;
}

//==============================================================================
bool isVst3 (const SongFx& fx) { return fx.id.startsWith ("vst3:"); }
bool isClap (const SongFx& fx) { return fx.id.startsWith ("clap:"); }

juce::String displayName (const SongFx& fx)
{
    juce::String name = fx.id.isEmpty() ? fx.type : fx.id;
    if (isVst3 (fx))
        name = fx.id.substring (5).trim();
    else if (isClap (fx))
        name = juce::File::createFileWithoutCheckingPath ("/" + fx.id.substring (5).trim().replaceCharacter ('\\', '/'))
                   .getFileNameWithoutExtension();
    // Runs after the prefix is gone, so a plugin whose own name starts with "fx_" is shortened
    // too.
    if (name.startsWith ("fx_"))
        name = name.substring (3);
    return name;
}

// A VST3 is named by its trimmed name and a CLAP by the full path of its file. Empty means there
// is no name to look up: a built-in or Faust effect, or a CLAP that resolves to no file.
juce::String guardName (const SongFx& fx)
{
    if (isVst3 (fx))
        return fx.id.substring (5).trim();
    if (isClap (fx))
    {
        const auto file = ClapPlugin::resolveClapFile (fx.id.substring (5));
        return file == juce::File() ? juce::String() : file.getFullPathName();
    }
    return {};
}

juce::String songKeyFor (const SongFx& fx, const juce::String& id)
{
    if (fx.type == "eq")
    {
        // The left side must equal the engine's parameter ids letter for letter; an id that is not
        // listed has no song key, and its knob moves the engine alone.
        static const std::vector<std::pair<juce::String, juce::String>> eqKeys {
            { "Low-pass freq", "loFreq" }, { "Low-pass gain", "loGain" },   { "Mid freq 1", "midFreq" },
            { "Mid gain 1", "midGain" },   { "Mid Q 1", "midQ" },           { "Mid freq 2", "midFreq2" },
            { "Mid gain 2", "midGain2" },  { "Mid Q 2", "midQ2" },          { "High-pass freq", "hiFreq" },
            { "High-pass gain", "hiGain" } };
        for (const auto& [engineId, key] : eqKeys)
            if (engineId == id)
                return key;
        return {};
    }
    if (fx.type == "comp")
    {
        if (id == "output gain")
            return "outputDb";
        if (id == "threshold" || id == "ratio" || id == "attack" || id == "release")
            return id;
        return {};
    }
    // For other types the parameter id itself is the song key.
    return id;
}

float engineToSong (const SongFx& fx, const juce::String& key, float v)
{
    if (fx.type == "comp")
    {
        // The engine holds the threshold as linear gain and the song holds decibels: 0.5 becomes
        // about -6. The floor of 1e-5 equals -100 dB and keeps the logarithm away from zero.
        if (key == "threshold")
            return v > 1.0e-5f ? 20.0f * std::log10 (v) : -100.0f;
        // The ratio is stored inverted, so 0.25 reads as 4 to 1; zero would divide by zero and
        // reads as 100.
        if (key == "ratio")
            return v > 0.0f ? 1.0f / v : 100.0f;
    }
    return v;
}

// The inverse of `engineToSong`, and the limits of the two must change together. A threshold of
// -100 or less becomes a gain of 0, which reads back as -100. A ratio of 4 becomes 0.25, and one
// of 0.01 or less falls back to 1, no compression.
float songToEngine (const SongFx& fx, const juce::String& key, float v)
{
    if (fx.type == "comp")
    {
        if (key == "threshold")
            return v > -100.0f ? std::pow (10.0f, 0.05f * v) : 0.0f;
        if (key == "ratio")
            return v > 0.01f ? 1.0f / v : 1.0f;
    }
    return v;
}

juce::Colour fxTint (const juce::String& name)
{
    // Matches parts of words, with case, and the first group that hits wins: a name holding both
    // "filter" and "delay" gets the filter colour.
    auto has = [&name] (std::initializer_list<const char*> words) {
        for (auto* w : words)
            if (name.contains (w))
                return true;
        return false;
    };
    if (has ({ "filter" }))
        return theme::accent;
    if (has ({ "eq" }))
        return juce::Colour (0xfff2d97fu);
    if (has ({ "reverb", "delay" }))
        return theme::accentB;
    if (has ({ "comp", "trim", "truepeak", "brickwall", "limiter" }))
        return theme::good;
    if (has ({ "saturate", "transient" }))
        return juce::Colour (0xfff8b48au);
    if (has ({ "widen", "pump", "retune" }))
        return theme::meterHi;
    return theme::textMute;
}

int moduleWidth (int knobs)
{
    if (knobs <= 0)
        return 132;
    // Four columns of 48 plus 7 at each side is the widest, 206. Three knobs give 158, and one is
    // raised from 62 to 110.
    return juce::jmax (110, juce::jmin (knobs, 4) * 48 + 14);
}

// Up to four knobs share one row; from five on they split into two, the upper taking the odd one.
// With n = 6 and h = 139 the body is 120, rows are 60 high and there are 3 columns, so knob 4 sits
// at x 55, y 79. The 7, 48 and 4 column limit match `moduleWidth`, which fits eight knobs at most.
juce::Rectangle<int> knobBounds (int j, int n, int h)
{
    // A module lower than its 19 pixel header gets rows of height 0, not negative ones.
    const int body = juce::jmax (h, 19) - 19;
    const int rowH = juce::jmin (n >= 5 ? body / 2 : body, 62);
    const int cols = n < 5 ? juce::jmax (1, n) : (n + 1) / 2;
    return { 7 + (j % cols) * 48, 19 + (j / cols) * rowH, 44, rowH };
}

juce::String knobValueText (float value, float start, float end)
{
    // Narrow ranges need decimals to show a small move: 0 to 1 prints 0.25, while 20 to 20000
    // prints whole numbers.
    return end - start <= 20.0f ? juce::String (value, 2) : juce::String (juce::roundToInt (value));
}

//==============================================================================
juce::String pointedLabel (const Song* song, Target t, int pointed)
{
    const auto* chain = chainOf (song, t);
    // A pointer past the end of the chain gives no label.
    if (chain == nullptr || pointed < 0 || pointed >= (int) chain->size())
        return {};
    const auto& fx = (*chain)[(size_t) pointed];
    return (fx.id.isNotEmpty() ? fx.id : fx.type) + " @ " + targetName (song, t);
}

juce::String pointedSelectionJson (const Song* song, Target t, int pointed)
{
    if (pointed < 0 || song == nullptr)
        return {};
    juce::String scope = t.kind == Kind::master ? "master" : t.kind == Kind::bus ? "bus" : "track";
    juce::String owner;
    if (t.kind == Kind::master)
        owner = "master";
    else if (t.kind == Kind::bus)
        owner = t.owner >= 0 && t.owner < (int) song->buses.size() ? song->buses[(size_t) t.owner].id : juce::String();
    else
        owner = t.owner >= 0 && t.owner < (int) song->tracks.size() ? song->tracks[(size_t) t.owner].name : juce::String();
    // Owner names are free text and may hold quotes, so they go through the JSON writer; the scope
    // is one of three fixed words and needs no escaping.
    return "{\"type\": \"fx\", \"scope\": \"" + scope + "\", \"owner\": " + juce::JSON::toString (juce::var (owner))
           + ", \"index\": " + juce::String (pointed) + "}";
}

} // namespace veskdaw::rack
