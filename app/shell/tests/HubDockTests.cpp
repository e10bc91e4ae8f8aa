// The producer dock end to end with the real stand-in producer: each verb
// control becomes the request the producer receives, and the producer's
// answer comes back as a take (or, for the Doctor, as a report).

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
bool chatHas (MainComponent& hub, int kind, const juce::String& text)
{
    for (const auto& m : hub.getChat().messages())
        if ((int) m.kind == kind && m.text.contains (text))
            return true;
    return false;
}
} // namespace

TEST (HubDock, EachVerbControlBringsATakeFromTheProducer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInPayload env;
    HubEnvironment::set ("VESKDAW_MOCK", "1");
    {
        MainComponent hub;
        hub.getSidecar().restart();
        const auto request = env.ipc.getChildFile ("request.json");
        const auto songText = hub.getStore().songFile.loadFileAsString();

        // The producer takes each request before the next may go out.
        auto settled = [&] { return pumpUntil ([&] { return ! request.exists() && ! hub.isTakePending(); }, 30000); };
        struct Control
        {
            const char* what;
            std::function<void()> press;
            const char* userLine;
        };
        const Control controls[] = {
            { "Feel", [&] { hub.getRoad().askDock.verbChips[3]->onClick(); }, "Feel" },
            { "Warm+", [&] { hub.getRoad().askDock.colourChips[0]->onClick(); }, "Warm+" },
            { "FINISH", [&] { hub.getRoad().askDock.button ("FINISH").onClick(); }, "Finish" },
            { "HUM", [&] { hub.getRoad().askDock.button ("HUM").onClick(); }, "HUM a wordless topline" },
            { "MAKE A TRACK", [&] { hub.getChat().onDoor (1); }, "MAKE A TRACK" },
        };
        for (const auto& c : controls)
        {
            ASSERT_TRUE (settled()) << c.what;
            c.press();
            EXPECT_TRUE (chatHas (hub, veskdaw::ChatPanel::User, c.userLine)) << c.what;
            EXPECT_TRUE (hub.getChat().isEngaged()) << c.what;
            ASSERT_TRUE (pumpUntil ([&] { return hub.isTakePending(); }, 60000)) << c.what << ": no take arrived";
            hub.decideProposal (false);
            EXPECT_EQ (hub.getStore().songFile.loadFileAsString(), songText) << c.what << ": PASS keeps the song";
        }

        // The Doctor changes nothing: a report, and no take.
        ASSERT_TRUE (settled());
        const auto before = hub.getChat().messages().size();
        hub.getRoad().askDock.verbChips[0]->onClick();
        EXPECT_TRUE (chatHas (hub, veskdaw::ChatPanel::User, "Doctor"));
        // the report comes back as a line after the user's
        ASSERT_TRUE (pumpUntil ([&] { return ! request.exists() && hub.getChat().messages().size() > before + 1; }, 30000));
        pumpUntil ([] { return false; }, 1000);
        EXPECT_FALSE (hub.isTakePending());

        // MAKE with a track that has no audio: the error card, no request.
        ASSERT_TRUE (settled());
        hub.getRoad().askDock.button ("MAKE").onClick();
        EXPECT_TRUE (chatHas (hub, veskdaw::ChatPanel::Error, "MAKE turns AUDIO into MIDI"));
        EXPECT_FALSE (request.exists());
    }
    ::unsetenv ("VESKDAW_MOCK");
}
