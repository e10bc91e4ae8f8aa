/*
 * Runs checks on key bindings, number entry, the palette and the model choice, through a
 * CommandCheckHost that exposes the live program, and records each result in a CheckLog. The
 * groups share the host's state: the dialect checks expect grid.flip on x, the binding that
 * checkKeymapOverlay tests. checkNumbersAndPalette looks up the fable action and hands it to
 * checkModelSelector, which flips the model, tries others and then restores the choice.
 */
#include "diagnostics/CommandChecks.h"

#include "commands/Keymap.h"
#include "commands/Palette.h"
#include "commands/TransportText.h"
#include "producer/AskContext.h"
#include "producer/ModelChoice.h"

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
    // An action's character is preferred; without one the key code is lower-cased, so a binding to
    // H comes back as 'h' and compares equal however it was stored.
    juce::juce_wchar key = 0;
    for (auto& a : keymap.getActions())
        if (a.id == id)
            key = a.keyChar != 0 ? a.keyChar
                                 : juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a.key.getKeyCode());
    return key;
}

// An empty optional, meaning the text didn't parse, counts as not near. The small tolerance allows
// for floating-point rounding.
bool near (std::optional<double> v, double want)
{
    return v && std::abs (*v - want) < 1e-9;
}

// The account cache of a Codex install: one listed GPT, one hidden, one
// listed model that is no GPT.
const char* const codexCatalog = R"({"models": [
    {"slug": "gpt-5.6-sol", "display_name": "GPT-5.6-Sol", "visibility": "list"},
    {"slug": "codex-auto-review", "display_name": "Auto Review", "visibility": "hide"},
    {"slug": "not-a-gpt", "display_name": "Other", "visibility": "list"}]})";

// The fable flip of the palette, the Codex picks and the rider each ask
// carries; the choice and its file end as they were.
void checkModelSelector (CheckLog& log, CommandCheckHost& host, const KeymapAction* fable)
{
    // The host may have no model list. The current id then reads as empty, and the checks that
    // need the list fail instead of dereferencing null.
    const auto* models = host.checkModels();
    const auto current = [models] { return models != nullptr ? models->currentId() : juce::String(); };
    const auto m0 = current();
    const auto choiceFile = models != nullptr ? models->choiceFile() : juce::File();
    // The file's existence and text are recorded before the first flip, since changing the model
    // may rewrite it.
    const bool hadFile = choiceFile.existsAsFile();
    const auto fileText = hadFile ? choiceFile.loadFileAsString() : juce::String();

    // The run may start on either side of the flip, so the check asks for a change, not for a
    // fixed result. Starting elsewhere, the flip must reach fable and the rider must carry it;
    // starting on fable, it must leave and the rider must not. Without a fable action nothing
    // changes and the check fails.
    const bool wasFable = m0 == "claude-fable-5";
    if (fable != nullptr && fable->run)
        fable->run();
    const bool isFable = current() == "claude-fable-5";
    const auto rider = modelMembers (current());
    const bool carries = rider.size() == 2 && rider[0].json == "\"claude-fable-5\"" && rider[1].key == "effort"
                         && rider[1].json == "\"max\"";
    log.check ("model selector: palette flips fable + rider carries model AND max effort",
               models != nullptr && wasFable != isFable && carries == isFable);
    if (fable != nullptr && fable->run)
        fable->run();
    log.check ("model selector: second flip restores", models != nullptr && current() == m0);

    bool listed = false;
    if (models != nullptr)
        for (const auto& p : models->picks())
            listed = listed || p.id == "codex:gpt-5.6-sol";
    log.check ("model selector: installed/fallback Codex catalog includes GPT-5.6-Sol", listed);

    // This parses the literal above, so the result doesn't depend on what is installed. Of its
    // three entries just gpt-5.6-sol is both listed and a GPT, hence exactly one pick.
    const auto picks = codexModelPicksFromCatalog (juce::JSON::parse (codexCatalog));
    log.check ("model selector: account cache admits visible GPTs and excludes hidden/non-GPT entries",
               picks.size() == 1 && picks.front().id == "codex:gpt-5.6-sol");

    const auto* input = host.checkPromptInput();
    log.check ("composer layout: model controls never collapse the chat input",
               input != nullptr && input->isVisible() && input->getWidth() >= 120);

    // These two checks run only when the pick is offered, so the log's total differs by two
    // between setups.
    if (listed)
    {
        host.checkSetModel ("codex:gpt-5.6-sol");
        const auto gpt = modelMembers (current());
        log.check ("model selector: GPT rider is namespaced to Codex and inherits its catalog effort",
                   gpt.size() == 1 && gpt[0].json == "\"codex:gpt-5.6-sol\"");
        // An id the catalog doesn't offer has to end as an empty current id with item 1 selected.
        host.checkSetModel ("codex:retired-model");
        log.check ("model selector: retired persisted models reset honestly to AUTO",
                   current().isEmpty() && host.checkModelItem() == 1);
        host.checkSetModel (m0);
    }

    // Comes last because the model changes above may have written the file again. A file that
    // didn't exist at the start is deleted, not left empty.
    if (choiceFile != juce::File())
    {
        if (hadFile)
            choiceFile.replaceWithText (fileText);
        else
            choiceFile.deleteFile();
    }
}
} // namespace

void checkKeymapOverlay (CheckLog& log, CommandCheckHost& host)
{
    // The check compares the choice before and after the key press, so it works from any starting
    // grid. The grid stays flipped afterwards.
    const int before = host.checkGridChoice();
    host.checkKeymap().handle (juce::KeyPress ('x', juce::ModifierKeys(), 'x'));
    log.check ("keymap.json overlay rebinds grid.flip -> x", before != host.checkGridChoice());
}

void checkNumbersAndPalette (CheckLog& log, CommandCheckHost& host)
{
    // With 120 as the current value, "+2" gives 122 and "*0.5" gives 60, while "140bpm" replaces
    // it with 140 and drops the unit.
    log.check ("H9: parseNumeric handles +rel / *rel / -abs / units",
               near (parseNumeric ("+2", 120), 122) && near (parseNumeric ("*0.5", 120), 60)
                   && near (parseNumeric ("-6db", 0), -6) && near (parseNumeric ("140bpm", 120), 140));
    const auto& keymap = host.checkKeymap();
    // The limit of 1 keeps just the best match, so the check also tests the ranking. The empty
    // test has to come before front().
    const auto grid = paletteMatchList (keymap, "/grid", 1);
    log.check ("palette: '/grid' -> grid.flip action", ! grid.empty() && grid.front()->id == "grid.flip");
    const auto fable = paletteMatchList (keymap, "/fable", 1);
    log.check ("palette: '/fable' -> agent.fable (Fable 5 rail)", ! fable.empty() && fable.front()->id == "agent.fable");
    checkModelSelector (log, host, fable.empty() ? nullptr : fable.front());
}

void checkPaletteDrop (CheckLog& log, CommandCheckHost& host)
{
    log.check ("palette: bare '/' lists multiple verbs", paletteMatchList (host.checkKeymap(), "/", 6).size() >= 3);
    // Setting the prompt text drives the dropdown; the checks then read its row and hit counts. A
    // negative row count stands for a hidden dropdown, as expected once the text is cleared.
    host.checkPromptText ("/loop");
    log.check ("palette dropdown populates for '/loop'", host.checkPaletteRows() >= 1 && host.checkPaletteHits() > 0);
    host.checkPromptText ({});
    log.check ("palette dropdown hides when not a / query", host.checkPaletteRows() < 0);
}

void checkDialects (CheckLog& log, CommandCheckHost& host)
{
    host.checkDialect ("cubase");
    log.check ("dialect: cubase rebinds zoomIn -> H (steal-safe)", boundKey (host.checkKeymap(), "view.zoomIn") == 'h');
    // Has to run while the cubase dialect is active, since it shows that the user's own key
    // survives the dialect's.
    log.check ("dialect: the USER rebind (grid->x) outranks the dialect (grid->j)",
               boundKey (host.checkKeymap(), "grid.flip") == 'x');
    // Switching back also leaves the host on the fresh dialect for whatever runs next.
    host.checkDialect ("fresh");
    log.check ("dialect: fresh restores the canonical map", boundKey (host.checkKeymap(), "view.zoomIn") == '+');
}

} // namespace veskdaw
