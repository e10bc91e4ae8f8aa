// What a paint of a lane's body costs grows with the notes in view, not with
// the notes of the track: counted through a counting graphics context.
#include "CountingContext.h"
#include "arrange/TrackLane.h"

#include <gtest/gtest.h>

namespace
{
struct LanePaintCost : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::SongTrack track;
    TrackDiff diff;
    TrackLane lane;

    void SetUp() override { TrackLane::setInstantForTesting (1); }
    void TearDown() override { TrackLane::setInstantForTesting (-1); }

    // `visible` notes in the view (beats 0..7.5 at 100 px per beat) on the
    // track and in the take's ghosts, `hidden` more on each after it.
    int paintWith (const juce::String& name, int visible, int hidden)
    {
        track = {};
        track.name = name;
        track.source.id = "epiano";
        diff = {};
        for (int i = 0; i < visible; ++i)
        {
            veskdaw::SongNote n;
            n.start = 7.5 * i / visible;
            n.len = 0.2;
            n.pitch = 48 + i % 24;
            track.notes.push_back (n);
            (i % 2 == 0 ? diff.added : diff.removed).push_back (n);
        }
        for (int i = 0; i < hidden; ++i)
        {
            veskdaw::SongNote n;
            n.start = 20.0 + 0.01 * i;
            n.pitch = 48 + i % 24;
            track.notes.push_back (n);
            diff.added.push_back (n);
            diff.removed.push_back (n);
        }
        lane.setSize (1018, 80);
        lane.trackIndex = 0;
        lane.set (&track, 2000.0);
        lane.setDiff (&diff);
        lane.selectedNotes = { 0, 3 };
        lane.setView (0.0, 100.0);
        const auto geo = lane.geometry();
        juce::Image img (juce::Image::ARGB, geo.bodyWidth(), geo.bodyHeight(), true);
        painttest::CountingContext context (img);
        {
            juce::Graphics g (context);
            lane.renderBody (g, geo.bodyWidth(), geo.bodyHeight());
        }
        return context.shapes();
    }
};
} // namespace

TEST_F (LanePaintCost, FillsFollowTheNotesInViewNotTheTrack)
{
    // a keys lane draws bars, a drum lane (by its name) a step grid
    for (const juce::String name : { "Keys", "Kick" })
    {
        SCOPED_TRACE (name.toStdString());
        const int few = paintWith (name, 12, 0);
        const int many = paintWith (name, 12, 100000);
        const int twice = paintWith (name, 24, 0);
        EXPECT_NEAR (many, few, 4);
        EXPECT_GT (twice, few + 10); // the count does see the notes in view
    }
}
