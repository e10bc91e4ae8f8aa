/*
 * Checks how a project's chats are stored and brought back. Each conversation is a chronicle with
 * one JSON object per line, which readChronicle turns into entries, planReplay turns into a list
 * of chat additions, and ChatStore then takes in. The fixture gives each of its tests a temporary
 * chat folder, so a test writes the files it needs and reads them back through the convs
 * functions. Tests that build a ChatStore create the JUCE initialiser first.
 */
#include "conversation/ChatStore.h"
#include "conversation/Conversations.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The path picked by tmp becomes a directory holding the chat folder. tmp is declared first
// because the initialisers of root and folder use it. The destructor deletes the tree itself,
// since TemporaryFile only removes a plain file or an empty directory.
struct ConvTest : ::testing::Test
{
    juce::TemporaryFile tmp;
    juce::File root, folder;
    ConvTest() : root (tmp.getFile()), folder (convs::chatFolder (tmp.getFile())) { folder.createDirectory(); }
    ~ConvTest() override { root.deleteRecursively(); }

    // Builds one chronicle line. The verdict property is left out when empty, and the final true
    // keeps the JSON on one line, which the format depends on.
    static juce::String line (const juce::String& role, const juce::String& text, const juce::String& verdict = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("role", role);
        o->setProperty ("text", text);
        if (verdict.isNotEmpty())
            o->setProperty ("verdict", verdict);
        return juce::JSON::toString (juce::var (o), true);
    }
};
} // namespace

TEST_F (ConvTest, CurrentConversationFollowsTheConvFile)
{
    // Without a .conv file the current conversation is "main".
    EXPECT_EQ (convs::readCurrent (folder, "demo"), "main");
    ASSERT_TRUE (convs::writeCurrent (folder, "demo", "c18c"));
    EXPECT_EQ (folder.getChildFile ("demo.conv").loadFileAsString(), "c18c");   // no line end
    EXPECT_EQ (convs::readCurrent (folder, "demo"), "c18c");
    // The main conversation uses the bare project name; others append "~" and their name.
    EXPECT_EQ (convs::chronicleFile (folder, "demo", "main").getFileName(), "demo.jsonl");
    EXPECT_EQ (convs::chronicleFile (folder, "demo", "c18c").getFileName(), "demo~c18c.jsonl");
    // Song and conversation names may contain "../", yet the resulting path has to stay below the
    // chat folder.
    EXPECT_TRUE (convs::chronicleFile (folder, "../x", "../../y").isAChildOf (folder));
    // The number is written in hex after a "c", so 0x18c3a gives "c18c3a".
    EXPECT_EQ (convs::newName (0x18c3a), "c18c3a");
}

TEST_F (ConvTest, ChronicleReadingJoinsStreamedAnswers)
{
    const auto f = convs::chronicleFile (folder, "demo", "main");
    // The blank line, the non-JSON line and the line with an empty role yield no entry. "Here",
    // "Here is" and "Here is the beat" each extend the text before, so they collapse into one
    // entry even though the last has the role "note". "Something else" doesn't continue that text
    // and starts a new entry. With the user line, two verdicts, the event and the unknown role,
    // that makes seven.
    f.replaceWithText (line ("user", "make a beat") + "\n\nnot json\n" + line ("", "no role") + "\n"
                       + line ("agent", "Here") + "\n" + line ("agent", "Here is") + "\n" + line ("note", "Here is the beat") + "\n"
                       + line ("agent", "Something else") + "\n" + line ("verdict", "too busy", "reject") + "\n"
                       + line ("verdict", "", "accept") + "\n" + line ("event", "tempo 120") + "\n" + line ("weird", "x") + "\n");
    const auto e = convs::readChronicle (f);
    ASSERT_EQ (e.size(), 7u);
    EXPECT_EQ (e[1].text, "Here is the beat");
    EXPECT_EQ (e[2].text, "Something else");

    const auto plan = convs::planReplay (e, false, "main");
    EXPECT_TRUE (plan.clearChat);
    EXPECT_EQ (plan.userTexts, juce::StringArray ("make a beat"));
    ASSERT_EQ (plan.adds.size(), 7u);   // the info line and six entries (the unknown role adds nothing)
    // The count comes from the entries read, so it includes the unknown role that adds nothing to
    // the chat.
    EXPECT_EQ (plan.adds[0].text, "7 earlier messages on this project - the conversation continues");
    EXPECT_EQ (plan.adds[1].kind, 0);
    EXPECT_EQ (plan.adds[1].text, "make a beat");
    EXPECT_EQ (plan.adds[4].text, "you REJECTED this take: too busy");
    EXPECT_EQ (plan.adds[5].text, "you ACCEPTED this take");
    EXPECT_EQ (plan.adds[6].kind, 4);
    EXPECT_EQ (plan.adds[6].text, "tempo 120");
}

TEST_F (ConvTest, ReplayedRunsKeepTheirTimesAndActionCounts)
{
    // Five asks written minutes apart, each closed by its run's action count.
    const double t0 = 1'700'000'000.0;
    const int counts[] = { 1, 4, 8, 0, 2 };
    juce::String text;
    // Each ask writes three lines: the user and agent lines carry a time in seconds, and the run
    // line carries only the action count. Three decimals keep the large times in plain notation.
    for (int i = 0; i < 5; ++i)
        text << "{\"role\": \"user\", \"text\": \"ask " << i << "\", \"t\": " << juce::String (t0 + 300.0 * i, 3) << "}\n"
             << "{\"role\": \"agent\", \"text\": \"answer " << i << "\", \"t\": " << juce::String (t0 + 300.0 * i + 5, 3) << "}\n"
             << "{\"role\": \"run\", \"text\": \"\", \"actions\": " << counts[i] << "}\n";
    const auto f = convs::chronicleFile (folder, "demo", "main");
    f.replaceWithText (text);
    const auto plan = convs::planReplay (convs::readChronicle (f), false, "main");
    // Only the five asks and five answers count as messages; the run lines don't.
    EXPECT_EQ (plan.adds[0].text, "10 earlier messages on this project - the conversation continues");

    juce::ScopedJuceInitialiser_GUI gui;
    ChatStore store;
    // The clock is fixed far from the recorded times, so a header stamped with the replay time
    // instead of the ask's own would not match below.
    store.wallClockMs = [] { return (juce::int64) 1'800'000'000'000; };   // "now", long after
    for (const auto& a : plan.adds)
        store.addReplayed (a.kind, a.text, a.timeMs, a.actions);
    juce::StringArray headers;
    for (const auto& m : store.messages())
        if (m.kind == ChatStore::RunHeader)
            headers.add (m.text);
    ASSERT_EQ (headers.size(), 2);   // the last three runs stay open
    // Converts seconds to milliseconds and formats in local time, so the expectation holds in any
    // time zone.
    const auto at = [&] (int i) { return juce::Time ((juce::int64) ((t0 + 300.0 * i) * 1000.0)).formatted ("%H:%M "); };
    EXPECT_EQ (headers[0], at (0) + "\"ask 0\" - 1 action");
    EXPECT_EQ (headers[1], at (1) + "\"ask 1\" - 4 actions");
}

TEST_F (ConvTest, LongChroniclesReplayTheLastSixty)
{
    // Odd entries come from the user and even ones from the agent, which the counts below rely on.
    std::vector<convs::Entry> e;
    for (int i = 1; i <= 75; ++i)
        e.push_back ({ i % 2 ? "user" : "agent", "entry " + juce::String (i), {} });
    const auto plan = convs::planReplay (e, true, "main");
    EXPECT_EQ (plan.adds[0].text, "75 earlier messages on this project (replaying the last 60) - the conversation continues");
    ASSERT_EQ (plan.adds.size(), 61u);
    // Of 75 entries the last 60 are replayed, so the first one shown is 75 - 60 + 1 = 16.
    EXPECT_EQ (plan.adds[1].text, "entry 16");
    // The prompt texts are taken from the whole chronicle, not just the replayed part: 1 to 75
    // holds 38 odd numbers.
    EXPECT_EQ (plan.userTexts.size(), 38);

    // replayed into the store: the chat shows them, run folding applies
    juce::ScopedJuceInitialiser_GUI gui;
    ChatStore store;
    store.add (ChatStore::Producer, "greeting");
    // Clearing has to come before the additions; otherwise the greeting would stay in front of the
    // info line.
    if (plan.clearChat)
        store.clear();
    for (const auto& a : plan.adds)
        store.add (a.kind, a.text);
    EXPECT_EQ (store.messages().front().text, plan.adds[0].text);
    int users = 0;
    for (const auto& m : store.messages())
        users += m.kind == ChatStore::User ? 1 : 0;
    // Entries 16 to 75 hold 30 odd numbers, and folding older runs must not lose their user
    // messages.
    EXPECT_EQ (users, 30);
}

TEST_F (ConvTest, EmptyChroniclesAndTheMenu)
{
    auto first = convs::planReplay ({}, false, "c1");
    EXPECT_FALSE (first.clearChat);   // the greeting stays at the first replay
    auto later = convs::planReplay ({}, true, "c1");
    EXPECT_TRUE (later.clearChat);
    ASSERT_EQ (later.adds.size(), 1u);
    EXPECT_EQ (later.adds[0].text, "new conversation - fresh context; the project's other chats are stored and untouched");
    // An empty main conversation gets no "new conversation" line.
    EXPECT_TRUE (convs::planReplay ({}, true, "main").adds.empty());

    // Labels are cut after 34 characters: 35 get an ellipsis, while exactly 34 stay whole. c2 is
    // written first to show that main still leads the menu, and the file of the project "other"
    // must not appear.
    convs::chronicleFile (folder, "demo", "c2").replaceWithText (line ("user", juce::String::repeatedString ("y", 35)));
    convs::chronicleFile (folder, "demo", "main").replaceWithText (line ("user", juce::String::repeatedString ("x", 34)));
    folder.getChildFile ("other~c9.jsonl").replaceWithText (line ("user", "other song"));
    const auto menu = convs::menuEntries (folder, "demo");
    ASSERT_EQ (menu.size(), 2u);
    EXPECT_EQ (menu[0].label, "MAIN  -  " + juce::String::repeatedString ("x", 34));
    EXPECT_EQ (menu[1].name, "c2");
    EXPECT_EQ (menu[1].label, juce::String::repeatedString ("y", 34) + "...   [c2]");
    // A project without chronicles still offers its main conversation.
    EXPECT_EQ (convs::menuEntries (folder, "fresh")[0].label, "MAIN  -  (empty chat)");
    EXPECT_EQ (convs::switchStatus ("main"), "back to the main conversation");
}

TEST (Conversations, ADeeplyNestedChatLineIsSkippedAndTheRestRead)
{
    // A parser that recursed once per bracket could exhaust the stack on 200000 of them. The
    // reader has to drop that line alone and go on with the next.
    juce::TemporaryFile tmp (".jsonl");
    tmp.getFile().replaceWithText ("{\"role\": \"user\", \"text\": " + juce::String::repeatedString ("[", 200000) + "\n"
                                   + "{\"role\": \"user\", \"text\": \"hello\"}\n");
    const auto entries = veskdaw::convs::readChronicle (tmp.getFile());
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].text, "hello");
}
