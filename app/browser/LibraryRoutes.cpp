/*
 * Turns the strings that the rails and the song box report into a route, a context chip or a file.
 * The results depend on the arguments alone and no state is kept; only songToOpen looks at the
 * disk, to see that its file exists.
 */
#include "LibraryRoutes.h"

#include <song/SongJson.h>
#include <song/SongPaths.h>

namespace veskdaw
{

juce::File crateLoopFile (const juce::File& crate, const juce::String& name)
{
    return crate.getChildFile (safeFileStem (name) + ".json");
}

LibraryRoute routeLibraryItem (const juce::File& crate, const juce::String& shelf, const juce::String& id)
{
    LibraryRoute r;
    if (shelf == "PRESETS")
    {
        r.kind = LibraryRoute::Kind::preset;
        // Both halves split at the first bar, so "TAL|Bass|2" gives plugin "TAL" and name
        // "Bass|2". An id without a bar becomes the plugin and leaves the name empty.
        r.plugin = id.upToFirstOccurrenceOf ("|", false, false);
        r.name = id.fromFirstOccurrenceOf ("|", false, false);
    }
    else if (shelf == "CRATE")
    {
        r.kind = LibraryRoute::Kind::crateLoop;
        r.name = id;
        r.loop = crateLoopFile (crate, id);
    }
    else if (shelf == "GROOVES")
    {
        r.kind = LibraryRoute::Kind::groove;
        r.name = id;
        r.text = "grooves are applied by the producer: ask for the groove by name";
    }
    else
        r.name = id;
    return r;
}

juce::String libraryChip (const juce::String& shelf, const juce::String& name)
{
    return (shelf == "GROOVES" ? "groove|" : "lib|") + name;
}

juce::File songToOpen (const juce::File& songs, const juce::String& name, const juce::String& current)
{
    if (name.isEmpty() || name == current)
        return {};
    const auto file = songs.getChildFile (safeFileStem (name) + ".json");
    return isRegularFile (file) ? file : juce::File();
}

juce::String selectTrackFirst()
{
    return "select a track first (click its header), then double-click a sound";
}

} // namespace veskdaw
