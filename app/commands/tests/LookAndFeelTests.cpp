// The look and feel: special looks by component ID, popup and menu bar
// rules, the seven-segment label split, sliders and tooltips.

#include "TestEnv.h"

#include "commands/look/Theme.h"

using looktest::render;

namespace
{
juce::Image paintComponent (juce::Component& c)
{
    return render (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}
} // namespace

TEST (LookAndFeel, PaletteColoursOnFrameworkWidgets)
{
    auto& laf = looktest::look();
    EXPECT_EQ (laf.findColour (juce::ResizableWindow::backgroundColourId), theme::bg);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme::accent.withAlpha (0.25f));
    EXPECT_EQ (laf.findColour (juce::Label::textColourId), theme::textDim);
    EXPECT_EQ (laf.getPopupMenuBorderSize(), 7);
}

TEST (LookAndFeel, DisabledPrimaryButtonKeepsItsLookAtThirtyEightPercent)
{
    juce::TextButton b ("Send");
    b.setComponentID ("primary");
    b.setSize (80, 30);
    const auto on = paintComponent (b);
    b.setEnabled (false);
    const auto off = paintComponent (b);

    // body (left of the text) and the glow ring just outside the button
    for (auto p : { juce::Point<int> (8, 15), juce::Point<int> (0, 15) })
    {
        const int a = on.getPixelAt (p.x, p.y).getAlpha();
        ASSERT_GT (a, 0);
        EXPECT_NEAR (off.getPixelAt (p.x, p.y).getAlpha(), a * 0.38, 3) << p.x;
    }
}

TEST (LookAndFeel, ToggleButtonGlowsOnlyWhenOn)
{
    juce::TextButton b ("Lab");
    b.setSize (60, 26);
    b.setClickingTogglesState (true);
    const auto rest = paintComponent (b);
    b.setToggleState (true, juce::dontSendNotification);
    const auto lit = paintComponent (b);

    // The ring lies outside the body (the button bounds reduced by 1).
    EXPECT_EQ (rest.getPixelAt (0, 13).getAlpha(), 0);
    EXPECT_GT (lit.getPixelAt (0, 13).getAlpha(), 0);
    // The brand stripe along the top edge is bluish.
    const auto stripe = lit.getPixelAt (30, 2);
    EXPECT_GT (stripe.getBlue(), stripe.getGreen());
}

// KEEP and PASS are the deck's plain buttons in the accent and the bad
// colour: the same body as Explain beside them, but tinted and outlined.
TEST (LookAndFeel, KeepAndPassAreTintedPlainButtons)
{
    const auto paintAs = [] (const char* id) {
        juce::TextButton b ("   ");
        b.setComponentID (id);
        b.setSize (76, 28);
        return paintComponent (b);
    };
    const auto plain = paintAs (""), keep = paintAs ("keep"), pass = paintAs ("pass");
    const auto near = [] (juce::Colour c, juce::Colour hue) {
        const auto d = [] (int x, int y) { return std::abs (x - y); };
        return d (c.getRed(), hue.getRed()) + d (c.getGreen(), hue.getGreen()) + d (c.getBlue(), hue.getBlue());
    };
    // the outline on the left edge, mid height, takes the hue
    const auto k = keep.getPixelAt (1, 14), p = pass.getPixelAt (1, 14);
    EXPECT_LT (near (k.withAlpha (1.0f), theme::accent), near (k.withAlpha (1.0f), theme::bad));
    EXPECT_LT (near (p.withAlpha (1.0f), theme::bad), near (p.withAlpha (1.0f), theme::accent));
    // the body is tinted more than the plain one, with the same rounded shape (corner pixel empty in all)
    EXPECT_GT (keep.getPixelAt (38, 20).getAlpha(), plain.getPixelAt (38, 20).getAlpha());
    EXPECT_GT (pass.getPixelAt (38, 20).getAlpha(), plain.getPixelAt (38, 20).getAlpha());
    for (const auto* img : { &plain, &keep, &pass })
        EXPECT_EQ (img->getPixelAt (0, 0).getAlpha(), 0);
}

TEST (LookAndFeel, RoundLampsForMuteAndSolo)
{
    juce::TextButton b ("S");
    b.setComponentID ("solo");
    b.setSize (20, 20);
    b.setToggleState (true, juce::dontSendNotification);
    const auto lit = paintComponent (b);
    const auto c = lit.getPixelAt (10, 5);
    EXPECT_GT (c.getGreen(), c.getRed() + 60);     // green lamp
    b.setToggleState (false, juce::dontSendNotification);
    EXPECT_LT (paintComponent (b).getPixelAt (10, 5).getAlpha(), 60);
}

TEST (LookAndFeel, PopupItemSizesAndSwatches)
{
    auto& laf = looktest::look();
    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSize (" ", false, 0, w, h);
    EXPECT_EQ (h, 20);
    EXPECT_GE (w, 150);
    laf.getIdealPopupMenuItemSize ("Open Song...", false, 0, w, h);
    EXPECT_GE (h, 24);

    const juce::Colour red (0xffff0000);
    auto item = [&] (const char* text, bool active, bool highlighted, const juce::Colour* colour)
    {
        return render (200, 24, [&] (juce::Graphics& g)
        { laf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, highlighted, false, false, text, {}, nullptr, colour); });
    };

    // " " with a colour: a swatch filling the row.
    const auto swatch = item (" ", true, false, &red);
    EXPECT_GT (swatch.getPixelAt (100, 14).getRed(), 180);
    // Real text with a colour: a normal item (no swatch fill in the middle).
    EXPECT_EQ (item ("Crimson", true, false, &red).getPixelAt (150, 12).getAlpha(), 0);
    // Highlighted active items get the gradient; inactive ones do not.
    EXPECT_GT (item ("Open", true, true, nullptr).getPixelAt (150, 12).getAlpha(), 0);
    EXPECT_EQ (item ("Open", false, true, nullptr).getPixelAt (150, 12).getAlpha(), 0);
}

TEST (LookAndFeel, MenuBarPaintsFromSixHundredPixels)
{
    auto& laf = looktest::look();
    juce::MenuBarComponent bar;
    const auto narrow = render (599, 26, [&] (juce::Graphics& g) { laf.drawMenuBarBackground (g, 599, 26, false, bar); });
    const auto wide = render (600, 26, [&] (juce::Graphics& g) { laf.drawMenuBarBackground (g, 600, 26, false, bar); });
    EXPECT_EQ (narrow.getPixelAt (300, 10).getAlpha(), 0);
    EXPECT_EQ (wide.getPixelAt (300, 10).getAlpha(), 255);
}

TEST (LookAndFeel, SevenSegLabelSplitsDigitsAndCaption)
{
    struct Case { float width, digits, caption; };
    // inner width = label width - 2 - 16; caption = min (22, inner)
    const Case cases[] = { { 30, 0, 12 }, { 200, 160, 22 }, { 40, 0, 22 }, { 10, 0, 0 } };
    for (const auto& c : cases)
    {
        const auto cols = VeskLookAndFeel::sevenSegColumns (c.width);
        EXPECT_FLOAT_EQ (cols.digits, c.digits) << c.width;
        EXPECT_FLOAT_EQ (cols.caption, c.caption) << c.width;
    }

    juce::Label bpm ("BPM", "120");
    bpm.setComponentID ("sevenseg");
    bpm.setSize (200, 40);
    const auto img = paintComponent (bpm);
    // the well is inset-dark; lit digits are bright accent toward the right
    int bright = 0;
    for (int x = 100; x < 170; ++x)
        bright += img.getPixelAt (x, 12).getBlue() > 200;
    EXPECT_GT (bright, 3);
    EXPECT_LT (looktest::brightness (img.getPixelAt (20, 20)), 60);
}

TEST (LookAndFeel, LinearSliderFillsFromItsZeroPoint)
{
    auto& laf = looktest::look();
    auto draw = [&] (double lo, double hi, double value)
    {
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        s.setRange (lo, hi);
        s.setValue (value);
        s.setColour (juce::Slider::trackColourId, juce::Colour (0xffff0000));
        const float pos = (float) ((value - lo) / (hi - lo) * 200.0);
        return render (200, 30, [&] (juce::Graphics& g)
        { laf.drawLinearSlider (g, 0, 0, 200, 30, pos, 0, 200, juce::Slider::LinearHorizontal, s); });
    };
    auto filled = [] (const juce::Image& img, int x) { return img.getPixelAt (x, 14).getRed() > 150; };

    const auto right = draw (-1, 1, 0.5);  // thumb at 150, zero at 100
    EXPECT_TRUE (filled (right, 120));
    EXPECT_FALSE (filled (right, 60));
    const auto left = draw (-1, 1, -0.5); // thumb at 50
    EXPECT_TRUE (filled (left, 75));
    EXPECT_FALSE (filled (left, 140));
    const auto unipolar = draw (0, 1, 0.5);
    EXPECT_TRUE (filled (unipolar, 20));
    EXPECT_FALSE (filled (unipolar, 160));
}

TEST (LookAndFeel, TooltipOpensAwayFromTheCorner)
{
    auto& laf = looktest::look();
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const auto nearEnd = laf.getTooltipBounds ("Play from the cursor", { 1900, 1070 }, screen);
    EXPECT_LE (nearEnd.getRight(), 1900 - 12 + 1);
    EXPECT_LE (nearEnd.getBottom(), 1070 - 8 + 1);
    EXPECT_TRUE (screen.contains (nearEnd));

    const auto nearStart = laf.getTooltipBounds ("Play from the cursor", { 10, 10 }, screen);
    EXPECT_EQ (nearStart.getX(), 28);
    EXPECT_EQ (nearStart.getY(), 32);

    // A very long tip wraps at 300 px.
    const auto wrapped = laf.getTooltipBounds (juce::String::repeatedString ("word ", 80), { 10, 10 }, screen);
    EXPECT_LE (wrapped.getWidth(), 324);
    EXPECT_GT (wrapped.getHeight(), 40);
}
