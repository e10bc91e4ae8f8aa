#pragma once
// The hands self-test's checks of the keyboard map, the number entry, the
// command palette and the key dialects. Each group prints its check lines
// through the run's CheckLog; the self-test calls the groups at their places
// in its sequence. They reach the window through CommandCheckHost only.

#include "diagnostics/CheckLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Keymap;

namespace veskdaw
{
class ModelChoice;
}

namespace veskdaw
{

// What the command checks need of the window.
class CommandCheckHost
{
public:
    virtual ~CommandCheckHost() = default;

    // The window's keymap, with the user's overlay and the dialect applied;
    // a key handled by it runs the window's own action.
    virtual Keymap& checkKeymap() = 0;
    // The arrangement's grid snap choice.
    virtual int checkGridChoice() const = 0;
    // The key dialect switched as the preferences would.
    virtual void checkDialect (const juce::String& name) = 0;
    // Text put into the prompt box as typing would (the palette follows).
    virtual void checkPromptText (const juce::String& text) = 0;
    // The palette dropdown: its rows when shown (-1 when hidden), and the
    // actions it offers.
    virtual int checkPaletteRows() const = 0;
    virtual int checkPaletteHits() const = 0;

    // The producer's model: the choice with its picks (null: no selector),
    // a choice set quietly as a restored one is, and the entry the selector
    // shows. The choice is remembered in the choice's file, which the checks
    // put back as they found it.
    virtual const ModelChoice* checkModels() const { return nullptr; }
    virtual void checkSetModel (const juce::String& /*id*/) {}
    virtual int checkModelItem() const { return 0; }
    // The prompt input that agent mode focuses, laid out.
    virtual const juce::Component* checkPromptInput() const { return nullptr; }
};

// The user's overlay binds grid.flip to x: the key flips the snap.
void checkKeymapOverlay (CheckLog&, CommandCheckHost&);
// Number entry, the palette's matches for "/grid" and "/fable", then the
// model selector and the composer row.
void checkNumbersAndPalette (CheckLog&, CommandCheckHost&);
// The palette dropdown for a bare "/", a "/loop" query and plain text.
void checkPaletteDrop (CheckLog&, CommandCheckHost&);
// The cubase and fresh dialects against the user's rebind.
void checkDialects (CheckLog&, CommandCheckHost&);

} // namespace veskdaw
