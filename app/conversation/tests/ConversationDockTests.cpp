// The conversation column's group as the window drives it: the producer's
// events in the chat, the blind round, and the conversation held while a
// take waits for its verdict.

#include "conversation/ConversationDock.h"

#include <producer/tests/RequestFake.h>
#include <session/tests/SessionFixture.h>

#include <gtest/gtest.h>

#include <map>

using namespace veskdaw;

namespace
{
// The dock on a song session (the song "demo", its take review) and a
// producer session on a scratch exchange folder; the window's side recorded.
struct DockRig : sessiontest::SessionRig, ConversationDock::Window, ProducerSession::Window
{
    ChatPanel chat;
    PromptBox prompt;
    veskdaw::testing::RecordedRequestHost requestSide;
    ProducerSession producer { session, {} };
    ConversationDock dock { session, producer, chat, prompt, *this };
    juce::Component parent;
    juce::File ipc;
    std::map<juce::String, EventHandler> handlers;
    juce::StringArray played;

    juce::Colour trackColour (int) override { return juce::Colours::grey; }
    juce::StringArray automaticChips() override { return {}; }
    bool openFile (const juce::File&) override { return false; }
    bool playPreview (const juce::File& f) override
    {
        played.add (f.getFileName());
        return true;
    }
    void relayout() override {}
    // What the producer session's work shows: nothing here.
    void busyChanged (bool) override {}
    void askTaken (const juce::String&) override {}
    void userLine (const juce::String&) override {}
    void errorCard (const juce::String&) override {}
    void working() override {}
    void addContext (AskContext&) override {}

    DockRig()
    {
        ipc = tmp.dir.getChildFile ("agent/ipc");
        ipc.createDirectory();
        requestSide.song = session.store.songName;
        producer.open (ipc, songs, requestSide, *this, false);
        dock.open (parent);
        dock.follow ([this] (const juce::String& kind, EventHandler fn) { handlers[kind] = std::move (fn); });
        statuses.clear();
        lines.clear();
    }
    // The last request the producer was handed.
    juce::var request() const { return juce::JSON::parse (ipc.getChildFile ("request.json")); }
    void fire (const juce::String& json)
    {
        ProducerEvent ev;
        ev.value = juce::JSON::parse (json);
        ev.kind = ev.value.getProperty ("kind", {}).toString();
        ASSERT_EQ (handlers.count (ev.kind), 1u) << ev.kind;
        handlers[ev.kind](ev);
    }
    int count (int kind) const
    {
        int n = 0;
        for (const auto& m : chat.messages())
            n += (int) m.kind == kind ? 1 : 0;
        return n;
    }
};
} // namespace

TEST (ConversationDock, ABlindRoundNeedsTwoTakesAndItsPickGoesOut)
{
    DockRig rig;
    rig.fire (R"({"kind": "variants", "takes": [{"label": "A", "wav": "a.wav"}]})");
    EXPECT_EQ (rig.count (ChatPanel::BlindRound), 0);

    rig.fire (R"({"kind": "variants", "takes": [{"label": "A", "wav": "a.wav", "lufs": -9.5}, {"label": "B"}]})");
    ASSERT_EQ (rig.count (ChatPanel::BlindRound), 1);
    const auto& round = rig.chat.messages().back();
    // Four fields a take; what a take lacks is empty, a missing label "?".
    EXPECT_EQ (round.items, (juce::StringArray { "A", "a.wav", "-9.5", "", "B", "", "", "" }));
    EXPECT_EQ (rig.statuses.strings.getLast(), "blind round: listen, then PICK a take");

    rig.chat.onBlindPick ("B");
    EXPECT_EQ (rig.request().getProperty ("type", {}).toString(), "pick_variant");
    EXPECT_EQ (rig.request().getProperty ("label", {}).toString(), "B");
    EXPECT_EQ (rig.statuses.strings.getLast(), "picked take B - crowning it as THE proposal");

    // A take's audio outside the payload is never played; one inside plays
    // through the window's preview.
    rig.dock.playBlindTake ("../../etc/passwd");
    EXPECT_EQ (rig.statuses.strings.getLast(), "that take's audio is gone (round already decided?)");
    ASSERT_TRUE (rig.tmp.dir.getChildFile ("agent/variants/a.wav").create());
    rig.dock.playBlindTake ("agent/variants/a.wav");
    EXPECT_EQ (rig.played, juce::StringArray ("a.wav"));
    EXPECT_EQ (rig.statuses.strings.getLast(), "playing a.wav - pick by label");
}

TEST (ConversationDock, TheProducersEventsLandInTheChat)
{
    DockRig rig;
    rig.fire (R"({"kind": "action", "family": "mix", "tool": "set_gain", "track": "bass", "summary": "bass down 2 dB"})");
    ASSERT_EQ (rig.count (ChatPanel::ActionPill), 1);
    EXPECT_EQ (rig.chat.messages().back().text, "bass down 2 dB");
    EXPECT_EQ (rig.chat.messages().back().items, (juce::StringArray { "mix", "set_gain", "bass" }));

    rig.fire (R"({"kind": "analysis", "which": "proposal", "peak": -1.5, "clipped": 2, "lufs": -11.9})");
    EXPECT_EQ (rig.lines.size(), 1);
    ASSERT_EQ (rig.count (ChatPanel::Ears), 1);
    EXPECT_EQ (rig.chat.messages().back().items[0], "proposal");

    // A short run leaves no receipt; a longer one does.
    const int before = rig.count (ChatPanel::Info);
    rig.fire (R"({"kind": "done", "stats": {"duration_s": 0.2, "actions": 1}})");
    EXPECT_EQ (rig.count (ChatPanel::Info), before);
    rig.fire (R"({"kind": "done", "stats": {"duration_s": 75, "actions": 3}})");
    ASSERT_EQ (rig.count (ChatPanel::Info), before + 1);
    EXPECT_EQ (rig.chat.messages().back().text, "run receipt: 1m 15s - 3 actions");
}

TEST (ConversationDock, TheConversationStaysWhileATakeWaits)
{
    DockRig rig;
    rig.propose();
    rig.lines.clear();
    rig.statuses.clear();
    rig.dock.switchConv ("idea");
    EXPECT_EQ (rig.dock.currentConv(), "main");
    EXPECT_EQ (rig.lines, juce::StringArray ("[ui] resolve the pending take first (KEEP/PASS)"));
    EXPECT_TRUE (rig.statuses.isEmpty());
}
