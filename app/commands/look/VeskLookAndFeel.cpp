/*
 * Paints the standard JUCE widgets in the program's palette and supplies its embedded typefaces.
 * The constructor registers colours for widgets that look them up by id, while the painters mostly
 * take theirs straight from the theme. A component's ID string chooses among several button styles
 * and turns a label into a seven-segment readout, so the ID has to be set for the style to appear.
 * Some methods work in pairs and must change together: the button's background and text, the popup
 * item's size and drawing, the readout's columns and its label, the tooltip's bounds and its
 * painting.
 */
#include "VeskLookAndFeel.h"

#include "TextCaret.h"

#include "Theme.h"

#include <BinaryData.h>

namespace
{
const juce::Colour white = juce::Colours::white;
const juce::Colour black = juce::Colours::black;

// Gives null when the resource is absent or empty; getTypefaceForFont tests for that and falls
// back.
juce::Typeface::Ptr embedded (const char* name)
{
    int size = 0;
    if (auto* data = BinaryData::getNamedResource (name, size); data != nullptr && size > 0)
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return nullptr;
}

// Sizes below zero become zero, so the fixed margins taken off throughout these painters cannot
// turn a very small widget's rectangle inside out.
juce::Rectangle<float> sized (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// Strokes at one, two and three steps outside the rectangle, fading outwards. All three keep the
// radius they are given, so callers pass one a little larger than that of the shape inside.
void ring3 (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float radius, float step)
{
    const float alphas[3] = { 0.165f, 0.11f, 0.055f };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (c.withAlpha (alphas[i]));
        g.drawRoundedRectangle (r.expanded (step * (float) (i + 1)), radius, 1.4f);
    }
}

bool hasFocusWithin (const juce::Component& c)
{
    // The true counts children as well: an editable combo box, for one, has its focus in the text
    // field inside it.
    return c.hasKeyboardFocus (true);
}
} // namespace

VeskLookAndFeel::VeskLookAndFeel()
{
    using namespace theme;
    // Changing an entry affects widgets and base class painters that ask for that id. The
    // overrides below read back just the button text colours and the slider track; a button's
    // background or a combo box's fill has to be changed in its painter.
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, bg },
        { juce::TextButton::buttonColourId, panel },
        { juce::TextButton::buttonOnColourId, accent.withAlpha (0.25f) },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, text },
        { juce::TextEditor::backgroundColourId, panel },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::outlineColourId, line },
        { juce::TextEditor::focusedOutlineColourId, accent.withAlpha (0.6f) },
        { juce::Label::textColourId, textDim },
        { juce::Slider::trackColourId, accent.withAlpha (0.5f) },
        { juce::Slider::backgroundColourId, grid },
        { juce::Slider::thumbColourId, text },
        { juce::PopupMenu::backgroundColourId, panelHi },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (0.25f) },
        { juce::ComboBox::backgroundColourId, panel },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, line },
        { juce::ComboBox::arrowColourId, textDim },
        { juce::ScrollBar::thumbColourId, gridBar },
        { juce::ScrollBar::trackColourId, inset },
        { juce::TooltipWindow::backgroundColourId, panelHi },
        { juce::TooltipWindow::textColourId, text },
        { juce::TooltipWindow::outlineColourId, line },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

VeskLookAndFeel::~VeskLookAndFeel() = default;

void VeskLookAndFeel::install (VeskLookAndFeel* laf)
{
    // JUCE does not take ownership of the look, and null puts its built-in one back. The look is
    // set before the cache is emptied, so that fonts resolved afterwards ask the new one.
    juce::LookAndFeel::setDefaultLookAndFeel (laf);
    // Fonts resolved before now hold the previous look's typefaces.
    juce::Typeface::clearTypefaceCache();
}

const VeskLookAndFeel::Faces& VeskLookAndFeel::faces()
{
    // Loaded once, on the first request, and shared by all instances. The values fill the members
    // of Faces in their declared order, so the two lists must be kept in step.
    static const Faces f { embedded ("InterRegular_otf"), embedded ("InterSemiBold_otf"),
                           embedded ("JetBrainsMonoRegular_ttf"), embedded ("JetBrainsMonoBold_ttf") };
    return f;
}

juce::Typeface::Ptr VeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& f = faces();
    const auto name = font.getTypefaceName();
    const bool bold = font.isBold();

    // A monospaced font is known by the placeholder name or by "mono" anywhere in its name. If the
    // bold face is missing the regular one stands in, and if that is missing too the base class
    // decides.
    if (name == juce::Font::getDefaultMonospacedFontName() || name.containsIgnoreCase ("mono"))
    {
        if (bold && f.monoBold != nullptr)
            return f.monoBold;
        if (f.mono != nullptr)
            return f.mono;
    }
    else if (name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName())
    {
        if (bold && f.sansBold != nullptr)
            return f.sansBold;
        if (f.sans != nullptr)
            return f.sans;
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void VeskLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int w, int h, bool vertical,
                                     int thumbStart, int thumbSize, bool over, bool down)
{
    // Just the thumb is painted, as a bar 6 pixels thick in the middle of the strip: 14 pixels of
    // width leave 4 on either side. Hovering and dragging look the same.
    g.setColour (over || down ? theme::accent.withAlpha (0.55f) : theme::gridBar);
    if (vertical)
        g.fillRoundedRectangle (sized ((float) x + (float) w / 2 - 3, (float) thumbStart, 6, (float) thumbSize), 3);
    else
        g.fillRoundedRectangle (sized ((float) thumbStart, (float) y + (float) h / 2 - 3, (float) thumbSize, 6), 3);
}

void VeskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over,
                                            bool down)
{
    using namespace theme;
    // Lives until whichever return is taken, so each style below is dimmed when the button is
    // disabled. The order of the tests counts: lamps, keycaps and the filled styles are settled
    // before the general toggled look, while a toggled "keep" or "pass" gets that look.
    DimScope dim (g, ! b.isEnabled());
    // The pixel left free on each side gives shadows and glows a little room within the button.
    auto r = b.getLocalBounds().toFloat().reduced (1.0f);
    const auto id = b.getComponentID();

    if (id == "mute" || id == "solo")
    {
        const juce::Colour c = id == "mute" ? juce::Colour (0xfff0a35cu) : good;
        // The lamp is a circle across the shorter side: a button of 30 by 20 is inset to 28 by 18
        // and gets a lamp 18 wide, centred, from x = 6 to 24.
        const float d = juce::jmin (r.getWidth(), r.getHeight());
        const auto lamp = juce::Rectangle<float> (d, d).withCentre (r.getCentre());
        if (b.getToggleState())
        {
            g.setColour (c.withAlpha (0.28f));
            g.fillEllipse (lamp.expanded (2));
            g.setGradientFill (juce::ColourGradient (c.brighter (over ? 0.15f : 0.05f), 0, lamp.getY(),
                                                     c.darker (0.14f), 0, lamp.getBottom(), false));
            g.fillEllipse (lamp);
        }
        else
        {
            g.setColour (white.withAlpha (over ? 0.1f : 0.045f));
            g.fillEllipse (lamp);
            g.setColour (white.withAlpha (over ? 0.22f : 0.1f));
            g.drawEllipse (lamp.reduced (0.5f), 1.0f);
        }
        return;
    }

    if (id == "keycap")
    {
        const bool on = b.getToggleState();
        const juce::Colour key = on ? accent : juce::Colour (0xff2c3247u);
        g.setColour (black.withAlpha (0.45f));
        g.fillRoundedRectangle (r.translated (0, 1.2f), 6);
        if (on)
        {
            g.setColour (accent.withAlpha (0.28f));
            g.fillRoundedRectangle (r.expanded (1.5f), 7);
        }
        // The first condition that holds wins, so a lit key keeps its brightness while hovered or
        // pressed. An unlit one brightens under the mouse and goes flat when pressed.
        const float bright = on ? 0.1f : down ? 0.0f : over ? 0.14f : 0.06f;
        // A pressed key sinks by 0.6 while its shadow, highlight and outline stay where they are,
        // which gives the impression of travel.
        const auto body = down ? r.translated (0, 0.6f) : r;
        g.setGradientFill (juce::ColourGradient (key.brighter (bright), 0, body.getY(), key.darker (0.24f), 0,
                                                 body.getBottom(), false));
        g.fillRoundedRectangle (body, 5.5f);
        g.setColour (white.withAlpha (on ? 0.35f : 0.12f));
        g.drawHorizontalLine ((int) std::floor (r.getY()) + 1, r.getX() + 3, r.getRight() - 3);
        g.setColour (black.withAlpha (0.5f));
        g.drawRoundedRectangle (r.reduced (0.5f), 5.5f, 1.0f);
        return;
    }

    if (id == "primary" || id == "danger" || id == "confirm")
    {
        const juce::Colour base = id == "primary" ? accent : id == "danger" ? bad : good;
        const juce::Colour glow = id == "primary" ? accentB : base;
        // Pressing draws the top and bottom edges in by half a pixel each: 1 to 29 becomes 1.5 to
        // 28.5. The glow follows, since it is drawn from the changed rectangle.
        if (down)
            r = r.withHeight (juce::jmax (0.0f, r.getHeight() - 1)).translated (0, 0.5f);
        ring3 (g, r, glow, 8.5f, 1.25f);
        if (id == "primary")
        {
            const float k = over ? 1.0f : 0.92f;
            g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (k), r.getX(), 0,
                                                     accentB.withMultipliedAlpha (k), r.getRight(), 0, false));
        }
        else
        {
            g.setColour (over ? base.brighter (0.12f) : base);
        }
        g.fillRoundedRectangle (r, 7);
        // A gloss over the fill, clear again at 55% of the height, so about 15 pixels down on a
        // button 28 high. It has to follow the fill it lightens.
        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.22f), 0, r.getY(), white.withAlpha (0.0f), 0,
                                                 r.getY() + 0.55f * r.getHeight(), false));
        g.fillRoundedRectangle (r, 7);
        return;
    }

    if (b.getToggleState())
    {
        // The glow comes first and the opaque body then covers whatever falls inside it, leaving a
        // halo.
        glowRing (g, r, accent, 7, 1.5f);
        const auto body = panelHi.interpolatedWith (accent, over ? 0.28f : 0.22f);
        g.setGradientFill (juce::ColourGradient (body.brighter (0.1f), 0, r.getY(), body.darker (0.08f), 0,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, 7);
        // The rectangle passed to brand just fixes where the blend starts and ends; the bar itself
        // is 3 pixels shorter at each end to clear the corners.
        g.setGradientFill (brand ({ r.getX(), r.getY(), r.getWidth(), 2 }, 0.9f));
        g.fillRoundedRectangle (sized (r.getX() + 3, r.getY() + 0.5f, r.getWidth() - 6, 2), 1);
        g.setColour (accent.withAlpha (0.35f));
        g.drawRoundedRectangle (r.reduced (0.5f), 7, 1.0f);
        return;
    }

    // KEEP and PASS: the deck's plain buttons (as Explain and Audition),
    // tinted in the accent and the bad colour and always outlined in it.
    if (id == "keep" || id == "pass")
    {
        const auto hue = id == "keep" ? accent : bad;
        // Pressed outranks hovered, as in the plain style. The fill fades to 55% of this alpha at
        // the bottom, so from 0.22 to about 0.12 at rest.
        const float a = down ? 0.34f : over ? 0.28f : 0.22f;
        g.setGradientFill (juce::ColourGradient (hue.withAlpha (a), 0, r.getY(), hue.withAlpha (0.55f * a), 0,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, 7);
        g.setColour (white.withAlpha (over ? 0.11f : 0.06f));
        g.drawHorizontalLine ((int) std::floor (r.getY()) + 1, r.getX() + 4, r.getRight() - 4);
        if (over || down)
            glowRing (g, r, hue, 6, down ? 1.2f : 0.8f);
        g.setColour (hue.withAlpha (over || down ? 0.7f : 0.5f));
        g.drawRoundedRectangle (r.reduced (0.5f), 7, 1.0f);
        return;
    }

    // The plain style is a translucent tint, so what lies behind the button shows through. At rest
    // its alpha runs from 0.075 to 0.03 and there is no outline; that and the glow appear on hover
    // or press.
    const float a = down ? 0.15f : over ? 0.11f : 0.075f;
    const auto tint = white.interpolatedWith (accent, 0.22f);
    g.setGradientFill (juce::ColourGradient (tint.withAlpha (a), 0, r.getY(), tint.withAlpha (0.4f * a), 0,
                                             r.getBottom(), false));
    g.fillRoundedRectangle (r, 7);
    g.setColour (white.withAlpha (over ? 0.11f : 0.06f));
    g.drawHorizontalLine ((int) std::floor (r.getY()) + 1, r.getX() + 4, r.getRight() - 4);
    if (over || down)
    {
        glowRing (g, r, accent, 6, down ? 1.2f : 0.8f);
        g.setColour (accent.withAlpha (down ? 0.3f : 0.18f));
        g.drawRoundedRectangle (r.reduced (0.5f), 7, 1.0f);
    }
}

void VeskLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    using namespace theme;
    // Background and text are separate calls, so the text needs a dimming layer of its own.
    DimScope dim (g, ! b.isEnabled());
    const auto id = b.getComponentID();
    const bool on = b.getToggleState();
    auto area = b.getLocalBounds();

    if (id == "keycap")
    {
        // A lit key is bright, so its letter turns dark. The ID tests here must name the same
        // styles as drawButtonBackground, or text and fill lose their contrast.
        g.setColour (on ? inset : text.withAlpha (0.88f));
        g.setFont (mono (9.5f, 1));
    }
    else if (id == "mute" || id == "solo")
    {
        g.setColour (on ? inset : textMute.brighter (0.15f));
        g.setFont (ui (9.5f, 1));
    }
    else if (id == "primary" || id == "danger" || id == "confirm")
    {
        g.setColour (inset);
        g.setFont (ui (13.5f, 1));
        area = area.reduced (4, 0);
    }
    else if (id == "keep" || id == "pass")
    {
        g.setColour ((id == "keep" ? accent : bad).brighter (0.45f));
        g.setFont (ui (13));
        area = area.reduced (4, 0);
    }
    else
    {
        // Plain buttons look their text colour up, so a colour set on a single button takes effect
        // here and not in the styles above.
        g.setColour (b.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.setFont (ui (13));
        area = area.reduced (4, 0);
    }
    g.drawText (b.getButtonText(), area, juce::Justification::centred, true);
}

void VeskLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor&)
{
    const auto shape = sized (1, 1, (float) w - 2, (float) h - 2);
    g.setColour (theme::inset);
    g.fillRoundedRectangle (shape, 9);
    // A shadow under the top edge, gone after 7 pixels, makes the field look sunken. It takes the
    // same shape as the fill, so it keeps within the corners.
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.35f), 0, 1, black.withAlpha (0.0f), 0, 8, false));
    g.fillRoundedRectangle (shape, 9);
}

void VeskLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    const auto base = sized (1, 1, (float) w - 2, (float) h - 2);
    const auto outline = sized (1.5f, 1.5f, (float) w - 3, (float) h - 3);
    // Focus adds the outer rings and changes the outline from a faint white to the accent; the
    // outline's place and width stay the same, so nothing shifts.
    if (hasFocusWithin (editor))
    {
        ring3 (g, base, theme::accent, 10.5f, 1.25f);
        g.setColour (theme::accent.withAlpha (0.7f));
    }
    else
    {
        g.setColour (white.withAlpha (0.06f));
    }
    g.drawRoundedRectangle (outline, 9, 1.2f);
}

void VeskLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    using namespace theme;
    const float w = (float) width, h = (float) height;
    g.fillAll (juce::Colours::transparentBlack);
    g.setColour (black.withAlpha (0.5f));
    // The shadow is the body's shape moved down by 2.5 pixels, and the body then covers all but
    // its lower rim.
    g.fillRoundedRectangle (sized (1, 3.5f, w - 2, h - 2), 10);
    const auto body = sized (1, 1, w - 2, h - 2);
    g.setGradientFill (juce::ColourGradient (panelHi.brighter (0.1f), 0, 1, panelHi.darker (0.07f), 0, h, false));
    g.fillRoundedRectangle (body, 10);
    g.setColour (white.withAlpha (0.08f));
    g.drawHorizontalLine (2, 11, w - 11);

    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (body, 10);
        // The stripes and the sheen are plain rows and rectangles, so the body's shape clips them
        // at the round corners. The clip must be lifted again before the outlines, as the outer
        // one lies partly outside the body.
        g.reduceClipRegion (clip);
        if (height >= 5)
        {
            g.setColour (white.withAlpha (0.012f));
            // Every third row from the fourth on: a menu 20 high gets rows 4, 7, 10, 13, 16 and
            // 19.
            for (int row = 4; row < height; row += 3)
                g.drawHorizontalLine (row, 3, w - 3);
        }
        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.06f), 0, 0, white.withAlpha (0.0f), 0, 14, false));
        g.fillRect (0.0f, 0.0f, w, 14.0f);
    }

    g.setColour (white.withAlpha (0.085f));
    g.drawRoundedRectangle (sized (1.5f, 1.5f, w - 3, h - 3), 10, 1);
    g.setColour (accent.withAlpha (0.1f));
    g.drawRoundedRectangle (sized (0.5f, 0.5f, w - 1, h - 1), 10.5f, 1);
}

void VeskLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool separator,
                                         bool active, bool highlighted, bool ticked, bool hasSubMenu,
                                         const juce::String& label, const juce::String& shortcut,
                                         const juce::Drawable*, const juce::Colour* textColour)
{
    using namespace theme;
    const auto r = sized ((float) area.getX() + 4, (float) area.getY() + 1, (float) area.getWidth() - 8,
                          (float) area.getHeight() - 2);
    const float cy = r.getY() + r.getHeight() / 2;

    if (separator)
    {
        g.setColour (line);
        g.drawHorizontalLine ((int) std::floor (cy), r.getX() + 6, r.getRight() - 6);
        return;
    }

    // A blank label that comes with a colour is drawn as a swatch of that colour, with no text,
    // tick or arrow. getIdealPopupMenuItemSize uses the same trimmed test to give such rows their
    // size.
    if (textColour != nullptr && label.trim().isEmpty())
    {
        const auto c = *textColour;
        const auto s = sized (r.getX() + 8, r.getY() + 3, r.getWidth() - 16, r.getHeight() - 6);
        g.setColour (black.withAlpha (0.35f));
        g.fillRoundedRectangle (s.expanded (1), 6);
        g.setGradientFill (juce::ColourGradient (c.brighter (0.15f), 0, s.getY(), c.darker (0.1f), 0, s.getBottom(), false));
        g.fillRoundedRectangle (s, 5);
        g.setColour (white.withAlpha (0.28f));
        // In a row 20 high the swatch is 12 high, so this gloss takes about 4 pixels; the floor of
        // 2 keeps it visible on lower rows.
        g.fillRoundedRectangle (sized (s.getX(), s.getY(), s.getWidth(), juce::jmax (0.34f * s.getHeight(), 2.0f)), 5);
        g.setColour (black.withAlpha (0.45f));
        g.drawRoundedRectangle (s, 5, 1);
        // The ring stands for both hover and selection. A ticked swatch gets the brighter, thicker
        // one whether or not the mouse is over it.
        if (highlighted || ticked)
        {
            g.setColour (white.withAlpha (ticked ? 0.95f : 0.75f));
            g.drawRoundedRectangle (s.expanded (1.5f), 6.5f, ticked ? 1.6f : 1.2f);
        }
        return;
    }

    // An inactive item gets no highlight, so it does not look as if it could be chosen.
    if (active && highlighted)
    {
        g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.26f), r.getX(), 0,
                                                 accentB.withMultipliedAlpha (0.26f), r.getRight(), 0, false));
        g.fillRoundedRectangle (r, 6);
        g.setColour (white.withAlpha (0.07f));
        g.drawHorizontalLine ((int) std::floor (r.getY()) + 1, r.getX() + 6, r.getRight() - 6);
        g.setColour (accent.withAlpha (0.85f));
        g.fillRoundedRectangle (sized (r.getX() + 1, r.getY() + 3.5f, 2.5f, r.getHeight() - 7), 1.2f);
    }

    // Being inactive outranks a colour of the item's own, and that in turn outranks the highlight
    // colour.
    const juce::Colour tc = ! active ? textMute : textColour != nullptr ? *textColour : highlighted ? text : textDim;
    float tx = r.getX() + 12;
    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (r.getX() + 5.5f, cy + 0.2f);
        tick.lineTo (r.getX() + 8, cy + 2.8f);
        tick.lineTo (r.getX() + 12.6f, cy - 2.8f);
        g.setColour (accentB);
        g.strokePath (tick, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // The tick ends 12.6 pixels in, just past where text normally starts, so the label moves
        // from 12 to 21.
        tx += 9;
    }
    // The right limit for label, shortcut and arrow, 12 pixels inside the row. An area 200 wide
    // starting at 0 has its row from 4 to 196, which puts this at 184.
    const float R = r.getX() + 12 + (r.getWidth() - 24);
    g.setColour (tc);
    g.setFont (ui (13, active && highlighted ? 1 : 0));
    g.drawText (label, sized (tx, r.getY(), R - tx, r.getHeight()), juce::Justification::centredLeft, true);

    if (shortcut.isNotEmpty())
    {
        const auto f = mono (9.5f, 1);
        const float kw = measure (f, shortcut);
        // The key cap is set against the right limit and grows leftwards with its text, with 5
        // pixels of padding on either side.
        const auto key = sized (R - kw - 10, cy - 8, kw + 10, 16);
        g.setColour (inset.withAlpha (0.85f));
        g.fillRoundedRectangle (key, 4);
        g.setColour (white.withAlpha (0.08f));
        g.drawRoundedRectangle (sized (key.getX() + 0.5f, key.getY() + 0.5f, key.getWidth() - 1, 15), 4, 1);
        g.setColour (textDim);
        g.setFont (f);
        g.drawText (shortcut, key, juce::Justification::centred, false);
    }

    if (hasSubMenu)
    {
        juce::Path arrow;
        arrow.addTriangle (R - 6, cy - 3.5f, R - 6, cy + 3.5f, R - 1, cy);
        g.setColour (highlighted ? text : textDim);
        g.fillPath (arrow);
    }
}

void VeskLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& name)
{
    using namespace theme;
    const auto r = sized ((float) area.getX() + 10, (float) area.getY(), (float) area.getWidth() - 20,
                          (float) area.getHeight());
    g.setColour (accent.withAlpha (0.85f));
    g.fillRoundedRectangle (r.getX() - 2, r.getY() + r.getHeight() / 2 - 4, 3, 8, 1.5f);
    g.setColour (textMute.brighter (0.15f));
    g.setFont (caps (9));
    // The caps font just sets weight and spacing, so the name is upper-cased here.
    g.drawText (name.toUpperCase(), sized (r.getX() + 8, r.getY(), r.getWidth() - 8, r.getHeight()),
                juce::Justification::centredLeft, true);
    g.setColour (white.withAlpha (0.05f));
    g.drawHorizontalLine ((int) std::floor (r.getBottom()) - 1, r.getX(), r.getRight());
}

void VeskLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool separator, int standardHeight,
                                                 int& width, int& height)
{
    // The base class sizes the row first and the rest adjusts its answer; separators keep it as it
    // is.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, separator, standardHeight, width, height);
    if (separator)
        return;
    if (text.trim().isNotEmpty())
    {
        // Text rows are at least 24 high and get 14 pixels more width for the margins
        // drawPopupMenuItem leaves.
        height = juce::jmax (height, 24);
        width += 14;
    }
    else
    {
        // Swatch rows have no text to measure, so they get a fixed height of 20, whatever the
        // standard height, and a width of at least 150.
        height = 20;
        width = juce::jmax (width, 150);
    }
}

void VeskLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int w, int h, bool, juce::MenuBarComponent&)
{
    // A bar narrower than 600 pixels paints no background, so whatever is behind it shows.
    if (w < 600)
        return;
    g.setGradientFill (juce::ColourGradient (theme::bgHi.brighter (0.035f), 0, 0, theme::bgHi, 0, (float) h, false));
    g.fillRect (0, 0, w, h);
    g.setColour (theme::line.withAlpha (0.7f));
    g.drawHorizontalLine (h - 1, 0, (float) w);
}

juce::Font VeskLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    // JUCE's default item width is measured with this font, and drawMenuBarItem sets the same one
    // itself. If one changes alone, titles may be cut short or spaced unevenly.
    return theme::ui (13);
}

void VeskLookAndFeel::drawMenuBarItem (juce::Graphics& g, int w, int h, int, const juce::String& label, bool over,
                                       bool open, bool, juce::MenuBarComponent&)
{
    using namespace theme;
    const auto p = sized (2, 3, (float) w - 4, (float) h - 6);
    // An open menu keeps its look while the mouse is over its title, since this is tested before
    // hover.
    if (open)
    {
        g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.24f), p.getX(), 0,
                                                 accentB.withMultipliedAlpha (0.24f), p.getRight(), 0, false));
        g.fillRoundedRectangle (p, 5);
        g.setColour (accent.withAlpha (0.45f));
        g.drawRoundedRectangle (sized (2.5f, 3.5f, p.getWidth() - 1, p.getHeight() - 1), 5, 1);
        g.setColour (text);
    }
    else if (over)
    {
        g.setColour (white.withAlpha (0.06f));
        g.fillRoundedRectangle (p, 5);
        g.setColour (text.withAlpha (0.9f));
    }
    else
    {
        g.setColour (textDim);
    }
    g.setFont (ui (13));
    g.drawText (label, 0, 0, w, h, juce::Justification::centred, true);
}

int VeskLookAndFeel::getPopupMenuBorderSize()
{
    // Keeps the items clear of the outlines and rounded corners that drawPopupMenuBackground
    // paints.
    return 7;
}

void VeskLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;
    g.setColour (theme::inset.withAlpha (0.55f));
    g.fillRoundedRectangle (sized (1, 1, w - 2, h - 2), 7);
    g.setColour (hasFocusWithin (box) ? theme::accent.withAlpha (0.55f) : white.withAlpha (0.075f));
    g.drawRoundedRectangle (sized (1.5f, 1.5f, w - 3, h - 3), 7, 1);
    juce::Path chevron;
    // The arrow is placed from the right edge and ignores the button area JUCE passes in: in a box
    // 120 wide it runs from 102 to 110 with its point at 106.
    chevron.startNewSubPath (w - 18, h / 2 - 2);
    chevron.lineTo (w - 14, h / 2 + 2.5f);
    chevron.lineTo (w - 10, h / 2 - 2);
    g.setColour (theme::accent);
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font VeskLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return theme::ui (13);
}

VeskLookAndFeel::SevenSegColumns VeskLookAndFeel::sevenSegColumns (float labelWidth)
{
    // The 2 and the 16 are the margins drawLabel takes off the width, so they must change
    // together. A label 100 wide leaves 82, split into 60 for digits and 22 for the caption. At 30
    // wide 12 are left, and the caption takes them all.
    const float inner = juce::jmax (0.0f, juce::jmax (0.0f, labelWidth - 2) - 16);
    const float c = juce::jmin (22.0f, inner);
    return { juce::jmax (0.0f, inner - c), c };
}

void VeskLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    using namespace theme;
    if (label.getComponentID() != "sevenseg")
    {
        // Labels without the ID go to the V2 painter by name, past any drawing a later base class
        // might add.
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto r = label.getLocalBounds().toFloat().reduced (1);
    g.setColour (inset);
    g.fillRoundedRectangle (r, 6);
    g.setColour (accent.withAlpha (0.1f));
    g.fillRoundedRectangle (r.reduced (2), 4.5f);
    g.setColour (line);
    g.drawRoundedRectangle (r, 6, 1);

    // During editing the label's text field is on top, so the panel is painted but the digits are
    // left out; otherwise both would show.
    if (label.isBeingEdited())
        return;

    // For a label of 100 by 30 this is 82 by 18 starting at x = 9. The digits then end at 69,
    // which is where the caption column begins.
    const auto i = sized (r.getX() + 8, r.getY() + 5, r.getWidth() - 16, r.getHeight() - 10);
    const auto cols = sevenSegColumns (label.getWidth() * 1.0f);
    sevenSeg (g, sized (i.getX(), i.getY(), cols.digits, i.getHeight()), label.getText(), accent.brighter (0.35f));
    g.setColour (textMute);
    g.setFont (caps (6.5f));
    g.drawText (label.getName(), sized (i.getRight() - cols.caption, i.getY(), cols.caption, i.getHeight()).toNearestInt(),
                juce::Justification::bottomLeft, true);
}

void VeskLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float pos, float minPos,
                                        float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The other slider styles keep the base class's drawing; what follows assumes that pos is an x
    // coordinate.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, xi, yi, wi, hi, pos, minPos, maxPos, style, slider);
        return;
    }
    using namespace theme;
    const float x = (float) xi, w = (float) wi;
    const float cy = (float) yi + (float) hi / 2, ty = cy - 1.75f;
    g.setColour (inset);
    g.fillRoundedRectangle (sized (x, ty - 0.75f, w, 5), 2.4f);
    g.setColour (grid.brighter (0.06f));
    g.fillRoundedRectangle (sized (x, ty, w, 3.5f), 2);

    float o = x;
    const double mn = slider.getMinimum(), mx = slider.getMaximum();
    // A range that spans zero is filled from zero instead of from the left end: -24 to 6 on a
    // track 200 wide starts at 160. This is zero's place on an unskewed range.
    if (mn < 0 && mx > 0)
        o = x + w * (float) ((0 - mn) / (mx - mn));
    const auto track = slider.findColour (juce::Slider::trackColourId);
    g.setColour (track);
    // The smaller x and the absolute distance make the fill work on either side of the origin.
    g.fillRoundedRectangle (sized (juce::jmin (pos, o), ty, std::abs (pos - o), 3.5f), 2);

    // Two soft discs lie under the thumb, drawn from the largest to the smallest so that each
    // stays visible as a ring.
    g.setColour (track.withAlpha (0.16f));
    g.fillEllipse (pos - 10, cy - 10, 20, 20);
    g.setColour (track.withAlpha (0.45f));
    g.fillEllipse (pos - 7, cy - 7, 14, 14);
    g.setColour (text);
    g.fillEllipse (pos - 4.5f, cy - 4.5f, 9, 9);
    g.setColour (inset);
    g.drawEllipse (pos - 4.5f, cy - 4.5f, 9, 9, 1);
}

void VeskLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float pos, float start,
                                        float end, juce::Slider&)
{
    using namespace theme;
    // The 4 pixels kept free on each side hold what reaches past the arc: half of its widest
    // stroke, 3.25, and the dot at its end, 2.5. With no room left, nothing is drawn.
    const float d = (float) juce::jmin (w, h) - 8;
    if (d <= 0)
        return;
    const float R = d / 2;
    const auto square = juce::Rectangle<float> (d, d).withCentre (
        juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h).reduced (4).getCentre());
    const float cx = square.getCentreX(), cy = square.getCentreY();
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;

    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, R, R, 0, start, end, true);
    g.setColour (inset);
    g.strokePath (trackArc, juce::PathStrokeType (4.5f, curved, juce::PathStrokeType::rounded));

    // Here pos is a share from 0 to 1, not a pixel position. With JUCE's usual sweep of 1.2 pi to
    // 2.8 pi, halfway gives 2 pi, which points straight up.
    const float a = start + pos * (end - start);
    juce::Path value;
    value.addCentredArc (cx, cy, R, R, 0, start, a, true);
    g.setColour (accent.withAlpha (0.18f));
    g.strokePath (value, juce::PathStrokeType (6.5f, curved, juce::PathStrokeType::rounded));
    g.setGradientFill (juce::ColourGradient (accent, square.getX(), 0, accentB, square.getRight(), 0, false));
    g.strokePath (value, juce::PathStrokeType (3.0f, curved, juce::PathStrokeType::rounded));

    // The knob is smaller than the arc by 28% of the radius all round: a diameter of 40 gives a
    // knob of 28.8 and a gap of 5.6.
    const float kd = d - 0.56f * R;
    const auto knob = juce::Rectangle<float> (kd, kd).withCentre ({ cx, cy });
    g.setGradientFill (juce::ColourGradient (panelHi.brighter (0.18f), 0, knob.getY(), panel.darker (0.2f), 0,
                                             knob.getBottom(), false));
    g.fillEllipse (knob);
    g.setColour (line.brighter (0.15f));
    g.drawEllipse (knob.reduced (0.5f), 1);

    // A point at distance L from the centre along the current angle. Angles run clockwise from the
    // top and y grows downwards, hence sine for x and minus cosine for y.
    auto at = [&] (float L) { return juce::Point<float> (cx + L * std::sin (a), cy - L * std::cos (a)); };
    g.setColour (text);
    g.drawLine (juce::Line<float> (at (0.32f * kd), at (kd / 2 - 2)), 2.2f);
    const auto tip = at (R - 1);
    g.setColour (accentB.withAlpha (0.55f));
    g.fillEllipse (tip.x - 3.5f, tip.y - 3.5f, 7, 7);
    g.setColour (white);
    g.fillEllipse (tip.x - 1.5f, tip.y - 1.5f, 3, 3);
}

juce::TextLayout VeskLookAndFeel::layoutTooltipText (const juce::String& text) const
{
    juce::AttributedString s;
    s.append (text, theme::ui (12), theme::text.withAlpha (0.95f));
    juce::TextLayout layout;
    // Lines wrap at 300 pixels. Both the bounds and the painting come through here, so the box is
    // measured with the same line breaks it is drawn with.
    layout.createLayout (s, 300.0f);
    return layout;
}

juce::Rectangle<int> VeskLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> p,
                                                        juce::Rectangle<int> parent)
{
    const auto layout = layoutTooltipText (text);
    const int lw = (int) std::ceil (layout.getWidth());
    const int lh = (int) std::ceil (layout.getHeight());
    // The extra 24 and 15 are the margins of 12 and 7.5 that drawTooltip leaves on each side. A
    // parent smaller than the tip limits the box.
    const int w = juce::jmin (lw + 24, parent.getWidth());
    const int h = juce::jmin (lh + 15, parent.getHeight());
    // The tip opens towards the roomier side of the pointer. At x = 700 in a parent 800 wide, a
    // text 100 wide starts at 564 and its box ends at 688, 12 short of the pointer.
    int x = p.x < parent.getCentreX() ? p.x + 18 : p.x - 36 - lw;
    int y = p.y < parent.getCentreY() ? p.y + 22 : p.y - 23 - lh;
    // Limiting the box to the parent's size above is what lets both edges be satisfied here.
    x = juce::jmax (parent.getX(), juce::jmin (x, parent.getRight() - w));
    y = juce::jmax (parent.getY(), juce::jmin (y, parent.getBottom() - h));
    return { x, y, w, h };
}

void VeskLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    using namespace theme;
    const float w = (float) width, h = (float) height;
    g.setColour (black.withAlpha (0.32f));
    // The shadow is drawn first, 1.5 pixels lower than the body that covers most of it.
    g.fillRoundedRectangle (sized (0, 1.5f, w, h), 9);
    g.setGradientFill (juce::ColourGradient (panelHi.brighter (0.07f), 0, 0, panelHi.darker (0.05f), 0, h, false));
    g.fillRoundedRectangle (sized (1, 1, w - 2, h - 2), 8);
    g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.6f), 5, 0,
                                             accentB.withMultipliedAlpha (0.6f), w - 5, 0, false));
    g.fillRoundedRectangle (sized (5, 1.5f, w - 10, 1.6f), 0.8f);
    g.setColour (white.withAlpha (0.07f));
    g.drawRoundedRectangle (sized (1.5f, 1.5f, w - 3, h - 3), 8, 1);
    // The text is laid out again on each paint, in the area left by the margins getTooltipBounds
    // added.
    layoutTooltipText (text).draw (g, sized (12, 7.5f, w - 24, h - 15));
}

juce::CaretComponent* VeskLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caller takes ownership of the caret, as JUCE expects of this method. With a null owner
    // TextCaret has no focus to follow and counts as shown.
    return new TextCaret (keyFocusOwner);
}
