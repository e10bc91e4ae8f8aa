/*
 * Holds the logic behind the producer's pickers without any widgets, so the results are plain
 * values, menu text or a script file. GenrePicker keeps a selected id, a free text and a source;
 * userPick, applyAgentGenre and restore change them together, while text, currentGenre and members
 * derive their answers from them. The account functions build on one another: writeLoginScript
 * yields a file, and loginCommand and loginCommandStatus choose their wording by whether that file
 * exists. parseFableAsk splits a prompt into a model pick and the ask that is left.
 */
#include "producer/ProducerPickers.h"

#include "producer/AskContext.h"
#include "producer/ModelChoice.h"
#include "song/SongJson.h"

#include <sys/stat.h>

namespace veskdaw
{

juce::StringArray builtInGenres()
{
    return { "house", "techno", "trap", "synthwave", "dnb", "dubstep", "ukgarage", "amapiano",
             "funk", "disco", "jazz", "gospel", "reggae", "reggaeton", "lofi", "phonk",
             "boombap", "soul", "afrobeats", "salsa", "rock", "blues", "psytrance", "ambient" };
}

juce::StringArray genreList (const juce::File& genresJson)
{
    juce::StringArray out;
    juce::var v;
    if (genresJson.existsAsFile() && parseJsonText (genresJson.loadFileAsString(), v))
        if (auto* a = v.getArray())
            for (auto& e : *a)
                if (e.isString() && e.toString().trim().isNotEmpty())
                    out.add (e.toString().trim());
    return out.isEmpty() ? builtInGenres() : out;
}

GenrePicker::GenrePicker (juce::StringArray genres) : list (std::move (genres)) {}

juce::String GenrePicker::text() const
{
    // Ids are offset by two from the list: with 24 genres, id 2 is list[0] and id 25 is list[23].
    // Id 0 falls through to the free text.
    if (selected == 1)
        return autoText;
    if (selected >= 2 && selected - 2 < list.size())
        return list[selected - 2];
    return freeText;
}

juce::String GenrePicker::currentGenre() const
{
    const auto t = text().trim();
    // A free text that reads "(auto)" also counts as no genre here.
    return t == autoText ? juce::String() : t;
}

void GenrePicker::userPick (int itemId)
{
    // Id 0 is refused as well, so a box with nothing selected cannot wipe a free text that is
    // showing.
    if (itemId < 1 || itemId > list.size() + 1)
        return;
    selected = itemId;
    freeText.clear();
    src = itemId == 1 ? juce::String() : juce::String ("user");
}

void GenrePicker::show (const juce::String& genre)
{
    // A match takes the list's spelling, so "House" shows as "house". The source is left alone:
    // callers set it themselves.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].equalsIgnoreCase (genre))
        {
            selected = i + 2;
            freeText.clear();
            return;
        }
    selected = 0;
    freeText = genre;
}

void GenrePicker::applyAgentGenre (const juce::String& genre)
{
    src = "agent";
    show (genre);
}

bool GenrePicker::agentGenreDiffers (const juce::String& genre) const
{
    return genre.isNotEmpty() && ! genre.equalsIgnoreCase (currentGenre());
}

void GenrePicker::restore (const juce::String& genre, const juce::String& source)
{
    src = source;
    if (genre.isEmpty())
    {
        selected = 1;
        freeText.clear();
        src.clear();
        return;
    }
    show (genre);
}

RequestBody GenrePicker::members() const
{
    return genreMembers (currentGenre(), src);
}

AcctMenuModel acctMenu (bool armed)
{
    AcctMenuModel m;
    m.header = armed ? "DAW account: ARMED (separate login)" : "DAW account: none - using the machine's Claude Code login";
    m.loginItem = armed ? "re-login DAW account (copies the command for a terminal)..."
                        : "log in DAW account (copies the command for a terminal)...";
    m.logoutItem = "log out DAW account (back to Claude Code login)";
    m.logoutEnabled = armed;
    return m;
}

juce::File writeLoginScript (const juce::File& accountFolder, const juce::File& folder)
{
    if (! accountFolder.createDirectory() || ! folder.createDirectory())
        return {};
    const auto script = folder.getChildFile ("veskdaw_acct_login.sh");
    // Written without a byte order mark and with bare "\n" endings, because a shell would read a
    // carriage return as part of the command.
    if (! script.replaceWithText (loginScriptText (accountFolder), false, false, "\n"))
        return {};
    if (::chmod (script.getFullPathName().toRawUTF8(), 0700) != 0)
        return {};
    return script;
}

juce::String loginCommand (const juce::File& script)
{
    if (! script.existsAsFile())
        return "CLAUDE_CONFIG_DIR=~/.config/veskdaw/claude_home claude setup-token";
    // Each single quote closes the quoted string, adds an escaped quote and reopens it: a folder
    // named it's becomes 'it'\''s'.
    return "bash '" + script.getFullPathName().replace ("'", "'\\''") + "'";
}

juce::String loginCommandStatus (const juce::File& script)
{
    if (! script.existsAsFile())
        return "could not write the login script - run: " + loginCommand (script);
    return "DAW login: run in a terminal: " + loginCommand (script) + " - the Acct button re-checks on click";
}

FableAsk parseFableAsk (const juce::String& t, const juce::String& currentModelId)
{
    FableAsk a;
    a.text = t;
    if (t.equalsIgnoreCase ("/fable"))
    {
        a.isFable = a.toggleOnly = true;
        a.pick = currentModelId == "claude-fable-5" ? juce::String() : juce::String ("claude-fable-5");
        a.text.clear();
    }
    else if (t.startsWithIgnoreCase ("/fable "))
    {
        a.isFable = true;
        a.pick = "claude-fable-5";
        // "/fable " is seven characters, so "/fable more bass" leaves "more bass". A word such as
        // "/fables" matches neither branch and stays an ordinary ask.
        a.text = t.substring (7).trim();
    }
    return a;
}

} // namespace veskdaw
