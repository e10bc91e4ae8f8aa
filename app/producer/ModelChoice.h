#pragma once
// The producer's model: the pick list (fixed picks and the user's Codex
// models), the remembered pick (the model choice file), the rider each ask
// carries, the producer key file and the separate account folder.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

struct ModelPick
{
    juce::String label, id;
};

std::vector<ModelPick> fixedModelPicks();
std::vector<ModelPick> fallbackCodexPicks();
std::vector<ModelPick> codexModelPicksFromCatalog (const juce::var& catalogue);

class ModelChoice
{
public:
    // `appData` holds veskdaw/model_choice; `codexCatalogue` is ~/.codex/models_cache.json.
    ModelChoice (juce::File appData, juce::File codexCatalogue);

    void loadCodexModelPicks();
    // Reads the choice file (or the old fable marker, once) and applies it quietly.
    void restore();
    // Returns the status text when `announce` is set (empty otherwise).
    juce::String setModelChoice (const juce::String& id, bool announce);

    juce::String modelChoiceLabel() const;
    const juce::String& currentId() const { return current; }
    int itemId() const { return item; } // 1 + position in picks (1 = AUTO)
    const std::vector<ModelPick>& picks() const { return list; }

    juce::File choiceFile() const { return appData.getChildFile ("veskdaw/model_choice"); }

private:
    juce::File appData, catalogue;
    std::vector<ModelPick> list;
    juce::String current;
    int item = 1;
};

// agent/.byok: the user's key, readable and writable by the user only. An
// empty (trimmed) key deletes the file. False when the file could not be
// written or removed.
bool storeProducerKey (const juce::File& keyFile, const juce::String& key);

// The account folder (~/.config/veskdaw/claude_home) counts as armed with
// either of its two files.
bool dawAcctArmed (const juce::File& accountFolder);
juce::String acctButtonText (bool armed);
juce::String acctButtonTooltip (bool armed);
void logoutDawAccount (const juce::File& accountFolder);
// The login script (line feeds as line ends).
juce::String loginScriptText (const juce::File& accountFolder);
// What the status line shows where no terminal is started for the login.
juce::String loginCommandText();

} // namespace veskdaw
