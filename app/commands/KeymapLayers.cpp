/*
 * Lays a dialect file and then the user's overlay on a filled keymap. A rebind takes the key from
 * its former owner, so the overlay, applied last, wins.
 */
#include "commands/KeymapLayers.h"

#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

KeymapLayers KeymapLayers::standard()
{
    return { veskdaw::veskdawRoot().getChildFile ("app/keymaps"),
             juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/keymap.json") };
}

juce::String KeymapLayers::dialect() const { return Keymap::dialectOf (overlay); }

bool KeymapLayers::storeDialect (const juce::String& name) const { return Keymap::storeDialect (overlay, name); }

juce::StringArray KeymapLayers::apply (Keymap& keymap) const
{
    juce::StringArray lines;
    const auto name = dialect();
    if (name.isNotEmpty() && name != "fresh")
    {
        const int n = keymap.loadDialect (dialects.getChildFile (veskdaw::safeFileStem (name) + ".json"));
        // A dialect that binds nothing, for example because its file is missing, adds no line, and
        // the user's bindings still follow.
        if (n > 0)
            lines.add ("[ui] keymap dialect '" + name + "': " + juce::String (n) + " bindings");
    }
    const int mine = keymap.loadUserOverlay (overlay);
    if (mine > 0)
        lines.add ("[ui] keymap: " + juce::String (mine) + " user bindings loaded");
    return lines;
}
