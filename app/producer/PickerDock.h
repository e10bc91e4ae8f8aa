#pragma once
// The producer's pickers as one group: the model box, the genre box, the
// producer key (BYOK) button and the account button, with the model choice
// and the genre picker behind them. The group owns the widgets and their
// state; the window adds it to itself, gives it its rectangles and fills the
// host's hooks (the status line, the narration, the stored genre per song,
// the producer's restart).

#include "EventReader.h"
#include "ModelChoice.h"
#include "ProducerPickers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace veskdaw
{

class PickerDock
{
public:
    struct Host
    {
        std::function<void (const juce::String&)> status;
        std::function<void (const juce::String&)> activity;
        std::function<void (const juce::String&)> error; // an error card
        // The producer starts again (it reads the key when it starts).
        std::function<void()> relaunchProducer;
        // The current song's remembered genre and who chose it; saving is
        // the host's to skip (a sandbox or the snapshot mode).
        std::function<void (const juce::String& genre, const juce::String& source)> saveGenre;
        std::function<std::pair<juce::String, juce::String>()> loadGenre;
    };

    struct Areas
    {
        juce::Rectangle<int> model, genre, key, acct;
        bool modelVisible = false, genreVisible = false;
    };

    PickerDock() = default;

    juce::ComboBox modelBox, genreBox;
    juce::TextButton keyBtn { "Key" }, acctBtn { "Acct" };
    std::unique_ptr<ModelChoice> modelChoice;
    std::unique_ptr<GenrePicker> genrePick;
    Host host;

    // The model list (from `appData` and the Codex catalogue), the genre list
    // (agent/genres.json under `payloadRoot`), the widgets as hidden children
    // of `parent`.
    void open (juce::Component& parent, const juce::File& appData, const juce::File& codexCatalogue,
               const juce::File& payloadRoot, const juce::File& accountFolder);
    void layout (const Areas&);
    // The genre box follows the producer's "genre" events.
    void follow (const FollowEvents&);

    void setModelChoice (const juce::String& id, bool announce);
    // "/fable" at the start of an ask switches the model: the ask that
    // remains, or none when the text only switched.
    std::optional<juce::String> takeFable (const juce::String& trimmedText);

    // The producer picked a genre (the box follows and the song remembers it).
    void applyAgentGenre (const juce::String& genre);
    // The song's remembered genre into the box.
    void restoreGenre();

    // The key dialog, the account menu and its two actions.
    void promptForKey();
    void storeKey (const juce::String& key);
    void showAcctMenu();
    void loginDawAccount();
    void logoutDawAccount();

private:
    void showGenre();
    void saveGenre();
    void refreshAcctButton();

    juce::File keyFile, accountFolder;
};

} // namespace veskdaw
