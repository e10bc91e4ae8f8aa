/*
 * Paints a piano roll into an offscreen image and judges the result by sampled pixels and by the
 * rectangles and rows the editor exposes. The tests set notes, selection, ghosts or scroll
 * directly on the fixture's roll or on a local card-sized editor, render it, then look up a point
 * through noteRect, xOf and yOf or through pixel arithmetic. Where the row list depends on fields
 * set after open, rebuildRows has to run before painting. Colours are mostly compared by hue or
 * distance, so small changes in shade pass while a change of meaning fails.
 */
#include "RollTestUtil.h"
#include "pianoroll/NoteNames.h"
#include <commands/look/Theme.h>

using namespace rolltest;

namespace
{
// Green must beat red by more than 40 but blue by just one step, so a teal passes while a yellow
// does not.
bool greenish (juce::Colour c) { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue(); }
bool reddish (juce::Colour c) { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue(); }
// Green is left out of the comparison: the track colour below has blue 255 against red 32, which
// passes by a wide margin.
bool bluish (juce::Colour c) { return c.getBlue() > c.getRed() + 40; }
// Sum of the channel differences, from 0 for equal colours to 765 for black against white; alpha
// is ignored.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
juce::Colour pixel (const juce::Image& img, juce::Point<float> p) { return img.getPixelAt ((int) p.x, (int) p.y); }
const juce::Colour blue { 0xff2050ffu };
} // namespace

using RollPaint = RollFixture;

TEST_F (RollPaint, SelectedAndFocusNotesDrawInTheWarnColour)
{
    open ({ note (2, 2, 60, 0.5), note (6, 2, 60, 0.5), note (10, 2, 60, 0.5) });
    roll.trackColour = blue;
    // Note 0 is selected and note 2 has the focus, which leaves note 1 as the control that must
    // keep the track's blue.
    roll.selection = { 0 };
    roll.focusNote = 2; // looks selected without being in the selection
    const auto img = paint();
    for (int i : { 0, 2 })
    {
        const auto c = pixel (img, roll.noteRect (notes()[(size_t) i]).getCentre());
        EXPECT_GT (c.getRed(), c.getBlue() + 40) << i;
    }
    EXPECT_TRUE (bluish (pixel (img, roll.noteRect (notes()[1]).getCentre())));
    // The selected note's edge is white.
    const auto r = roll.noteRect (notes()[0]);
    EXPECT_GT (pixel (img, { r.getCentreX(), r.getBottom() - 1.0f }).getBrightness(), 0.8f);
}

TEST_F (RollPaint, ChanceFadesTheBodyAndOnlyCertainNotesGlow)
{
    open ({ note (2, 2, 60, 1.0, 1.0), note (6, 2, 60, 1.0, 0.5) });
    roll.trackColour = blue;
    const auto img = paint();
    // Beat 13.1 lies past both notes but in their row, so the reference has the same row shading
    // as the bodies.
    const auto background = img.getPixelAt (xOf (13.1), yOf (60)); // clear of beat and sixteenth lines
    const auto sure = roll.noteRect (notes()[0]), maybe = roll.noteRect (notes()[1]);
    EXPECT_GT (distance (pixel (img, sure.getCentre()), background), distance (pixel (img, maybe.getCentre()), background) + 40);
    // The glow reaches a pixel left of the body only for the certain note.
    const auto glowSure = img.getPixelAt ((int) sure.getX() - 2, (int) sure.getCentreY());
    const auto glowMaybe = img.getPixelAt ((int) maybe.getX() - 2, (int) maybe.getCentreY());
    EXPECT_GT (distance (glowSure, background), 30);
    EXPECT_LT (distance (glowMaybe, background), 12);
}

TEST_F (RollPaint, GhostsKeptDroppedAndRemoved)
{
    TrackDiff diff;
    // Rows low enough to stay clear of the hint pill.
    diff.added = { note (2, 2, 60), note (6, 2, 60) };
    diff.removed = { note (10, 2, 60) };
    open();
    roll.ghostDiff = &diff;
    // Indexes into diff.added: 1 is the note at beat 6, so the one at beat 2 stays a kept ghost.
    roll.droppedGhosts = { 1 };
    roll.rebuildRows();
    const auto img = paint();
    EXPECT_TRUE (greenish (pixel (img, roll.noteRect (diff.added[0]).getCentre())));
    // The dropped and the removed notes are struck through in red.
    for (const auto& n : { diff.added[1], diff.removed[0] })
    {
        const auto r = roll.noteRect (n);
        const auto mid = juce::Point<float> ((r.getX() + r.getRight()) / 2.0f, (r.getY() + r.getBottom()) / 2.0f);
        EXPECT_TRUE (reddish (pixel (img, mid))) << n.start;
        // A point near the top left corner tests the body's fill away from the strike through the
        // middle.
        EXPECT_FALSE (greenish (pixel (img, { r.getX() + 3.0f, r.getY() + 2.0f }))) << n.start;
    }
}

TEST_F (RollPaint, DrumCardPutsHitsInSixteenthColumns)
{
    song.lengthBars = 4; // 16 beats on a 400-px grid: 25 px per beat
    // In sixteenths these starts are 0.48 and 0.5, so they fall on either side of the rounding
    // point: column 0 for pitch 36, column 1 for pitch 38.
    notes() = { note (0.12, 0.25, 36), note (0.125, 0.25, 38) };
    TrackDiff diff;
    diff.added = { note (1.0, 0.25, 36) };
    PianoRollEditor card (true);
    card.setSize (406, 100);
    card.setCardMode (true, true);
    card.open (song, 0, true);
    card.ghostDiff = &diff;
    card.droppedGhosts = { 0 };
    card.rebuildRows();
    card.trackColour = blue;
    // The lane numbers used below rest on this order, highest pitch first, so a mismatch ends the
    // test here.
    ASSERT_EQ (card.rows, std::vector<int> ({ 38, 36 }));
    juce::Image img (juce::Image::ARGB, 406, 100, true);
    {
        juce::Graphics g (img);
        card.paint (g);
    }
    // Lane 0 (pitch 38) spans y 0..50, lane 1 (36) 50..100; column c starts at 6 + 6.25 c.
    auto cell = [&img] (int column, int lane) { return img.getPixelAt ((int) (6 + 6.25 * column + 4.1), lane * 50 + 25); };
    EXPECT_TRUE (bluish (cell (0, 1)));  // 0.12 rounds to the first sixteenth
    EXPECT_FALSE (bluish (cell (1, 1)));
    EXPECT_TRUE (bluish (cell (1, 0)));  // 0.125 rounds to the second
    EXPECT_FALSE (bluish (cell (0, 0)));
    // The dropped added hit is a struck red cell, not a green one.
    const auto dropped = img.getPixelAt ((int) (6 + 25 + 4.1), 75);
    EXPECT_FALSE (greenish (dropped));
    int red = 0;
    // Scans down the lane, short of its borders, so the test does not depend on the exact height
    // of the strike.
    for (int y = 52; y < 98; ++y)
        red += reddish (img.getPixelAt ((int) (6 + 25 + 4.1), y)) ? 1 : 0;
    EXPECT_GT (red, 0);
}

TEST_F (RollPaint, NothingButThePanelWithoutATrack)
{
    roll.song = &song;
    // The index is set by hand rather than through open, and has to yield no rows at all.
    roll.track = 7;
    roll.rebuildRows();
    EXPECT_TRUE (roll.rows.empty());
    const auto img = paint();
    for (int y = 0; y < img.getHeight(); y += 37)
        for (int x = 0; x < img.getWidth(); x += 41)
            ASSERT_EQ (img.getPixelAt (x, y), theme::panel) << x << "," << y;
}

TEST_F (RollPaint, OctaveNamesNeedNineRowPixelsAndFoldMarksOutOfKeyRows)
{
    auto darkInKey = [this] (double rowHeight) {
        roll.rowHeight = rowHeight;
        // Rows run down from pitch 127, so pitch 60 is row 67. At height 9 its top is at 603, and
        // scrolling to 503 puts it at y 100.
        roll.scrollY = (127 - 60) * rowHeight - 100; // C4 row at y 100
        const auto img = paint();
        int dark = 0;
        // Counts dark pixels within the 52 px key strip, leaving out the row's last pixel line.
        // Any lettering shows up as a count above zero.
        for (int y = 100; y < 100 + (int) rowHeight - 1; ++y)
            for (int x = 20; x < 44; ++x)
                dark += img.getPixelAt (x, y).getBrightness() < 0.4f ? 1 : 0;
        return dark;
    };
    open ({ note (2, 1, 66) });
    EXPECT_EQ (darkInKey (8), 0);
    EXPECT_GT (darkInKey (9), 0);

    song.key = "C major";
    open ({ note (2, 1, 66) });
    roll.scaleMode = 2;
    roll.rebuildRows();
    roll.rowHeight = 12;
    roll.scrollY = 0;
    // Folding changes the row indexes, so the row is looked up after the rebuild. Pitch 66 is
    // outside C major but keeps a row because a note uses it.
    const int row = veskdaw::roll::rowOfPitch (roll.rows, 66);
    roll.scrollY = row * 12 - 120;
    const auto img = paint();
    // The row's top was scrolled to y 120, so 126 is its middle; the second sample, 12 px lower,
    // is in the row of pitch 65, which is in the key.
    EXPECT_TRUE (reddish (img.getPixelAt (47, 120 + 6)));
    // An in-key row has no mark.
    EXPECT_FALSE (reddish (img.getPixelAt (47, 120 + 12 + 6)));
}

TEST_F (RollPaint, CardRollShowsNoControls)
{
    song.key = "A minor";
    notes() = { note (0, 1, 57), note (1, 1, 60) };
    PianoRollEditor card (true);
    card.setSize (260, 149);
    card.open (song, 0, true);
    // With notes selected, an empty scrub chip comes from the card's size and not from a lack of
    // values to show.
    card.selection = { 0, 1 };
    juce::Image img (juce::Image::ARGB, 400, 200, true);
    auto paintCard = [&] {
        juce::Graphics g (img);
        card.paint (g);
    };
    paintCard();
    EXPECT_TRUE (card.keyChip.isEmpty());
    EXPECT_TRUE (card.chaseChip.isEmpty());
    EXPECT_TRUE (card.scaleChip.isEmpty());
    EXPECT_TRUE (card.scrubChips[0].isEmpty());
    EXPECT_EQ (card.gridArea().getHeight(), 149); // no velocity lane under 150
    // One pixel more each way crosses the limit: the key chip appears and the velocity lane takes
    // 24 px, leaving 126 of 150.
    card.setSize (261, 150);
    paintCard();
    EXPECT_FALSE (card.keyChip.isEmpty());
    EXPECT_TRUE (card.chaseChip.isEmpty());
    EXPECT_EQ (card.gridArea().getHeight(), 126);
    // The compact rows: used range padded by 6.
    EXPECT_EQ (card.rows.front(), 66);
    EXPECT_EQ (card.rows.back(), 51);
}

TEST_F (RollPaint, PropertyChipsStandUnderTheFormStripWithTheirValuesWhole)
{
    song.key = "A minor";
    open ({ note (2, 1, 60, 0.5), note (3, 2, 67, 1.0) });
    roll.selection = { 0, 1 };
    paint();
    const auto grid = roll.gridArea().toFloat();
    const auto font = theme::caps (7.0f);
    // Velocity 0.5 is 63.5 of 127 and must read 64, and 1.0 reads 127. The pitch names come from
    // pitchName, so the octave numbering is not fixed here.
    const juce::String values[] = { "PITCH " + veskdaw::notes::pitchName (60) + "~" + veskdaw::notes::pitchName (67),
                                    "VEL 64~127" };
    for (int k = 0; k < 2; ++k)
    {
        const auto chip = roll.scrubChips[(size_t) k];
        ASSERT_FALSE (chip.isEmpty()) << k;
        // the text's room inside the pill: past the dot, 6 pixels before the end
        EXPECT_GE (chip.getWidth() - 19.0f, theme::measure (font, values[k])) << values[k];
    }
    // Chips that are not shown have empty rectangles and are skipped, since their position means
    // nothing.
    for (const auto& chip : { roll.keyChip, roll.chaseChip, roll.scaleChip, roll.scrubChips[0], roll.scrubChips[3] })
        if (! chip.isEmpty())
            EXPECT_GE (chip.getY(), grid.getY() + 32.0f) << "a chip over the bar numbers and chord names";
}
