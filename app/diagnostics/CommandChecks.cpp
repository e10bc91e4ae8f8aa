#include "diagnostics/CommandChecks.h"

#include "commands/Keymap.h"
#include "commands/Palette.h"
#include "commands/TransportText.h"

#include <cmath>
#include <optional>

namespace veskdaw
{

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

void checkKeymapOverlay (CheckLog& log, CommandCheckHost& host)
{
    const int before = host.checkGridChoice();
    host.checkKeymap().handle (juce::KeyPress ('x', juce::ModifierKeys(), 'x'));
    log.check ("keymap.json overlay rebinds grid.flip -> x", before != host.checkGridChoice());
}

void checkNumbersAndPalette (CheckLog& log, CommandCheckHost& host)
{
    log.check ("H9: parseNumeric handles +rel / *rel / -abs / units",
               near (parseNumeric ("+2", 120), 122) && near (parseNumeric ("*0.5", 120), 60)
                   && near (parseNumeric ("-6db", 0), -6) && near (parseNumeric ("140bpm", 120), 140));
    const auto& keymap = host.checkKeymap();
    const auto grid = paletteMatchList (keymap, "/grid", 1);
    log.check ("palette: '/grid' -> grid.flip action", ! grid.empty() && grid.front()->id == "grid.flip");
    const auto fable = paletteMatchList (keymap, "/fable", 1);
    log.check ("palette: '/fable' -> agent.fable (Fable 5 rail)", ! fable.empty() && fable.front()->id == "agent.fable");
}

void checkPaletteDrop (CheckLog& log, CommandCheckHost& host)
{
    log.check ("palette: bare '/' lists multiple verbs", paletteMatchList (host.checkKeymap(), "/", 6).size() >= 3);
    host.checkPromptText ("/loop");
    log.check ("palette dropdown populates for '/loop'", host.checkPaletteRows() >= 1 && host.checkPaletteHits() > 0);
    host.checkPromptText ({});
    log.check ("palette dropdown hides when not a / query", host.checkPaletteRows() < 0);
}

void checkDialects (CheckLog& log, CommandCheckHost& host)
{
    host.checkDialect ("cubase");
    log.check ("dialect: cubase rebinds zoomIn -> H (steal-safe)", boundKey (host.checkKeymap(), "view.zoomIn") == 'h');
    log.check ("dialect: the USER rebind (grid->x) outranks the dialect (grid->j)",
               boundKey (host.checkKeymap(), "grid.flip") == 'x');
    host.checkDialect ("fresh");
    log.check ("dialect: fresh restores the canonical map", boundKey (host.checkKeymap(), "view.zoomIn") == '+');
}

} // namespace veskdaw
