// Voice mode's group on a song session: the microphone's lines go into the
// narration whole and onto the status line without their tag, a final answer
// is narrated, and a change of the microphone's state asks the window about
// the loop lab (for the prompt's hint) and to repaint the prompt row.

#include "conversation/VoiceDock.h"

#include <session/tests/SessionFixture.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
struct VoiceRig : sessiontest::SessionRig, VoiceDock::Window
{
    PromptBox prompt;
    VoiceDock dock { session, prompt, *this };
    int labAsks = 0, repaints = 0;

    bool loopLabOn() override
    {
        ++labAsks;
        return false;
    }
    void promptChanged() override { ++repaints; }
};
} // namespace

TEST (VoiceDock, TheMicsLinesGoToTheSessionAndItsStateRepaintsThePrompt)
{
    VoiceRig rig;
    rig.statuses.clear();
    rig.lines.clear();
    rig.dock.micBtn.onStatus ("[voice] voice mode off");
    EXPECT_EQ (rig.lines, juce::StringArray ("[voice] voice mode off"));
    EXPECT_EQ (rig.statuses, juce::StringArray ("voice mode off"));

    rig.dock.micBtn.onFinal (0, "add a bass line");
    EXPECT_EQ (rig.lines.size(), 2);
    EXPECT_EQ (rig.prompt.getText(), "add a bass line");

    rig.dock.micBtn.onStateChange();
    EXPECT_EQ (rig.labAsks, 1);
    EXPECT_EQ (rig.repaints, 1);
}
