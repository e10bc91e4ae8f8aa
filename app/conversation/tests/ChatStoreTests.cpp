/*
 * Drives a ChatStore without a window and checks the message list it keeps: merging repeats,
 * streaming, final answers, the size cap and the folding of old runs. The fixture supplies both
 * clocks, so times and rates come from fields that a test can change. Messages go in through add,
 * streamText, addLive and addFinal, and the tests read the result back from messages(). Several
 * tests end by summing the heights again, because merging, folding and dropping must each keep the
 * running total in step.
 */
#include "conversation/ChatStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace veskdaw;

namespace
{
// Members are built in declaration order and destroyed in reverse, so gui must stay ahead of
// store: JUCE is then running for the whole life of the store and the components it owns.
struct ChatStoreTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ChatStore store;
    juce::int64 wall = 1'700'000'000'000;
    // Separate from wall so that a test can let time pass between stream chunks without moving the
    // message timestamps.
    juce::uint32 counter = 1000;
    int syncs = 0;

    ChatStoreTest()
    {
        // The lambdas read the fields at each call, so changing counter in the middle of a test
        // takes effect at once.
        store.wallClockMs = [this] { return wall; };
        store.counterMs = [this] { return counter; };
        store.onSync = [this] { ++syncs; };
        store.setWidth (400.0f);
    }

    // Needs at least one message. The reference points into the store's own list, so fetch it
    // again after an add instead of keeping it.
    const ChatMsg& back() const { return store.messages().back(); }
    int count() const { return (int) store.messages().size(); }

    // the running total always equals 6 plus the heights
    void expectTotalConsistent() const
    {
        float sum = 6;
        for (const auto& m : store.messages())
            sum += m.height;
        // The tolerance allows for float rounding: a total adjusted step by step need not equal a
        // fresh sum to the last bit.
        EXPECT_NEAR (store.getTotalHeight(), sum, 0.01f);
    }
};

// Has no content of its own; the tests care only about its address and the height given to it.
struct Probe : juce::Component
{
};
} // namespace

TEST_F (ChatStoreTest, RepeatedPillsCountUp)
{
    for (int i = 0; i < 3; ++i)
        store.add (ChatStore::ToolPill, "get_song");
    // ASSERT rather than EXPECT, since the checks after it read back() and mean nothing with a
    // wrong count.
    ASSERT_EQ (count(), 1);
    EXPECT_EQ (back().text, "get_song  x3");
    // The stored text is already "get_song  x3", yet a plain "get_song" must still be recognised
    // as the same pill and raise the count to 4.
    store.add (ChatStore::ToolPill, "get_song");
    EXPECT_EQ (back().text, "get_song  x4");
    store.add (ChatStore::ToolPill, "set_tempo");
    EXPECT_EQ (count(), 2);

    const juce::StringArray items { "mix", "set_gain", "bass", "#3ddc97" };
    store.add (ChatStore::ActionPill, "gain -3 dB", items);
    store.add (ChatStore::ActionPill, "gain -3 dB", items);
    EXPECT_EQ (count(), 3);
    EXPECT_EQ (back().text, "gain -3 dB  x2");
    // Same text but other items, so this is a new pill without a counter: the items are part of
    // what makes two action pills equal.
    store.add (ChatStore::ActionPill, "gain -3 dB", { "mix", "set_gain", "drums" });
    EXPECT_EQ (count(), 4);
    EXPECT_EQ (back().text, "gain -3 dB");
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, StatusLinesReplaceAndTextsNormalise)
{
    // Progress lines share one message and the later text wins, with the capitals in WORKING
    // making no difference. "saved" is ordinary info and gets its own message.
    store.add (ChatStore::Info, "producer composing");
    store.add (ChatStore::Info, "still WORKING on it");
    ASSERT_EQ (count(), 1);
    EXPECT_EQ (back().text, "still WORKING on it");
    store.add (ChatStore::Info, "saved");
    EXPECT_EQ (count(), 2);

    // Text that is blank after trimming adds nothing, but a blind round may have an empty text
    // because its content is in the items.
    store.add (ChatStore::User, "   ");
    EXPECT_EQ (count(), 2);
    store.add (ChatStore::BlindRound, "", { "A", "a.wav", "-14", "-1" });
    EXPECT_EQ (count(), 3);
    EXPECT_EQ (back().kind, ChatStore::BlindRound);

    // Built from code points, so the test does not depend on the encoding of the source: an em
    // dash, an ellipsis and an en dash.
    const auto em = juce::String::charToString ((juce::juce_wchar) 0x2014);
    const auto ell = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto en = juce::String::charToString ((juce::juce_wchar) 0x2013);
    // The outer spaces go, the em dash becomes " - ", the ellipsis three dots and the en dash a
    // plain hyphen.
    store.add (ChatStore::Producer, "  drums" + em + "done" + ell + " 3" + en + "4  ");
    EXPECT_EQ (back().text, "drums - done... 3-4");
    EXPECT_EQ (back().timeMs, wall);
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, StreamingFinalisesIntoOneMessage)
{
    store.streamText ("Hello", false);
    // A token rate needs elapsed time; without this step both chunks would carry the same counter
    // value.
    counter += 500;
    store.streamText ("Hello wor", false);
    EXPECT_TRUE (store.isStreamOpen());
    EXPECT_GT (store.tokRate, 0.0);
    // The full answer takes over the streamed message instead of following it, so the count stays
    // at 1.
    store.add (ChatStore::Producer, "Hello world");
    ASSERT_EQ (count(), 1);
    EXPECT_EQ (back().text, "Hello world");
    EXPECT_FALSE (back().streaming);
    EXPECT_FALSE (store.isStreamOpen());
    // a late chunk repeating a prefix of the answer is ignored
    store.streamText ("Hello wor", false);
    EXPECT_EQ (count(), 1);
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, InfoDoesNotCloseAStreamButOtherKindsDo)
{
    store.streamText ("part", false);
    store.add (ChatStore::Info, "composing");
    EXPECT_TRUE (store.isStreamOpen());
    store.add (ChatStore::ToolPill, "get_song");
    EXPECT_FALSE (store.isStreamOpen());
    // the stream left open can still be finalised by a matching producer text
    store.add (ChatStore::Producer, "part and the rest");
    // The pieces are the streamed text, the info line and the pill. The producer text starts with
    // "part", so it goes back into message 0 and no fourth message appears.
    EXPECT_EQ (count(), 3);
    EXPECT_EQ (store.messages()[0].text, "part and the rest");
    EXPECT_FALSE (store.messages()[0].streaming);
}

TEST_F (ChatStoreTest, FinalAnswerMatching)
{
    // The line feed and the double space differ from the final answer only in whitespace, which
    // the match ignores. A short "producer done." then replaces a second copy of the answer.
    store.streamText ("The groove\nis  ready", false);
    store.addFinal ("The groove is ready");
    ASSERT_EQ (count(), 2);
    EXPECT_EQ (back().kind, ChatStore::Info);
    EXPECT_EQ (back().text, "producer done.");

    store.clear();
    const auto sixty = juce::String::repeatedString ("a", 60);
    store.add (ChatStore::Producer, sixty);
    // Sharing the first 60 characters is not enough to count as the same answer, so the final text
    // is added in full. The next case shares 90 and does count.
    store.addFinal (sixty + juce::String::repeatedString ("b", 10));
    ASSERT_EQ (count(), 2);
    EXPECT_EQ (back().kind, ChatStore::Producer);

    store.clear();
    const auto ninety = juce::String::repeatedString ("c", 90);
    store.add (ChatStore::Producer, ninety);
    store.addFinal (ninety + " and more");
    EXPECT_EQ (back().text, "producer done.");

    // a user message ends the scan
    store.clear();
    store.add (ChatStore::Producer, "same");
    store.add (ChatStore::User, "again");
    store.addFinal ("same");
    // back() was the user line before the call, so a producer message here means the answer was
    // added again although its words are the same.
    EXPECT_EQ (back().kind, ChatStore::Producer);
}

TEST_F (ChatStoreTest, ThinkingLinesReplaceAndVanish)
{
    store.add (ChatStore::User, "make a beat");
    store.streamText ("thinking one", true);
    store.add (ChatStore::ToolPill, "get_song");
    store.streamText ("thinking two", true);
    int thinking = 0;
    for (const auto& m : store.messages())
        thinking += m.thinking ? 1 : 0;
    EXPECT_EQ (thinking, 1);
    // The second thought replaces the first at index 1, between the ask and the pill, and is not
    // appended after the pill.
    EXPECT_EQ (store.messages()[1].text, "thinking two");
    store.add (ChatStore::Producer, "Here it is");
    for (const auto& m : store.messages())
        EXPECT_FALSE (m.thinking);
    EXPECT_EQ (back().text, "Here it is");
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, CapDropsTheOldestHundred)
{
    std::vector<juce::Component*> dropped;
    store.onLiveDropped = [&] (juce::Component* c) { dropped.push_back (c); };
    // The store takes ownership and returns the raw pointer for later calls. The requested height
    // of 10 is raised to 40.
    auto* live = store.addLive (std::make_unique<Probe>(), 10);
    ASSERT_NE (live, nullptr);
    EXPECT_EQ (back().componentHeight, 40);
    EXPECT_EQ (store.addLive (nullptr, 50), nullptr);
    for (int i = 1; i < 400; ++i)
        store.add (ChatStore::Info, "line " + juce::String (i));
    EXPECT_EQ (count(), 400);
    EXPECT_TRUE (dropped.empty());
    store.add (ChatStore::Info, "line 400");
    EXPECT_EQ (count(), 301);
    ASSERT_EQ (dropped.size(), 1u);
    // Compare the address only: the store owned this component and has let it go, so the pointer
    // must not be followed.
    EXPECT_EQ (dropped[0], live);
    EXPECT_EQ (store.messages().front().text, "line 100");
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, OldRunsFoldIntoHeaders)
{
    store.add (ChatStore::Producer, "welcome");
    for (int r = 1; r <= 5; ++r)
    {
        store.add (ChatStore::User, "ask number " + juce::String (r));
        store.add (ChatStore::ToolPill, "tool" + juce::String (r));
        if (r == 2)
        {
            store.add (ChatStore::ToolPill, "other");
            store.add (ChatStore::Error, "render failed");
        }
        store.add (ChatStore::Producer, "answer " + juce::String (r));
    }
    // the fold happens on the fifth ask: runs 1 and 2 get headers
    std::vector<const ChatMsg*> headers;
    for (const auto& m : store.messages())
        if (m.kind == ChatStore::RunHeader)
            headers.push_back (&m);
    // These pointers lead into the message list, so they are used only before the next add or
    // toggle.
    ASSERT_EQ (headers.size(), 2u);
    EXPECT_EQ (headers[0]->run, 1);
    EXPECT_TRUE (headers[0]->text.endsWith ("\"ask number 1\" - 1 action")) << headers[0]->text;
    EXPECT_EQ (headers[0]->items, juce::StringArray ("dim"));
    // Run 2 holds two tool pills and an error: the pills give "2 actions", the error adds
    // "errored" and turns the item from "dim" to "warn".
    EXPECT_TRUE (headers[1]->text.endsWith ("\"ask number 2\" - 2 actions - errored")) << headers[1]->text;
    EXPECT_EQ (headers[1]->items, juce::StringArray ("warn"));
    EXPECT_TRUE (headers[0]->text.startsWith (juce::Time (wall).formatted ("%H:%M ")));
    for (const auto& m : store.messages())
    {
        // A header stays visible while its run is folded, otherwise nothing would be left to
        // click.
        const bool shouldFold = (m.run == 1 || m.run == 2) && m.kind != ChatStore::RunHeader;
        EXPECT_EQ (m.folded, shouldFold) << m.text;
        if (m.folded)
        {
            EXPECT_FLOAT_EQ (m.height, 0.0f);
        }
    }
    EXPECT_EQ (store.messages().front().text, "welcome");   // run 0 never folds
    expectTotalConsistent();

    // opening run 1 keeps it open through later asks
    store.toggleRun (1);
    // A new ask folds old runs again, so the choice to open run 1 has to be remembered and not
    // just applied once.
    store.add (ChatStore::User, "ask number 6");
    for (const auto& m : store.messages())
    {
        if (m.run == 1 && m.kind != ChatStore::RunHeader)
        {
            EXPECT_FALSE (m.folded);
        }
    }
    // and closing it folds it again
    store.toggleRun (1);
    for (const auto& m : store.messages())
    {
        if (m.run == 1 && m.kind != ChatStore::RunHeader)
        {
            EXPECT_TRUE (m.folded);
        }
    }
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, RunWithComponentNeverFoldsAndLongAsksAreCut)
{
    store.add (ChatStore::User, juce::String::repeatedString ("z", 50));
    // Four asks are enough to fold run 1, as the second half shows; only the live component in it
    // prevents that here.
    store.addLive (std::make_unique<Probe>(), 60);
    for (int r = 2; r <= 4; ++r)
    {
        store.add (ChatStore::User, "ask " + juce::String (r));
        store.add (ChatStore::Producer, "ok");
    }
    for (const auto& m : store.messages())
        EXPECT_FALSE (m.folded);
    store.clear();
    store.add (ChatStore::User, juce::String::repeatedString ("z", 50));
    for (int r = 2; r <= 4; ++r)
        store.add (ChatStore::User, "ask " + juce::String (r));
    ASSERT_EQ (store.messages().front().kind, ChatStore::RunHeader);
    // The ask is cut from 50 to 46 characters and the dots follow the closing quote. A run with no
    // pills counts 0 actions.
    EXPECT_TRUE (store.messages().front().text.contains ("\"" + juce::String::repeatedString ("z", 46) + "\"... - 0 actions"));
}

TEST_F (ChatStoreTest, PeaksAndLiveHeightsRemeasure)
{
    store.add (ChatStore::TakeCard, "bass changed", { "bass" });
    const float before = back().height;
    store.setProposalPeaks ({ 0.2f, 0.9f });
    // A take card grows by 30 once it has peaks to draw.
    EXPECT_FLOAT_EQ (back().height, before + 30.0f);
    auto* c = store.addLive (std::make_unique<Probe>(), 80);
    store.setLiveHeight (c, 120);
    // The component's 120 plus 16 around it.
    EXPECT_FLOAT_EQ (back().height, 136.0f);
    store.setLiveHeight (nullptr, 10);   // nothing matches
    // There is no Ears message in the store, so this must change nothing, the total included.
    store.setPeaksOn (ChatStore::Ears, { 0.5f });
    expectTotalConsistent();
    const int syncsBefore = syncs;
    store.setWidth (200.0f);
    EXPECT_GT (syncs, syncsBefore);
    expectTotalConsistent();
}

TEST_F (ChatStoreTest, PastTheCapEveryFoldedRunKeepsAHeaderThatOpensIt)
{
    // 120 asks of four messages each: the cap drops the oldest messages
    // several times, cutting runs and headers at arbitrary points.
    for (int r = 1; r <= 120; ++r)
    {
        // The number in each text keeps neighbouring pills from merging, so 480 messages go in.
        store.add (ChatStore::User, "ask " + juce::String (r));
        store.add (ChatStore::ToolPill, "tool a" + juce::String (r));
        store.add (ChatStore::ActionPill, "act b" + juce::String (r), { "fam", "tool", "t" });
        store.add (ChatStore::Producer, "answer " + juce::String (r));
    }
    const auto& msgs = store.messages();
    ASSERT_LE (count(), ChatStore::kMaxMessages);
    std::map<int, int> headers;
    for (size_t i = 0; i < msgs.size(); ++i)
        if (msgs[i].kind == ChatStore::RunHeader)
        {
            ++headers[msgs[i].run];
            // the header stands before its own run's first message
            ASSERT_LT (i + 1, msgs.size());
            EXPECT_EQ (msgs[i + 1].run, msgs[i].run) << msgs[i].text;
            // The cap may have cut the ask off its run, so the quote is compared only where the
            // ask is still there. Including the closing quote keeps "ask 1" from matching "ask
            // 12".
            if (msgs[i + 1].kind == ChatStore::User)
                EXPECT_TRUE (msgs[i].text.contains ("\"" + msgs[i + 1].text + "\"")) << msgs[i].text;
        }
    for (const auto& [run, n] : headers)
        EXPECT_EQ (n, 1) << "run " << run;
    // Without its header a folded message could not be opened again.
    for (const auto& m : msgs)
        if (m.folded)
            EXPECT_EQ (headers.count (m.run), 1u) << "a folded message without its header: " << m.text;

    // Opening a header opens that run and no other.
    const int run = msgs[msgs.size() / 2].run, last = msgs.back().run;
    // The middle of the list lies among the old, folded runs, so this toggle opens one.
    store.toggleRun (run);
    for (const auto& m : store.messages())
        if (m.kind != ChatStore::RunHeader && m.run <= last - ChatStore::kRunsOpen)
            EXPECT_EQ (m.folded, m.run != run) << m.text;
    expectTotalConsistent();
}
