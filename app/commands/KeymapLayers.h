#pragma once
// Where the keyboard map's layers are kept: the dialect files of the payload
// ("app/keymaps/<name>.json") and the user's overlay
// (~/.config/veskdaw/keymap.json), which also names the dialect in use.

#include "commands/Keymap.h"

struct KeymapLayers
{
    juce::File dialects, overlay;

    // The payload's dialect folder and the overlay in the user's home folder.
    static KeymapLayers standard();

    // The dialect the overlay names (empty: none).
    juce::String dialect() const;
    // The dialect remembered in the overlay, the user's own bindings kept;
    // false when the overlay could not be written.
    bool storeDialect (const juce::String& name) const;
    // Over a keymap filled from the command table: the dialect's bindings
    // (none for "fresh"), then the user's own. One narration line for each
    // layer that bound keys.
    juce::StringArray apply (Keymap&) const;
};
