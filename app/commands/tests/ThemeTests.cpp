// The theme: colours by name, the embedded fonts, and the drawing helpers'
// visible rules (meters, seven-segment digits, chips) and caches.

#include "TestEnv.h"

#include "commands/look/Theme.h"

#include <BinaryData.h>

using looktest::render;

namespace
{
// The well's colour, give or take the rounding of the segment gaps drawn over it.
bool nearInset (juce::Colour c)
{
    return c.getAlpha() == 255 && std::abs (c.getRed() - theme::inset.getRed()) <= 2
        && std::abs (c.getGreen() - theme::inset.getGreen()) <= 2 && std::abs (c.getBlue() - theme::inset.getBlue()) <= 2;
}
} // namespace

TEST (ThemeColours, SectionColourByLettersOfTheName)
{
    struct Case { const char* name; juce::Colour expected; };
    const Case cases[] = {
        { "Verse", theme::meterHi },   { "verse 2", theme::meterHi }, { "Chorus", theme::good },
        { "CHORUS", theme::good },     { "Bridge", theme::accent },   { "Drop", theme::accentB },
        { "123", theme::accent },      { "", theme::accent },
    };
    for (const auto& c : cases)
        EXPECT_EQ (theme::sectionColour (c.name).getARGB(), c.expected.getARGB()) << c.name;
}

TEST (ThemeColours, FamilyColourFirstMatchingGroupWins)
{
    struct Case { const char* name; juce::uint32 argb; };
    const Case cases[] = {
        { "Steel Drum", 0xff81c995 },  // mallets are tested before drums
        { "sub_keys", 0xffc792ea },    // bass before keys
        { "custom", 0xffe8837b },      // contains "tom"
        { "fx_bass", 0xff9aa7ff },     // effects first
        { "Rhodes", 0xfff2d97f },      { "trumpet", 0xfff8b48a }, { "acid_lead", 0xff6cd9d3 },
        { "warm pad", 0xff7aa2f7 },    { "", 0xff8fa1b3 },        { "zither", 0xff8fa1b3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (theme::familyColour (c.name).getARGB(), c.argb) << c.name;
}

TEST (ThemeFonts, EmbeddedFacesResolveForTheFontMakers)
{
    for (const char* name : { "InterRegular_otf", "InterSemiBold_otf", "JetBrainsMonoRegular_ttf", "JetBrainsMonoBold_ttf" })
    {
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 100000) << name;
    }

    struct Case { juce::Font font; const char* family; const char* style; };
    const Case cases[] = {
        { theme::ui (12), "Inter", "Regular" },
        { theme::ui (12, 1), "Inter", "Semi Bold" },
        { theme::caps (8), "Inter", "Semi Bold" },
        { theme::mono (9), "JetBrains Mono", "Regular" },
        { theme::mono (9, 1), "JetBrains Mono", "Bold" },
        { juce::Font ("Some Mono Face", 10.0f, 0), "JetBrains Mono", "Regular" },
    };
    for (const auto& c : cases)
    {
        auto tf = c.font.getTypefacePtr();
        ASSERT_NE (tf, nullptr);
        EXPECT_EQ (tf->getName(), c.family);
        EXPECT_EQ (tf->getStyle(), c.style) << c.family;
    }
    EXPECT_FLOAT_EQ (theme::caps (8).getExtraKerningFactor(), 0.09f);
}

TEST (ThemeFonts, InstallingTheLookDropsTypefacesResolvedBefore)
{
    auto& laf = looktest::look();
    VeskLookAndFeel::install (nullptr);
    const float before = theme::measure (theme::ui (20), "Hamburgefonstiv");
    VeskLookAndFeel::install (&laf);
    EXPECT_EQ (theme::ui (20).getTypefacePtr()->getName(), "Inter");
    const float after = theme::measure (theme::ui (20), "Hamburgefonstiv");
    EXPECT_GT (after, 0.0f);
    (void) before; // the framework's face may measure either way; what matters is the face now used
}

TEST (ThemeFonts, MeasureCountsWhitespaceAndGrowsWithText)
{
    const auto f = theme::ui (12);
    const float one = theme::measure (f, "M");
    EXPECT_GT (one, 0.0f);
    EXPECT_GT (theme::measure (f, "M "), one);
    EXPECT_GT (theme::measure (f, " M"), one);
    EXPECT_NEAR (theme::measure (f, "MMMM"), 4 * one, 1.0f);
    EXPECT_EQ (theme::measure (f, ""), 0.0f);
    EXPECT_GT (theme::measure (theme::ui (24), "M"), 1.8f * one);
}

TEST (ThemeHelpers, LedMeterWellGapsAndHotCap)
{
    const auto lo = juce::Colour (0xff00ff00), hi = juce::Colour (0xffff0000);
    auto vertical = [&] (float level)
    { return render (20, 100, [&] (juce::Graphics& g) { theme::ledMeter (g, { 0, 0, 20, 100 }, level, lo, hi, true); }); };

    // Levels at or below 0.004 (and negative ones) draw the well only.
    for (float level : { 0.0f, 0.004f, -3.0f })
    {
        const auto img = vertical (level);
        EXPECT_TRUE (nearInset (img.getPixelAt (10, 95))) << level;
        EXPECT_TRUE (nearInset (img.getPixelAt (10, 11))) << level;
    }

    // A full meter: green at the bottom, red toward the top, a hot cap that
    // sticks out 2 px on the sides at the top, gaps every 3 rows.
    const auto full = vertical (2.0f);
    EXPECT_GT (full.getPixelAt (10, 95).getGreen(), 150);
    EXPECT_GT (full.getPixelAt (10, 8).getRed(), 150);
    EXPECT_LT (looktest::brightness (full.getPixelAt (10, 97)), looktest::brightness (full.getPixelAt (10, 96)));

    const auto half = vertical (0.5f);
    EXPECT_GT (half.getPixelAt (10, 80).getGreen(), 100);
    EXPECT_TRUE (nearInset (half.getPixelAt (10, 30)));

    // Horizontal: grows from the left.
    const auto h = render (100, 10, [&] (juce::Graphics& g) { theme::ledMeter (g, { 0, 0, 100, 10 }, 0.5f, lo, hi, false); });
    EXPECT_GT (h.getPixelAt (20, 5).getGreen(), 100);
    EXPECT_TRUE (nearInset (h.getPixelAt (80, 5)));
}

TEST (ThemeHelpers, SevenSegmentMasksAndRightAlignment)
{
    const int masks[10] = { 0x7e, 0x30, 0x6d, 0x79, 0x33, 0x5b, 0x5f, 0x70, 0x7f, 0x7b };
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ (theme::sevenSegMask ('0' + d), masks[d]) << d;
    EXPECT_EQ (theme::sevenSegMask ('-'), 0x01);
    EXPECT_EQ (theme::sevenSegMask (':'), 0);

    const auto red = juce::Colour (0xffff0000);
    const float H = 40, dw = 0.52f * H, t = 0.115f * H, advance = dw + 0.34f * dw;
    auto draw = [&] (const char* text, float w)
    { return render ((int) w, (int) H, [&] (juce::Graphics& g) { theme::sevenSeg (g, { 0, 0, w, H }, text, red); }); };

    // "8" lights segment a; "1" leaves it a faint ghost. The digit sits
    // against the right edge.
    const float px = 200 - advance;
    const int ax = (int) (px + dw / 2), ay = (int) (t / 2);
    EXPECT_GT (draw ("8", 200).getPixelAt (ax, ay).getAlpha(), 200);
    const int ghost = draw ("1", 200).getPixelAt (ax, ay).getAlpha();
    EXPECT_GT (ghost, 10);
    EXPECT_LT (ghost, 60);
    EXPECT_EQ (draw ("8", 200).getPixelAt ((int) (px - 4), (int) (H / 2)).getAlpha(), 0);

    // "1:23" takes three advances: the colon takes no room.
    const auto colon = draw ("1:23", 200);
    const int firstX = (int) (200 - 3 * advance);
    EXPECT_GT (colon.getPixelAt (firstX + (int) (dw - t / 2), (int) (H / 4)).getAlpha(), 200); // segment b of "1"
    EXPECT_EQ (colon.getPixelAt (firstX - 3, (int) (H / 4)).getAlpha(), 0);

    // A text wider than its area shrinks to fit: the leading digit of a
    // tapped 102.3 stays on screen, and nothing is drawn outside the area.
    const float narrow = 50;
    const auto img = render (80, (int) H, [&] (juce::Graphics& g) { theme::sevenSeg (g, { 20, 0, narrow, H }, "102.3", red); });
    auto litIn = [&] (int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < (int) H; ++y)
                n += img.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (litIn (0, 20), 0);
    EXPECT_EQ (litIn (71, 80), 0);
    EXPECT_GT (litIn (20, 30), 3) << "the leading 1 is drawn";

    // An empty text draws nothing.
    const auto empty = draw ("", 200);
    for (int x = 0; x < 200; x += 7)
        EXPECT_EQ (empty.getPixelAt (x, (int) (H / 2)).getAlpha(), 0);
}

TEST (ThemeHelpers, BackdropCacheNeverHoldsMoreThanNine)
{
    juce::Image target (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (target);
    g.setColour (juce::Colours::red.withAlpha (0.2f)); // a caller's colour does not fade the backdrop
    theme::clearBackdropCache();

    theme::backdrop (g, { 0, 0, 1, 500 }); // too thin: nothing drawn, nothing cached
    EXPECT_EQ (theme::backdropCacheSize(), 0);

    for (int i = 0; i < 9; ++i)
        theme::backdrop (g, { 0, 0, 10 + i, 12 });
    EXPECT_EQ (theme::backdropCacheSize(), 9);
    theme::backdrop (g, { 5, 5, 14, 12 }); // a size seen before, elsewhere: a hit
    EXPECT_EQ (theme::backdropCacheSize(), 9);
    theme::backdrop (g, { 0, 0, 40, 12 }); // a tenth size empties the cache first
    EXPECT_EQ (theme::backdropCacheSize(), 1);

    // The backdrop paints the whole area opaque and dark.
    const auto px = target.getPixelAt (20, 6);
    EXPECT_EQ (px.getAlpha(), 255);
    EXPECT_LT (looktest::brightness (px), 80);
}

TEST (ThemeHelpers, TilesAreFixed)
{
    EXPECT_EQ (theme::dotTile().getWidth(), 28);
    EXPECT_GT (theme::dotTile().getPixelAt (13, 13).getAlpha() + theme::dotTile().getPixelAt (14, 14).getAlpha(), 0);
    EXPECT_EQ (theme::dotTile().getPixelAt (2, 2).getAlpha(), 0);

    const auto& grain = theme::grain();
    ASSERT_EQ (grain.getWidth(), 128);
    int white = 0, black = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto c = grain.getPixelAt (x, y);
            white += c.getAlpha() > 0 && c.getRed() > 128;
            black += c.getAlpha() > 0 && c.getRed() < 128;
        }
    // about 3.8 % white and 3.5 % black specks of 16,384 pixels
    EXPECT_NEAR (white, 16384 * 0.038, 150);
    EXPECT_NEAR (black, 16384 * 0.035, 150);
}

TEST (ThemeHelpers, DragChipWidthRange)
{
    const auto empty = theme::dragChip ("", theme::accent);
    EXPECT_EQ (empty.getWidth(), 128);
    EXPECT_EQ (empty.getHeight(), 48);
    const auto longOne = theme::dragChip (juce::String::repeatedString ("long name ", 40), theme::accent);
    EXPECT_EQ (longOne.getWidth(), 480);
    const auto mid = theme::dragChip ("a medium label", theme::accent);
    const int logical = (int) std::floor (theme::measure (theme::ui (12, 1), "a medium label")) + 34;
    EXPECT_EQ (mid.getWidth(), 2 * logical);
}

TEST (ThemeHelpers, DimScopeDrawsAtThirtyEightPercent)
{
    auto fill = [] (bool dim)
    {
        return render (10, 10, [&] (juce::Graphics& g)
        {
            theme::DimScope scope (g, dim);
            g.fillAll (juce::Colours::white);
        });
    };
    EXPECT_EQ (fill (false).getPixelAt (5, 5).getAlpha(), 255);
    EXPECT_NEAR (fill (true).getPixelAt (5, 5).getAlpha(), 97, 2);
}

TEST (ThemeHelpers, ChipAndCardPaintInsideTheirArea)
{
    const auto img = render (120, 40, [] (juce::Graphics& g)
    {
        theme::card (g, { 10, 5, 100, 30 }, theme::panel, 8, 1);
        theme::chip (g, { 20, 12, 60, 16 }, theme::good, "KEEP", theme::caps (8), 0.3f, 1, true);
    });
    EXPECT_EQ (img.getPixelAt (60, 30).getAlpha(), 255);      // card body
    EXPECT_GT (img.getPixelAt (28, 20).getGreen(), img.getPixelAt (28, 20).getRed()); // the chip's green dot
    EXPECT_EQ (img.getPixelAt (2, 2).getAlpha(), 0);          // outside the shadow
}
