// The window puts other groups' widgets in the slots the band over the lanes
// and the prompt row leave: the top bar's row density buttons, the engine
// room's stats label and navigator, the road's prompt box and Send, voice
// mode's microphone and the conversation's "+", at a roomy window and at the
// smallest one.

#include "HubFixture.h"

#include "shell/LaneHeadLayout.h"
#include "shell/MainComponent.h"
#include "shell/PromptRowLayout.h"

#include <gtest/gtest.h>

TEST (HubSlots, TheBandOverTheLanesAndThePromptRowHoldTheirWidgets)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    for (const auto& [w, h] : { std::pair { 1680, 1020 }, std::pair { veskdaw::ShellLayout::minWidth, veskdaw::ShellLayout::minHeight } })
    {
        hub.setSize (w, h);
        hub.resized();
        const auto& layout = hub.getLayout();
        const juce::String where = juce::String (w) + "x" + juce::String (h);
        ASSERT_TRUE (layout.lanesShown && layout.chatControlsVisible) << where;

        const auto head = veskdaw::LaneHeadLayout::place (layout.laneHead);
        auto& bar = hub.getTopBar();
        EXPECT_EQ (bar.rowsLessBtn.getBounds(), head.less) << where;
        EXPECT_EQ (bar.rowsFitBtn.getBounds(), head.fit) << where;
        EXPECT_EQ (bar.rowsMoreBtn.getBounds(), head.more) << where;
        EXPECT_TRUE (bar.rowsLessBtn.isVisible() && bar.rowsMoreBtn.isVisible()) << where;
        EXPECT_EQ (hub.getEngineRoom().navStats.getBounds(), head.stats) << where;
        EXPECT_EQ (hub.getEngineRoom().nav.getBounds(), head.navigator) << where;

        const auto row = veskdaw::PromptRowLayout::place (layout.promptStrip);
        EXPECT_FALSE (row.prompt.isEmpty() || row.send.isEmpty() || row.mic.isEmpty() || row.attach.isEmpty()) << where;
        EXPECT_EQ (hub.getRoad().promptBox.getBounds(), row.prompt) << where;
        EXPECT_EQ (hub.getRoad().sendBtn.getBounds(), row.send) << where;
        EXPECT_EQ (hub.getVoiceDock().micBtn.getBounds(), row.mic) << where;
        EXPECT_EQ (hub.getConversations().attachBtn.getBounds(), row.attach) << where;
    }
}
