// What a paint of the roll costs grows with the notes in view, not with the
// notes of the song: counted through a counting graphics context.
#include "RollTestUtil.h"

#include <arrange/tests/CountingContext.h>

using namespace rolltest;

namespace
{
struct Counts
{
    int shapes = 0, paths = 0;
};

struct RollPaintCost : RollFixture
{
    // `visible` notes in the view (beats 0..30, pitches 50..65) on the open
    // track, another track and the take's ghosts; `hidden` more on each after
    // the view (beats 40 on), at the same pitches.
    Counts paintWith (int visible, int hidden, bool drums = false)
    {
        std::vector<veskdaw::SongNote> list;
        for (int i = 0; i < visible; ++i)
            list.push_back (note (30.0 * i / visible, 0.25 + (i % 3) * 0.5, 50 + i % 16, 0.4 + (i % 6) * 0.1, i % 5 == 0 ? 0.5 : 1.0));
        for (int i = 0; i < hidden; ++i)
            list.push_back (note (40.0 + 0.01 * i, 0.5, 50 + i % 16));
        song.lengthBars = 8;
        song.tracks[1].notes = list;
        diff.added.assign (list.begin(), list.begin() + visible / 4);
        diff.removed.clear();
        if (struckGhosts)
            diff.removed.assign (list.begin() + visible / 4, list.begin() + visible / 2);
        for (int i = 0; i < hidden; ++i)
        {
            diff.added.push_back (list[(size_t) (visible + i)]);
            if (struckGhosts)
                diff.removed.push_back (list[(size_t) (visible + i)]);
        }
        open (list);
        roll.ghostDiff = &diff;
        roll.selection = { 1, 2, 3 };
        roll.playheadBeat = 6.0;
        if (drums)
        {
            roll.setCardMode (true, true);
            roll.viewStart = 0.0;
        }
        roll.viewStart = 0.0;
        roll.zoomPpb = 20.0;
        juce::Image img (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
        painttest::CountingContext context (img);
        {
            juce::Graphics g (context);
            roll.paint (g);
        }
        EXPECT_DOUBLE_EQ (roll.viewStart, 0.0);
        return { context.shapes(), context.paths };
    }
    TrackDiff diff;
    bool struckGhosts = true; // removed notes, struck through with a diagonal line each
};
} // namespace

TEST_F (RollPaintCost, FillsFollowTheNotesInViewNotTheSong)
{
    for (const bool drums : { false, true })
    {
        SCOPED_TRACE (drums ? "drum grid" : "roll");
        const auto few = paintWith (100, 0, drums);
        const auto many = paintWith (100, 100000, drums);
        const auto twice = paintWith (200, 0, drums);
        EXPECT_NEAR (many.shapes, few.shapes, 4);
        // the count does see the notes: twice the notes in view, clearly more fills
        EXPECT_GT (twice.shapes, few.shapes + 100);
    }
}

TEST_F (RollPaintCost, NotesAndGhostsAreFilledWithoutPaths)
{
    struckGhosts = false;
    const auto few = paintWith (100, 0);
    const auto more = paintWith (400, 0);
    // the chips and overlays may fill a few paths; the notes, their velocity
    // stalks and the added ghosts add none
    EXPECT_EQ (more.paths, few.paths);
}
