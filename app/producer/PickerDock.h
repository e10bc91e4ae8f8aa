#pragma once
// The producer's pickers as one group: the model box, the genre box, the
// producer key (BYOK) button and the account button, with the model choice
// and the genre picker behind them. The group owns the widgets and their
// state; the window adds it to itself, gives it its rectangles and answers
// its Window (the status line, the narration, the stored genre per song, the
// producer's restart).

#include "EventReader.h"
#include "ModelChoice.h"
#include "ProducerPickers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace veskdaw
{

class PickerDock
{
public:
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void status (const juce::String&) = 0;
        virtual void activity (const juce::String&) = 0;
        virtual void error (const juce::String&) = 0; // an error card
        // The producer starts again (it reads the key when it starts).
        virtual void relaunchProducer() = 0;
        // The current song's remembered genre and who chose it; saving is
        // the window's to skip (a sandbox or the snapshot mode).
        virtual void saveGenre (const juce::String& genre, const juce::String& source) = 0;
        virtual std::pair<juce::String, juce::String> loadGenre() = 0;
    };

    struct Areas
    {
        juce::Rectangle<int> model, genre, key, acct;
        bool modelVisible = false, genreVisible = false;
    };

    explicit PickerDock (Window& w) : window (w) {}

    juce::ComboBox modelBox, genreBox;
    juce::TextButton keyBtn { "Key" }, acctBtn { "Acct" };
    std::unique_ptr<ModelChoice> modelChoice;
    std::unique_ptr<GenrePicker> genrePick;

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

    Window& window;
    juce::File keyFile, accountFolder;
};

} // namespace veskdaw
