/*
 * Checks the pieces behind the producer's pickers without the dock that hosts them: the genre list
 * and who chose the genre, the account menu and login script, the parsing of a typed fable
 * command, and the candidate chips. Most checks call plain functions or a small model and compare
 * the returned values. Genre and login tests work in a throwaway folder, while the chips need
 * JUCE's GUI set up and a paint before they can be pressed.
 */
#include "producer/Candidates.h"
#include "producer/ProducerPickers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veskdaw;

namespace
{
// A folder with a random name, so runs side by side don't share files; the destructor removes it
// with everything a test wrote inside.
struct TempDir
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-pickers-" + juce::Uuid().toString());
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
};

// Members as "key=value" read back through the JSON parser.
juce::String membersText (const RequestBody& body)
{
    juce::StringArray out;
    // Each member holds its value as JSON text. fromString reads a bare value such as a quoted
    // string, where JSON::parse wants an object or array at the top.
    for (const auto& m : body)
        out.add (m.key + "=" + juce::JSON::fromString (m.json).toString());
    return out.joinIntoString (" ");
}
} // namespace

TEST (GenrePicker, ListFromThePayloadOrBuiltIn)
{
    TempDir t;
    const auto f = t.dir.getChildFile ("genres.json");
    // The file does not exist yet, which gives the same fallback as the two unusable contents
    // below: an object instead of a list, and a list with no non-blank string in it.
    EXPECT_EQ (genreList (f), builtInGenres());
    f.replaceWithText ("{\"not\": \"a list\"}");
    EXPECT_EQ (genreList (f), builtInGenres());
    f.replaceWithText ("[1, \"  \", {}]");
    EXPECT_EQ (genreList (f), builtInGenres());
    // One usable string is enough to replace the built-in list. The number 3 is dropped and "
    // baile " is trimmed, leaving two genres.
    f.replaceWithText ("[\"grime\", 3, \" baile \"]");
    EXPECT_EQ (genreList (f), juce::StringArray ({ "grime", "baile" }));
    EXPECT_EQ (builtInGenres().size(), 24);
    EXPECT_EQ (builtInGenres()[0], "house");
}

TEST (GenrePicker, WhoPickedTheGenreGoesWithTheAsk)
{
    // Item ids count from 1 with "(auto)" first, so "house" is 2 and "techno" is 3. Id 0 means the
    // genre is free text outside the list.
    GenrePicker p ({ "house", "techno" });
    EXPECT_EQ (p.text(), "(auto)");
    EXPECT_TRUE (p.currentGenre().isEmpty());
    EXPECT_TRUE (p.members().empty());

    p.userPick (3);
    EXPECT_EQ (p.currentGenre(), "techno");
    EXPECT_EQ (p.source(), "user");
    EXPECT_EQ (membersText (p.members()), "genre_pref=techno genre_src=user");
    // Going back to "(auto)" clears the source too, so the ask carries neither genre member.
    p.userPick (1);
    EXPECT_TRUE (p.source().isEmpty());
    EXPECT_TRUE (p.members().empty());
    p.userPick (9); // no such item: nothing changes
    EXPECT_EQ (p.selectedId(), 1);

    // The producer's pick matches the list ignoring case, or shows as free text.
    EXPECT_TRUE (p.agentGenreDiffers ("HOUSE"));
    p.applyAgentGenre ("HOUSE");
    EXPECT_EQ (p.selectedId(), 2);
    EXPECT_EQ (p.source(), "agent");
    EXPECT_FALSE (p.agentGenreDiffers ("house"));
    // An empty genre from the producer counts as no difference, so it gives no reason to replace
    // the current pick.
    EXPECT_FALSE (p.agentGenreDiffers (""));
    p.applyAgentGenre ("baile funk");
    EXPECT_EQ (p.selectedId(), 0);
    EXPECT_EQ (p.text(), "baile funk");
    EXPECT_EQ (membersText (p.members()), "genre_pref=baile funk genre_src=agent");

    // A stored preference: an empty genre is "(auto)" with no source.
    p.restore ({}, "user");
    EXPECT_EQ (p.selectedId(), 1);
    EXPECT_TRUE (p.source().isEmpty());
    p.restore ("Techno", "user");
    EXPECT_EQ (p.selectedId(), 3);
    EXPECT_EQ (p.source(), "user");
}

TEST (AccountLogin, MenuAndTheCommandShownInsteadOfATerminal)
{
    const auto off = acctMenu (false), on = acctMenu (true);
    EXPECT_EQ (off.header, "DAW account: none - using the machine's Claude Code login");
    EXPECT_EQ (off.loginItem, "log in DAW account (copies the command for a terminal)...");
    EXPECT_FALSE (off.logoutEnabled);
    EXPECT_EQ (on.header, "DAW account: ARMED (separate login)");
    EXPECT_EQ (on.loginItem, "re-login DAW account (copies the command for a terminal)...");
    EXPECT_TRUE (on.logoutEnabled);

    TempDir t;
    const auto account = t.dir.getChildFile ("home/.config/veskdaw/claude_home");
    // Neither the account folder nor the script's folder exists beforehand; writing the script has
    // to create both.
    const auto script = writeLoginScript (account, t.dir.getChildFile ("tmp"));
    ASSERT_TRUE (script.existsAsFile());
    EXPECT_TRUE (account.isDirectory());
    EXPECT_TRUE (script.loadFileAsString().startsWith ("#!/bin/bash\nexport CLAUDE_CONFIG_DIR='" + account.getFullPathName() + "'\n"));
    struct stat st {};
    ASSERT_EQ (::stat (script.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read, write and
    // run the script, and nobody else may do anything with it.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_EQ (loginCommand (script), "bash '" + script.getFullPathName() + "'");
    EXPECT_TRUE (loginCommandStatus (script).contains (loginCommand (script)));
    // With no script file to point to, the status names a command to type instead.
    EXPECT_TRUE (loginCommandStatus ({}).contains ("claude setup-token"));
}

TEST (FableAsk, TogglesOrPicksAndAsks)
{
    struct Case { const char* text; const char* current; bool fable, toggle; const char* pick; const char* rest; };
    const Case cases[] = {
        { "/fable", "", true, true, "claude-fable-5", "" },
        { "/FABLE", "claude-fable-5", true, true, "", "" },
        { "/fable  add drums ", "", true, false, "claude-fable-5", "add drums" },
        { "/fable add drums", "claude-fable-5", true, false, "claude-fable-5", "add drums" },
        { "/fabled", "", false, false, "", "/fabled" },
        { "add a fable", "", false, false, "", "add a fable" },
    };
    for (auto c : cases)
    {
        // parseFableAsk gets text that is already trimmed, so "/fable  add drums " arrives without
        // its last space, and the double space after the command must not end up in the ask.
        const auto a = parseFableAsk (juce::String (c.text).trim(), c.current);
        EXPECT_EQ (a.isFable, c.fable) << c.text;
        EXPECT_EQ (a.toggleOnly, c.toggle) << c.text;
        // The pick is compared only for a fable command; for other text the row's empty pick is
        // just a filler.
        if (a.isFable)
        {
            EXPECT_EQ (a.pick, juce::String (c.pick)) << c.text;
        }
        EXPECT_EQ (a.text, juce::String (c.rest)) << c.text;
    }
}

TEST (CandidateChips, PaintingLaysTheChipsOutAndTheRowAnswersOnce)
{
    // Components need JUCE's message manager, which this object keeps alive until the test ends.
    juce::ScopedJuceInitialiser_GUI gui;
    CandidateRow row;
    row.query = "pad";
    row.options = { { "pad a", "", 0.875 }, { "pad b", "", 0.5 } };
    CandidateChips chips (row);
    chips.setSize (400, 48);
    juce::StringArray picks;
    chips.onPick = [&picks] (const juce::String& t) { picks.add (t); };
    chips.pressAt ({ 10.0f, 30.0f });
    EXPECT_TRUE (picks.isEmpty()); // nothing to hit before the first paint
    // Taking a snapshot runs paint, and paint fills `hits` with the rectangles that pressAt tests
    // against.
    chips.createComponentSnapshot (chips.getLocalBounds());
    ASSERT_EQ (chips.model().hits.size(), 2u);
    const auto second = chips.model().hits[1].getCentre();
    chips.pressAt ({ chips.model().hits[1].getX() - 4.0f, 30.0f }); // between the chips
    EXPECT_TRUE (picks.isEmpty());
    // The first press that lands on a chip uses up the row, so the press on "pad a" after it adds
    // no second pick.
    chips.pressAt (second);
    chips.pressAt (chips.model().hits[0].getCentre());
    EXPECT_EQ (picks, juce::StringArray ({ "pad b" }));
}
