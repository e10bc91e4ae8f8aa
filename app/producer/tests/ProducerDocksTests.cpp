// The producer's panel groups as the window drives them: the pickers' fable
// switch and genre memory, and the rails following the producer's events.

#include "producer/PickerDock.h"
#include "producer/ProducerRails.h"
#include "producer/tests/RailsFake.h"

#include <gtest/gtest.h>

#include <map>

using namespace veskdaw;

namespace
{
// Opens a PickerDock on temporary files and acts as its window: statuses and saved genres are kept
// for the checks, and loadGenre answers with whatever a test has put in `stored`.
struct PickerRig : PickerDock::Window
{
    juce::TemporaryFile appData, payload, account;
    juce::Component parent;
    PickerDock dock { *this };
    juce::StringArray statuses, saved;
    std::pair<juce::String, juce::String> stored;

    void status (const juce::String& t) override { statuses.add (t); }
    void activity (const juce::String&) override {}
    void error (const juce::String&) override {}
    void relaunchProducer() override {}
    void saveGenre (const juce::String& genre, const juce::String& source) override { saved.add (genre + "|" + source); }
    std::pair<juce::String, juce::String> loadGenre() override { return stored; }

    PickerRig()
    {
        // A TemporaryFile only picks a path, so the data folder has to be made here. Opening waits
        // for the constructor body because `statuses`, `saved` and `stored` are declared after
        // `dock`, and must exist before the dock calls back into its window.
        appData.getFile().createDirectory();
        dock.open (parent, appData.getFile(), appData.getFile().getChildFile ("no_catalogue.json"), payload.getFile(),
                   account.getFile());
    }
};
} // namespace

// takeFable returns the text left to send, or an empty optional when the typed line was only the
// switch. Alone, the command toggles the model; with words after it, it selects the model and
// keeps it selected even if it was on already.
TEST (PickerDock, FableSwitchesTheModelAndLeavesTheAsk)
{
    const juce::String fable = "claude-fable-5";
    struct Case
    {
        const char* current;
        const char* typed;
        bool asks;
        const char* rest;
        const char* modelAfter;
    };
    const Case cases[] = {
        { "", "/fable", false, "", "claude-fable-5" },            // alone: a switch, no ask
        { "claude-fable-5", "/fable", false, "", "" },            // alone again: back to AUTO
        { "", "/fable add drums", true, "add drums", "claude-fable-5" },
        { "claude-fable-5", "/fable add drums", true, "add drums", "claude-fable-5" },
        { "", "add a fable", true, "add a fable", "" },           // not the command
    };
    for (const auto& c : cases)
    {
        // A new rig for each row keeps one row's model choice from leaking into the next.
        PickerRig rig;
        rig.dock.setModelChoice (c.current, false);
        const auto ask = rig.dock.takeFable (c.typed);
        EXPECT_EQ (ask.has_value(), c.asks) << c.typed;
        if (ask)
            EXPECT_EQ (*ask, c.rest) << c.typed;
        EXPECT_EQ (rig.dock.modelChoice->currentId(), c.modelAfter) << c.current << " " << c.typed;
        // The box shows the model the ask rides.
        EXPECT_EQ (rig.dock.modelBox.getSelectedId(), rig.dock.modelChoice->itemId()) << c.typed;
    }
}

TEST (PickerDock, TheGenreFollowsTheProducerAndTheSongsMemory)
{
    PickerRig rig;
    std::map<juce::String, EventHandler> handlers;
    // Keeping the handlers by event kind lets the test fire an event by calling its handler
    // directly, with no producer running.
    rig.dock.follow ([&] (const juce::String& kind, EventHandler h) { handlers[kind] = std::move (h); });
    ASSERT_EQ (handlers.count ("genre"), 1u);

    ProducerEvent ev;
    ev.kind = "genre";
    // The handler reads the genre from the parsed value. "TECHNO" comes out as "techno", the
    // list's own spelling, in the picker, the box and the saved line.
    ev.value = juce::JSON::parse (R"({"kind": "genre", "genre": "TECHNO"})");
    handlers["genre"](ev);
    EXPECT_EQ (rig.dock.genrePick->currentGenre(), "techno");
    EXPECT_EQ (rig.dock.genreBox.getText(), "techno");
    EXPECT_EQ (rig.saved, juce::StringArray ("techno|agent"));
    handlers["genre"](ev); // the same pick again changes nothing
    EXPECT_EQ (rig.saved.size(), 1);

    // Another song's memory: a genre outside the list shows as free text.
    rig.stored = { "sea shanty", "user" };
    rig.dock.restoreGenre();
    EXPECT_EQ (rig.dock.genreBox.getText(), "sea shanty");
    EXPECT_EQ (rig.dock.genrePick->source(), "user");
    EXPECT_EQ (rig.saved.size(), 1); // restoring does not write back
}

TEST (ProducerRails, ARunsEndSettlesTheLiveCardsOnlyWithoutATakeToDecide)
{
    juce::TemporaryFile receipts, candidates;
    veskdaw::testing::RailsWindowFake window;
    SongTrack bass;
    bass.name = "bass";
    window.live.tracks.push_back (bass);
    // A reference to the fake's own flag, which the rails read through takePending(), so flipping
    // it here changes what the next "done" event does.
    auto& pending = window.pending;
    pending = true;
    juce::Component parent;
    ProducerRails rails { window };
    std::map<juce::String, EventHandler> handlers;
    rails.follow ([&] (const juce::String& kind, EventHandler fn) { handlers[kind] = std::move (fn); });
    rails.open (parent, receipts.getFile(), candidates.getFile());

    // Receipts are JSON objects, one to a line, so each text ends with a newline. These two differ
    // in their song and summary; "demo" is what the fake's songName() returns.
    receipts.getFile().appendText (R"({"ts": 1, "song": "demo", "tool": "set_track_fx", "fields": ["track:bass:fx"], )"
                                   R"("track_wild": [], "summary": "chain"})" "\n");
    receipts.getFile().appendText (R"({"ts": 1, "song": "other", "tool": "set_track_fx", "fields": ["track:bass:fx"], )"
                                   R"("track_wild": [], "summary": "not ours"})" "\n");
    // Polling reads both lines but makes one card, because the receipt for "other" belongs to a
    // different song.
    rails.pollReceipts();
    ASSERT_EQ (rails.left.getCards().size(), 1u);
    EXPECT_EQ (rails.cardCounts().live, 1);

    ProducerEvent done;
    done.kind = "done";
    handlers["done"](done);
    EXPECT_EQ (rails.left.getCards()[0]->state, ActionCard::kLive); // the take's verdict settles it

    // With no take left to decide, the same event settles the card and the live count drops from 1
    // to 0.
    pending = false;
    handlers["done"](done);
    EXPECT_EQ (rails.left.getCards()[0]->state, ActionCard::kSettled);
    EXPECT_EQ (rails.cardCounts().live, 0);

    // An analysis event adds its card to the right rail, while receipts fill the left one.
    ProducerEvent ears;
    ears.kind = "analysis";
    ears.value = juce::JSON::parse (R"({"kind": "analysis", "which": "proposal", "peak": -1.5, "clipped": 2, "lufs": -11.9})");
    handlers["analysis"](ears);
    ASSERT_EQ (rails.right.getCards().size(), 1u);
    EXPECT_EQ (rails.right.getCards()[0]->earsClipped, 2);
}
