#pragma once
// The producer dock under the chat as one group: the verb and colour chips,
// Restyle, "+ SONG", FINISH, MAKE, HUM, SEED and the "..." toggle that shows the rarer
// ones. The group owns the buttons and the "..." state, and its rows
// (AskRows) hold and place the buttons; what each button sends (and when it
// is refused) is its Window's.

#include "AskRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veskdaw
{

class AskDock
{
public:
    struct Chip
    {
        juce::String label, tooltip;
    };

    // What each button sends, and when it is refused: the window's.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void verbChip (int index) = 0;
        virtual void colourChip (int index) = 0;
        virtual void restyle() = 0;
        // MAKE on the selected track; `lossless` with shift held (the spectral capture).
        virtual void make (bool lossless) = 0;
        virtual void hum() = 0;
        // "+ SONG": choose any song file and bring it in as editable stems.
        virtual void bringSong() = 0;
        virtual void seedChanged (bool on) = 0;
        // The "..." toggle: the window remembers it and lays out again.
        virtual void moreChanged (bool open) = 0;
    };

    explicit AskDock (Window& w) : window (w) {}

    juce::OwnedArray<juce::TextButton> verbChips, colourChips;
    juce::TextButton restyleBtn { "Restyle" }, finishBtn { "FINISH" }, makeBtn { "MAKE" }, humBtn { "HUM" },
        seedBtn { "SEED" }, moreBtn { "..." }, bringSongBtn { "+ SONG" };
    // The rows holding the buttons; the window gives them their region.
    AskRows rows { *this };

    // The rows on `parent`, the buttons hidden in them, the chips from the
    // two lists; FINISH presses the verb chip labelled "Finish". `seedOn` and
    // `moreOpen` are the remembered toggles.
    void open (juce::Component& parent, const std::vector<Chip>& verbs, const std::vector<Chip>& colours, bool seedOn,
               bool moreOpen);

    bool isMoreOpen() const noexcept { return moreOpen; }
    // FINISH, MAKE, HUM, Restyle, SEED or "+ SONG" by its text; "..." for any other.
    juce::Button& button (const juce::String& name) noexcept;

private:
    Window& window;
    bool moreOpen = false;
};

} // namespace veskdaw
