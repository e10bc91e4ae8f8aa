/*
 * Checks the arithmetic that places things in a lane and finds them again under the pointer,
 * without creating any component. A LaneGeometry value and a track pointer go into free functions;
 * the hit tests answer with an index, or -1 for a miss. Most expected pixels follow from one
 * set-up, 100 px per beat with content from x 214, so changing wideLane() shifts the numbers in
 * several tests. The last two tests cover the lane header, first with exact rectangles and then
 * with a sweep over many heights.
 */
#include "arrange/LaneGeometry.h"
#include "commands/look/Theme.h"

#include <gtest/gtest.h>

namespace
{
// The order is start, length, pitch. The edits::note helper used in the gesture tests takes the
// pitch second, so calls can't be copied between the two as they are.
veskdaw::SongNote note (double start, double len, int pitch)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    return n;
}

// A 1018 x 80 lane at 100 px per beat from beat 0: content from x 214.
LaneGeometry wideLane()
{
    // The song length is not set here; a test that depends on it, such as the one for clips
    // without a length, sets totalBeats itself.
    LaneGeometry g;
    g.width = 1018;
    g.height = 80;
    g.pixelsPerBeat = 100.0;
    return g;
}
} // namespace

TEST (LaneGeometry, ZoomAndBeatMapping)
{
    // pixelsPerBeat keeps its default, which selects the zoom that fits the whole song into the
    // lane.
    LaneGeometry g;
    g.width = 1018;
    g.height = 60;
    g.totalBeats = 16;
    EXPECT_DOUBLE_EQ (g.effPpb(), 50.0); // fit: (1018 - 210 - 8) / 16
    g.totalBeats = 0;
    EXPECT_DOUBLE_EQ (g.effPpb(), 800.0); // fit divides by at least 1
    // 200 px is less than the 210 px header, so the fit would be negative; the result is held at
    // 0.01 and stays above zero.
    g.width = 200;
    EXPECT_DOUBLE_EQ (g.effPpb(), 0.01); // no content area
    g = wideLane();
    // With the view starting at beat 2, that beat sits at the content's left edge, and x 264 is 50
    // px or half a beat further, at 2.5.
    g.viewStart = 2.0;
    EXPECT_DOUBLE_EQ (g.xOfBeat (2.0), 214.0);
    EXPECT_DOUBLE_EQ (g.beatAtX (264), 2.5);
    EXPECT_EQ (g.bodyWidth(), 800);
    EXPECT_EQ (g.bodyHeight(), 72);
}

TEST (LaneGeometry, PitchWindows)
{
    veskdaw::SongTrack t;
    struct Case { std::vector<int> pitches; int low, high; };
    // The window spans at least 12 semitones. For 60 and 65 the middle is 125 / 2 = 62 in whole
    // numbers, and 6 on either side gives 56..68.
    const Case cases[] = {
        { {}, 60, 72 },              // nothing: 60..72
        { { 64 }, 58, 70 },          // one pitch: 12 around it
        { { 60, 65 }, 56, 68 },      // narrow: centred on (60 + 65) / 2
        { { 40, 80 }, 40, 80 },      // wide: as is
    };
    for (const auto& c : cases)
    {
        t.notes.clear();
        for (int p : c.pitches)
            t.notes.push_back (note (0, 1, p));
        const auto w = pitchWindow (&t, nullptr);
        EXPECT_EQ (w.low, c.low);
        EXPECT_EQ (w.high, c.high);
    }
    // the take's notes widen the window too
    t.notes = { note (0, 1, 60) };
    TrackDiff d;
    d.removed = { note (0, 1, 90) };
    EXPECT_EQ (pitchWindow (&t, &d).high, 90);
    // With no track, the removed note alone sets the window: 90 less 6 is 84.
    EXPECT_EQ (pitchWindow (nullptr, &d).low, 84);
}

TEST (LaneGeometry, NoteHitsPreferTheLastNoteAndRefuseTheHeader)
{
    auto g = wideLane();
    veskdaw::SongTrack t;
    t.notes = { note (0, 2, 60), note (1, 2, 60) }; // overlap in beats 1..2
    // The top of the note's box, cut to a whole pixel; the checks below count rows from it.
    const int y = (int) laneNoteY (g, pitchWindow (&t, nullptr), 60);
    // x 364 is beat 1.5, inside both notes, and the later one wins. x 264 is beat 0.5, which only
    // the first note covers.
    EXPECT_EQ (noteAt (g, &t, nullptr, { 214 + 150, y }), 1);
    EXPECT_EQ (noteAt (g, &t, nullptr, { 214 + 50, y }), 0);
    EXPECT_EQ (noteAt (g, &t, nullptr, { 214 + 50, y + 10 }), 0);  // bottom row of the box
    EXPECT_EQ (noteAt (g, &t, nullptr, { 214 + 50, y + 11 }), -1); // the bottom edge is outside
    EXPECT_EQ (noteAt (g, &t, nullptr, { 214 + 350, y }), -1);
    EXPECT_EQ (noteAt (g, nullptr, nullptr, { 300, y }), -1);
    EXPECT_TRUE (hitsSelectedNote (g, &t, nullptr, { 0 }, { 214 + 50, y }));
    // Index 7 is past the end of the notes and must simply match nothing; note 1 doesn't reach
    // beat 0.5.
    EXPECT_FALSE (hitsSelectedNote (g, &t, nullptr, { 1, 7 }, { 214 + 50, y }));

    // a narrow lane: the header covers everything and p.x is tested against 210
    g.width = 200;
    g.pixelsPerBeat = 100;
    t.notes = { note (0, 1, 60) };
    EXPECT_EQ (noteAt (g, &t, nullptr, { 205, y }), -1);
    int part = 0;
    EXPECT_EQ (clipAt (g, &t, { 205, 40 }, part), -1);
}

TEST (LaneGeometry, ClipPartsAndLengths)
{
    auto g = wideLane();
    // The clip without a length ends where the song ends, so the song length has to be known: 8 -
    // 7.5 gives half a beat, x 964 to 1014.
    g.totalBeats = 8;
    veskdaw::SongTrack t;
    veskdaw::SongAudioClip a;
    a.startBeat = 1;
    a.lengthBeats = 2; // x 314..514
    veskdaw::SongAudioClip toEnd;
    toEnd.startBeat = 7.5; // no length: to the song end, at least half a beat
    t.audioClips = { a, toEnd };
    struct Case { int x, y, clip, part; };
    // The parts are 0 none, 1 body, 2 left edge, 3 right edge. The edges can be grabbed from
    // slightly outside the clip: 310 is 4 px before its start and 519 is 5 px after its end, while
    // 521 is already a miss. Rows 4 and 76 lie above and below the clip.
    const Case cases[] = {
        { 400, 40, 0, 1 }, { 310, 40, 0, 2 }, { 519, 40, 0, 3 }, { 521, 40, -1, 0 },
        { 400, 4, -1, 0 }, { 400, 76, -1, 0 }, { 1000, 40, 1, 1 },
    };
    for (const auto& c : cases)
    {
        // A value clipAt never gives back, so the check on part also proves that it is written on
        // a miss.
        int part = -7;
        EXPECT_EQ (clipAt (g, &t, { c.x, c.y }, part), c.clip) << c.x;
        EXPECT_EQ (part, c.part) << c.x;
    }
    EXPECT_DOUBLE_EQ (clipDrawLength (toEnd, 8.0), 0.5);
    EXPECT_DOUBLE_EQ (clipDrawLength (toEnd, 8.5), 1.0);
    // The song ends before this clip starts, so the difference of -0.5 is raised to the minimum of
    // half a beat.
    EXPECT_DOUBLE_EQ (clipDrawLength (toEnd, 7.0), 0.5);
}

TEST (LaneGeometry, AutomationFramesAndHits)
{
    auto g = wideLane();
    veskdaw::SongAuto flat;
    flat.points = { { 0, 0.5, 0 }, { 2, 0.5, 0 } };
    // A flat curve has no range of its own, so the frame reaches 1 to either side of its value.
    // That avoids a zero-height range and puts 0.5 at the middle of rows 8 to 72, y 40.
    const auto f = curveFrame (flat);
    EXPECT_DOUBLE_EQ (f.getStart(), -0.5);
    EXPECT_DOUBLE_EQ (f.getEnd(), 1.5);
    EXPECT_DOUBLE_EQ (autoValueY (g, f, 0.5), 40.0); // flat lanes sit in the middle

    veskdaw::SongTrack t;
    veskdaw::SongAuto ramp;
    ramp.points = { { 0, 0, 0 }, { 4, 1, 0 } };
    t.automation = { flat, ramp };
    int lane = 0, point = 0;
    EXPECT_TRUE (autoHit (g, &t, { 216, 40 }, lane, point)); // the flat lane's first point
    EXPECT_EQ (lane, 0);
    EXPECT_EQ (point, 0);
    // the ramp's first point is at (214, 72): equal distance ties go to the earlier lane
    t.automation = { ramp, ramp };
    EXPECT_TRUE (autoHit (g, &t, { 214, 70 }, lane, point));
    EXPECT_EQ (lane, 0);
    // The nearest point is the ramp's end at (614, 8), 14 px away, which is too far. Both outputs
    // must be reset to -1, not left at the 0 from the hit before.
    EXPECT_FALSE (autoHit (g, &t, { 600, 10 }, lane, point));
    EXPECT_EQ (lane, -1);
    EXPECT_EQ (point, -1);

    EXPECT_DOUBLE_EQ (frozenValueAtY (g, 0, 1, 8), 1.0);
    // Row 200 is far below the lane, so the value is held at the low end of the frame.
    EXPECT_DOUBLE_EQ (frozenValueAtY (g, 0, 1, 200), 0.0);
}

TEST (LaneGeometry, ColoursAndDrumLanes)
{
    veskdaw::SongTrack t;
    t.color = "#102030";
    EXPECT_EQ (laneColour (&t, 3), juce::Colour (0xff102030));
    t.color = {};
    EXPECT_EQ (laneColour (&t, -1), theme::warn);
    // Without a colour of its own a track gets one by lane index, and indexes ten apart share it.
    EXPECT_EQ (laneColour (&t, 13), laneColour (&t, 3));

    struct Case { const char* name; const char* kind; const char* id; bool drum; };
    // A drum word in the name is enough whatever the kind, and upper or lower case makes no
    // difference. A sample track can also qualify by its source id, but being a sample is not
    // enough, as "strings" shows.
    const Case cases[] = {
        { "Bass", "faust", "bass", false },  { "My KICK", "faust", "x", true },
        { "hihat", "faust", "x", true },     { "Pad", "sample", "DrumKit", true },
        { "Pad", "sample", "strings", false }, { "TR-808", "faust", "x", true },
    };
    for (const auto& c : cases)
    {
        t.name = c.name;
        t.source.kind = c.kind;
        t.source.id = c.id;
        EXPECT_EQ (isDrumTrack (&t), c.drum) << c.name;
    }
    EXPECT_FALSE (isDrumTrack (nullptr));
}

TEST (LaneGeometry, HeaderLayouts)
{
    auto tall = headerLayout (1000, 60, false);
    EXPECT_EQ (tall.name, juce::Rectangle<int> (4, 1, 194, 18));
    EXPECT_EQ (tall.mute, juce::Rectangle<int> (6, 36, 22, 16));
    EXPECT_EQ (tall.solo.getX(), 30);
    EXPECT_EQ (tall.volume, juce::Rectangle<int> (56, 36, 72, 16));
    EXPECT_EQ (tall.pan.getX(), 130);
    EXPECT_EQ (tall.pan.getRight(), 202);
    EXPECT_TRUE (tall.panVisible);
    EXPECT_FALSE (headerLayout (1000, 60, true).panVisible); // bus lanes have no pan

    // At 30 px everything shares one row: name, volume, mute, solo from left to right, with the
    // pan dropped. At 23 px the volume goes as well.
    auto compact = headerLayout (1000, 30, false);
    EXPECT_FALSE (compact.panVisible);
    EXPECT_EQ (compact.mute.getX(), 166);
    EXPECT_EQ (compact.mute.getRight(), 182);
    EXPECT_EQ (compact.solo.getX(), 184);
    EXPECT_EQ (compact.solo.getRight(), 200);
    EXPECT_EQ (compact.volume.getX(), 117);
    EXPECT_EQ (compact.volume.getRight(), 163);
    EXPECT_EQ (compact.name.getX(), 24);
    EXPECT_EQ (compact.name.getRight(), 115);
    EXPECT_FALSE (headerLayout (1000, 23, false).volumeVisible);
}

// A press in the resize strip must reach the lane, not a slider: at every
// lane height no header control reaches into the strip, and none overlaps
// another.
TEST (LaneGeometry, HeaderControlsStayOutOfTheResizeStrip)
{
    for (const bool bus : { false, true })
        for (int h = 12; h <= 160; ++h)
        {
            const auto l = headerLayout (1000, h, bus);
            // The name, mute and solo have no visibility flag and are always tested; a hidden
            // slider takes no presses, so its rectangle is left out.
            std::vector<juce::Rectangle<int>> shown { l.name, l.mute, l.solo };
            if (l.volumeVisible)
                shown.push_back (l.volume);
            if (l.panVisible)
                shown.push_back (l.pan);
            for (size_t i = 0; i < shown.size(); ++i)
            {
                if (shown[i].isEmpty())
                    continue;
                EXPECT_LE (shown[i].getBottom(), h - laneResizeGrip) << "height " << h << " control " << i;
                // getBottom() is one past the last row, so the last row a control really covers is
                // one less.
                EXPECT_FALSE (inResizeGrip (shown[i].getX(), shown[i].getBottom() - 1, h)) << "height " << h;
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i].intersects (shown[j])) << "height " << h << " controls " << i << ", " << j;
            }
        }
    // At height 60 the strip begins at row 53, and it ends where the body begins, at x 210.
    EXPECT_TRUE (inResizeGrip (100, 53, 60));
    EXPECT_FALSE (inResizeGrip (100, 52, 60));
    EXPECT_FALSE (inResizeGrip (210, 58, 60)) << "the body is not the header";
}
