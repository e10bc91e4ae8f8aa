// MainComponent: the hands self-test's checks of the keyboard map, the
// number entry, the command palette and the key dialects. Each group prints
// its check lines through the run's CheckLog; the self-test calls the groups
// at their places in its sequence.

#include "MainComponent.h"

#include <commands/TransportText.h>
#include <diagnostics/CheckLog.h>

#include <cmath>

namespace
{
// The key an action is bound to, as a lower-case character (0: none); the
// last action of the id wins.
juce::juce_wchar boundKey (const Keymap& keymap, const juce::String& id)
{
    juce::juce_wchar key = 0;
    for (auto& a : keymap.getActions())
        if (a.id == id)
            key = a.keyChar != 0 ? a.keyChar
                                 : juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a.key.getKeyCode());
    return key;
}

bool near (std::optional<double> v, double want)
{
    return v && std::abs (*v - want) < 1e-9;
}
} // namespace

void MainComponent::handsCheckKeymapOverlay (veskdaw::CheckLog& log, const std::function<int()>& snapChoice)
{
    // The user's overlay binds grid.flip to x: the key flips the snap.
    const int before = snapChoice ? snapChoice() : -1;
    keymap.handle (juce::KeyPress ('x', juce::ModifierKeys(), 'x'));
    const int after = snapChoice ? snapChoice() : -1;
    log.check ("keymap.json overlay rebinds grid.flip -> x", snapChoice != nullptr && before != after);
}

void MainComponent::handsCheckNumbersAndPalette (veskdaw::CheckLog& log)
{
    log.check ("H9: parseNumeric handles +rel / *rel / -abs / units",
               near (veskdaw::parseNumeric ("+2", 120), 122) && near (veskdaw::parseNumeric ("*0.5", 120), 60)
                   && near (veskdaw::parseNumeric ("-6db", 0), -6) && near (veskdaw::parseNumeric ("140bpm", 120), 140));
    const auto grid = paletteMatchList (keymap, "/grid", 1);
    log.check ("palette: '/grid' -> grid.flip action", ! grid.empty() && grid.front()->id == "grid.flip");
    const auto fable = paletteMatchList (keymap, "/fable", 1);
    log.check ("palette: '/fable' -> agent.fable (Fable 5 rail)", ! fable.empty() && fable.front()->id == "agent.fable");
}

void MainComponent::handsCheckPaletteDrop (veskdaw::CheckLog& log)
{
    log.check ("palette: bare '/' lists multiple verbs", paletteMatchList (keymap, "/", 6).size() >= 3);
    setPromptText ("/loop");
    log.check ("palette dropdown populates for '/loop'",
               paletteDrop.isVisible() && paletteDrop.getNumRows() >= 1 && ! paletteHits.empty());
    setPromptText ({});
    log.check ("palette dropdown hides when not a / query", ! paletteDrop.isVisible());
}

void MainComponent::handsCheckDialects (veskdaw::CheckLog& log)
{
    setDialect ("cubase");
    log.check ("dialect: cubase rebinds zoomIn -> H (steal-safe)", boundKey (keymap, "view.zoomIn") == 'h');
    log.check ("dialect: the USER rebind (grid->x) outranks the dialect (grid->j)", boundKey (keymap, "grid.flip") == 'x');
    setDialect ("fresh");
    log.check ("dialect: fresh restores the canonical map", boundKey (keymap, "view.zoomIn") == '+');
}
