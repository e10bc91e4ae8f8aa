#pragma once
// The producer's pickers apart from their widgets: the genre picker's list
// and bookkeeping (who picked the shown genre), the account menu as data, the
// account login (its script and, on this system, the command the user runs
// in a terminal), and the "/fable" prompt.

#include "producer/RequestWriter.h"

#include <juce_core/juce_core.h>

namespace veskdaw
{

// The genres of agent/genres.json (its string elements), or the built-in
// list when the file is missing, malformed or names none.
juce::StringArray builtInGenres();
juce::StringArray genreList (const juce::File& genresJson);

// The genre picker: item id 1 is "(auto)", the genres follow from id 2. A
// genre the list does not hold can still show as the picker's free text.
class GenrePicker
{
public:
    static constexpr const char* autoText = "(auto)";

    explicit GenrePicker (juce::StringArray genres);

    const juce::StringArray& genres() const noexcept { return list; }
    // The selected item id; 0 while a free text shows.
    int selectedId() const noexcept { return selected; }
    juce::String text() const;
    const juce::String& source() const noexcept { return src; }
    // The shown genre, trimmed; empty for "(auto)".
    juce::String currentGenre() const;

    // A pick in the picker: "(auto)" clears the source, a genre makes it "user".
    void userPick (int itemId);
    // The producer's pick: the first genre equal to it ignoring case, or the
    // text itself; the source becomes "agent".
    void applyAgentGenre (const juce::String& genre);
    // Whether a "genre" event should change the picker.
    bool agentGenreDiffers (const juce::String& genre) const;
    // The song's stored preference ("genre|source", split at the last "|").
    void restore (const juce::String& genre, const juce::String& source);
    // The request members that carry the preference (none for "(auto)").
    RequestBody members() const;

private:
    void show (const juce::String& genre);

    juce::StringArray list;
    int selected = 1;
    juce::String freeText, src;
};

// The account menu: its header, the login item and the log-out item (enabled
// only while armed).
struct AcctMenuModel
{
    juce::String header, loginItem, logoutItem;
    bool logoutEnabled = false;
};
AcctMenuModel acctMenu (bool armed);

// Writes the login script into `folder` (executable by the user only) and
// makes the account folder; the script's file, or a missing file on failure.
juce::File writeLoginScript (const juce::File& accountFolder, const juce::File& folder);
// The whole command that runs the login (the script, or the plain login
// when the script could not be written), and the line that shows it.
juce::String loginCommand (const juce::File& script);
juce::String loginCommandStatus (const juce::File& script);

// "/fable" alone toggles the fable model; "/fable " + text picks it and asks.
struct FableAsk
{
    bool isFable = false;     // the text was "/fable" or began with "/fable "
    bool toggleOnly = false;  // "/fable" alone: no ask follows
    juce::String pick;        // the model id to pick ("" = AUTO); only when isFable
    juce::String text;        // the ask that remains
};
FableAsk parseFableAsk (const juce::String& trimmedText, const juce::String& currentModelId);

} // namespace veskdaw
