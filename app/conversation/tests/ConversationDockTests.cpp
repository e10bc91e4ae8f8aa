// The conversation column's group as the window drives it: the producer's
// events in the chat, the blind round, and the conversation held while a
// take waits for its verdict.

#include "conversation/ConversationDock.h"

#include <gtest/gtest.h>

#include <map>

using namespace veskdaw;

namespace
{
struct DockRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    ChatPanel chat;
    PromptBox prompt;
    ConversationDock dock { chat, prompt };
    juce::Component parent;
    std::map<juce::String, EventHandler> handlers;
    juce::StringArray statuses, activity, picked;
    bool pending = false;

    DockRig()
    {
        auto& h = dock.host;
        h.status = [this] (const juce::String& t) { statuses.add (t); };
        h.activity = [this] (const juce::String& line) { activity.add (line); };
        h.songName = [] { return juce::String ("demo"); };
        h.takePending = [this] { return pending; };
        h.pickVariant = [this] (const juce::String& label) { picked.add (label); };
        h.takeRender = [] { return juce::File(); };
        dock.open (parent);
        dock.follow ([this] (const juce::String& kind, EventHandler fn) { handlers[kind] = std::move (fn); });
    }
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
    EXPECT_EQ (rig.picked, juce::StringArray ("B"));
    EXPECT_EQ (rig.statuses.strings.getLast(), "picked take B - crowning it as THE proposal");

    // A take's audio outside the payload is never played.
    rig.dock.playBlindTake ("../../etc/passwd");
    EXPECT_EQ (rig.statuses.strings.getLast(), "that take's audio is gone (round already decided?)");
}

TEST (ConversationDock, TheProducersEventsLandInTheChat)
{
    DockRig rig;
    rig.fire (R"({"kind": "action", "family": "mix", "tool": "set_gain", "track": "bass", "summary": "bass down 2 dB"})");
    ASSERT_EQ (rig.count (ChatPanel::ActionPill), 1);
    EXPECT_EQ (rig.chat.messages().back().text, "bass down 2 dB");
    EXPECT_EQ (rig.chat.messages().back().items, (juce::StringArray { "mix", "set_gain", "bass" }));

    rig.fire (R"({"kind": "analysis", "which": "proposal", "peak": -1.5, "clipped": 2, "lufs": -11.9})");
    EXPECT_EQ (rig.activity.size(), 1);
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
    rig.pending = true;
    rig.dock.switchConv ("idea");
    EXPECT_EQ (rig.dock.currentConv(), "main");
    EXPECT_EQ (rig.activity, juce::StringArray ("[ui] resolve the pending take first (KEEP/PASS)"));
    EXPECT_TRUE (rig.statuses.isEmpty());
}
