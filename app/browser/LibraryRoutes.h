#pragma once
// Where a library item goes: the rails report a shelf and a name (a preset
// "plugin|name", a crate loop, a groove, a voice, kit or plug-in), and the
// song box a song name; these turn the report into what the window runs.
// No window.

#include <juce_core/juce_core.h>

namespace veskdaw
{

struct LibraryRoute
{
    enum class Kind
    {
        preset,    // `plugin`'s preset `name` onto the track
        crateLoop, // the kept loop `loop`
        groove,    // grooves are the producer's: `text` on the status line
        source,    // the shelf's item `name` becomes the track's source
    };
    Kind kind = Kind::source;
    juce::String plugin, name, text;
    juce::File loop;
};

// The crate loop of a name, inside `crate` whatever the name holds.
juce::File crateLoopFile (const juce::File& crate, const juce::String& name);

// A library item dropped on a lane (or activated on the pointed track).
LibraryRoute routeLibraryItem (const juce::File& crate, const juce::String& shelf, const juce::String& id);

// The producer's context chip of the pointed item ("groove|name", "lib|name").
juce::String libraryChip (const juce::String& shelf, const juce::String& name);

// The song file a pick in the song box opens: songs/<name>.json when it
// exists and is not the current song, else an empty File.
juce::File songToOpen (const juce::File& songs, const juce::String& name, const juce::String& current);

// The status line of an item that needs a selected track.
juce::String selectTrackFirst();

} // namespace veskdaw
