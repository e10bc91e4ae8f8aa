// The hub's producer rails and pickers: receipts and analysis events become
// rail cards, candidates.json becomes one chip row in the chat, and the model
// and genre picks ride the ask.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
// Adds one JSON line to a file that the hub polls. The ASSERT inside returns only from this
// helper, so when the file cannot be opened the calling test records a failure but still runs on.
void appendLine (const juce::File& f, const juce::String& line)
{
    // The stream opens an existing file with its position at the end, so earlier lines stay and
    // repeated calls build up a log.
    juce::FileOutputStream os (f);
    ASSERT_TRUE (os.openedOk());
    // The two false flags mean UTF-8 without a byte order mark, and the last argument keeps a bare
    // line feed on every platform.
    os.writeText (line + "\n", false, false, "\n");
}

// Counts only the chat's live component rows, so plain text messages cannot disturb a before and
// after comparison.
int liveMessages (MainComponent& hub)
{
    int n = 0;
    for (const auto& m : hub.getChat().messages())
        n += m.kind == veskdaw::ChatPanel::LiveComponent ? 1 : 0;
    return n;
}

// Gives the string back as a JSON literal, with its quotes and escapes, so a song or track name
// holding a quote or backslash cannot break the JSON the tests put together by hand.
juce::String quoted (const juce::String& s)
{
    return juce::JSON::toString (s);
}
} // namespace

TEST (HubRails, ProducerReceiptsAndAnalysesBecomeCards)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        // A receipt written before the window opened never shows.
        appendLine (env.ipc.getChildFile ("receipts.jsonl"), R"({"song": "x", "tool": "old", "fields": ["master"]})");
        MainComponent hub;
        const auto song = hub.getStore().songName;
        ASSERT_TRUE (song.isNotEmpty());
        ASSERT_FALSE (hub.getStore().song.tracks.empty());
        const auto first = hub.getStore().song.tracks[0].name;
        const auto receipts = env.ipc.getChildFile ("receipts.jsonl");
        // Already a complete JSON string, so it goes between the brackets of a fields array
        // without further quotes. Three receipts below share it, which puts them all on the same
        // target.
        const auto fx = quoted ("track:" + first + ":fx");
        appendLine (receipts, "{\"ts\": 1, \"song\": " + quoted (song) + ", \"tool\": \"set_track_fx\", \"fields\": [" + fx
                                  + "], \"track_wild\": [], \"summary\": \"chain probe\"}");
        appendLine (receipts, "{\"ts\": 1, \"song\": " + quoted (song)
                                  + ", \"tool\": \"update_song_meta\", \"fields\": [\"meta:master\"], \"summary\": \"master probe\"}");
        appendLine (receipts, "{\"ts\": 1, \"song\": " + quoted (song) + ", \"tool\": \"hand_probe\", \"fields\": [" + fx
                                  + "], \"origin\": \"hand\", \"summary\": \"must be skipped\"}");
        // One poll takes in all three new lines. Calling it directly means the cards can be
        // checked at once, without running the message loop.
        hub.pollReceipts();
        auto& left = hub.getRoad().rails.left;
        auto& right = hub.getRoad().rails.right;
        ASSERT_EQ (left.getCards().size(), 1u);
        EXPECT_EQ (left.getCards()[0]->kind, veskdaw::ActionCard::Kind::Devices);
        EXPECT_EQ (left.getCards()[0]->target, first);
        // The receipt carries no list of effects, so the card's list is measured against the chain
        // in the song.
        EXPECT_EQ (left.getCards()[0]->fx.size(), hub.getStore().song.tracks[0].fx.size());
        ASSERT_EQ (right.getCards().size(), 1u);
        EXPECT_EQ (right.getCards()[0]->target, "master");

        // The same receipt again folds into the card.
        appendLine (receipts, "{\"ts\": 2, \"song\": " + quoted (song) + ", \"tool\": \"set_track_fx\", \"fields\": [" + fx
                                  + "], \"summary\": \"again\"}");
        hub.pollReceipts();
        ASSERT_EQ (left.getCards().size(), 1u);
        // The first receipt gives 1 and the repeat makes 2. Had the hand-made receipt on the same
        // field been folded in as well, this would read 3.
        EXPECT_EQ (left.getCards()[0]->count, 2);
        // A folded card shows the newest summary in place of "chain probe".
        EXPECT_EQ (left.getCards()[0]->summary, "again");

        appendLine (env.ipc.getChildFile ("events.jsonl"), "{\"kind\": \"analysis\", \"which\": \"proposal\", \"peak\": -1.5, "
                                                           "\"clipped\": 2, \"lufs\": -11.9, \"song\": " + quoted (song) + ", \"t\": 5}");
        hub.pollEvents();
        // The analysis gets a card of its own behind the master card, hence index 1 below, and
        // does not fold into it.
        ASSERT_EQ (right.getCards().size(), 2u);
        EXPECT_EQ (right.getCards()[1]->kind, veskdaw::ActionCard::Kind::Ears);
        EXPECT_EQ (right.getCards()[1]->earsClipped, 2);

        // A run that ends with no take to decide settles the live cards.
        appendLine (env.ipc.getChildFile ("events.jsonl"), "{\"kind\": \"done\", \"song\": " + quoted (song) + ", \"t\": 6}");
        hub.pollEvents();
        EXPECT_EQ (left.getCards()[0]->state, veskdaw::ActionCard::kSettled);
        // The left rail's only card is now settled, and a settled card offers no jack for a cord.
        EXPECT_TRUE (left.railJacks (5).empty());
    }
}

TEST (HubRails, CandidatesMakeOneChipRowPerNewFile)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        MainComponent hub;
        const auto file = env.ipc.getChildFile ("candidates.json");
        // The checks compare with this count, so live rows already in the chat do not matter.
        const int before = liveMessages (hub);
        file.replaceWithText ("{\"song\": \"somebody else\", \"query\": \"pad\", \"options\": [{\"track\": \"pad a\"}]}");
        hub.pollCandidates();
        EXPECT_EQ (liveMessages (hub), before);
        EXPECT_TRUE (file.existsAsFile()); // another song's question stays for its window

        // This overwrites the other song's question, which was still on disk. The second option
        // has no score, and the row must appear all the same.
        file.replaceWithText ("{\"song\": " + quoted (hub.getStore().songName)
                              + ", \"query\": \"pad\", \"options\": [{\"track\": \"pad a\", \"score\": 0.875}, {\"track\": \"pad b\"}]}");
        hub.pollCandidates();
        hub.pollCandidates();
        // Two polls, one row: the same question must not be shown again.
        EXPECT_EQ (liveMessages (hub), before + 1);
        EXPECT_FALSE (file.existsAsFile());
    }
}

TEST (HubRails, ModelAndGenrePicksRideTheAsk)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        MainComponent hub;
        const auto request = env.ipc.getChildFile ("request.json");
        // The pick is given in capitals and held as the lower case id. The request below also
        // names its source as "agent".
        hub.getRoad().pickers.applyAgentGenre ("TECHNO");
        EXPECT_EQ (hub.getRoad().pickers.genrePick->currentGenre(), "techno");

        // The leading "/fable" picks the model and is cut from the prompt, so only "add drums"
        // arrives as the request's text.
        hub.setPromptText ("/fable add drums");
        hub.sendPrompt();
        EXPECT_EQ (hub.getRoad().pickers.modelChoice->currentId(), "claude-fable-5");
        const auto text = request.loadFileAsString();
        // This is a plain text match, so the order of the keys and the spaces between them count.
        // A writer that reorders them fails here even if the JSON means the same.
        EXPECT_TRUE (text.contains ("\"model\": \"claude-fable-5\", \"effort\": \"max\", \"genre_pref\": \"techno\", "
                                    "\"genre_src\": \"agent\", \"text\": \"add drums\""))
            << text;
        EXPECT_EQ (hub.getStatusText(), "agent working (Fable 5 MAX)...");
        const auto choice = env.home.getChildFile (".config/veskdaw/model_choice");
        EXPECT_EQ (choice.loadFileAsString(), "claude-fable-5");

        // While the run works Send is Stop: even "/fable" changes nothing.
        hub.setPromptText ("/fable");
        hub.sendPrompt(); // busy: this is the Stop
        EXPECT_EQ (hub.getRoad().pickers.modelChoice->currentId(), "claude-fable-5");
    }
}

TEST (HubRails, TheAccountLoginShowsItsCommand)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        MainComponent hub;
        hub.getRoad().pickers.loginDawAccount();
        // The whole command on the clipboard and as a chat line (which wraps
        // and can be copied); the status line says where it is.
        const auto command = juce::SystemClipboard::getTextFromClipboard();
        EXPECT_TRUE (command.startsWith ("bash '")) << command;
        EXPECT_TRUE (hub.getStatusText().startsWith ("DAW login: the command is on the clipboard")) << hub.getStatusText();
        // The whole chat is searched, so the command's place among the messages is free.
        bool inChat = false;
        for (const auto& m : hub.getChat().messages())
            inChat = inChat || m.text.contains (command);
        EXPECT_TRUE (inChat);
        // The folder must be there once the call returns, as the test never runs the command
        // itself.
        EXPECT_TRUE (env.home.getChildFile (".config/veskdaw/claude_home").isDirectory());
    }
}

TEST (HubRails, TheAgentStageShowsTheRailsWithTheirCords)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    {
        MainComponent hub;
        hub.setSize (1680, 1020);
        const auto song = hub.getStore().songName;
        const auto first = hub.getStore().song.tracks[0].name;
        // One receipt with two fields feeds both rails: the track's gain makes a card on the left,
        // the master gain one on the right.
        appendLine (env.ipc.getChildFile ("receipts.jsonl"),
                    "{\"song\": " + quoted (song) + ", \"tool\": \"set_gain\", \"fields\": [" + quoted ("track:" + first + ":gainDb")
                        + ", \"masterGainDb\"], \"summary\": \"levels\"}");
        hub.pollReceipts();
        // The receipt is taken in while the rails are hidden, and its cards must still be there
        // when the agent stage opens.
        EXPECT_FALSE (hub.getRoad().rails.left.isVisible());
        EXPECT_FALSE (hub.getPatchField().isVisible());

        hub.setAgentMode (true);
        ASSERT_TRUE (hub.getRoad().rails.left.isVisible());
        ASSERT_TRUE (hub.getRoad().rails.right.isVisible());
        ASSERT_TRUE (hub.getPatchField().isVisible());
        EXPECT_LT (hub.getRoad().rails.left.getRight(), hub.getChat().getX());
        EXPECT_GT (hub.getRoad().rails.right.getX(), hub.getChat().getRight());
        hub.tick();
        const auto& cords = hub.getPatchField().getCords();
        ASSERT_EQ (cords.size(), 2u);
        // The key begins with the rail's side and the card's target, and the left rail's cord
        // comes first.
        EXPECT_EQ (cords[0].key, "L:" + first + ":2:0");
        EXPECT_EQ (cords[1].key, "R:master:5:0");
        const auto field = hub.getPatchField().getLocalBounds().toFloat();
        for (const auto& c : cords)
        {
            // A rectangle's right and bottom edges do not count as inside, so an end lying exactly
            // on the field's width or height would fail.
            EXPECT_TRUE (field.contains (c.from)) << c.key;
            EXPECT_TRUE (field.contains (c.to)) << c.key;
        }
        // The left cord leaves its card's left edge, 12 px above its bottom.
        const auto* card = hub.getRoad().rails.left.getCards()[0].get();
        // The point is taken in the card's own coordinates and converted to the field's. On a card
        // 60 px high it would be (4, 48).
        const auto jack = hub.getPatchField().getLocalPoint (card, juce::Point<int> (4, card->getHeight() - 12)).toFloat();
        EXPECT_EQ (cords[0].from, jack);

        hub.setAgentMode (false);
        EXPECT_FALSE (hub.getRoad().rails.left.isVisible());
        EXPECT_FALSE (hub.getPatchField().isVisible());
    }
}
