/*
 * Lays out, draws and hit-tests a paged strip of pads. PadPaging does the arithmetic from a count,
 * an asked page and a width; PadGrid fills a new one from its callbacks for each event and each
 * paint, so drawing and clicks share one layout. The asked page is shared state: clicks, the wheel
 * and tick() write it, and readers go through current(), which clamps it. tick() polls the
 * callbacks for a new active pad or count, then keeps the active pad repainting so its pulse
 * moves.
 */
#include "arrange/ScenePads.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{

int PadPaging::current() const noexcept
{
    // The upper clamp below would let a negative page through, and first() would then be negative.
    if (page < 0)
        return 0;
    return juce::jmin (page, juce::jmax (pages(), 1) - 1);
}

int PadPaging::onPage() const noexcept
{
    // A short last page has fewer, wider pads: with 11 pads, page 1 starts at 8 and holds 3. The
    // floor of 1 keeps padWidth() from dividing by zero when there are no pads.
    return juce::jmax (1, juce::jmin (8, juce::jmax (count, 1) - first()));
}

int PadPaging::padAt (int x) const noexcept
{
    const int w = padWidth();
    // A strip narrower than its pads gives width 0, which would divide by zero below. A small
    // negative x would round to 0 and hit the first pad.
    if (w < 1 || x < 0)
        return -1;
    const int i = first() + x / w;
    // Integer widths leave a strip at the right that belongs to no pad: 100 px over 8 pads gives
    // 12 px each, so x = 97 computes slot 8 and is refused. With no pads this can still return 0,
    // so callers check the real count.
    return i >= first() && i < juce::jmin (first() + 8, juce::jmax (count, 1)) ? i : -1;
}

//==============================================================================
PadGrid::PadGrid()
{
    // The playing pad pulses; at rest the watch beat notices a new one.
    FrameTick::Client c;
    c.moving = [this] { return isShowing() && activePad() >= 0; };
    c.frame = [this] (int frames) {
        // Several steps can be due in one frame, or none; each due step runs tick() once.
        for (int i = steps.take (frames); i > 0; --i)
            tick();
    };
    c.watches = true;
    frameTick = FrameTick::join (std::move (c));
}

// The client's lambdas capture this, so the subscription is dropped before the members they use go
// away.
PadGrid::~PadGrid() { frameTick.reset(); }

PadPaging PadGrid::paging() const
{
    PadPaging p;
    p.count = padCount();
    // Passed on as asked, possibly past the end after scenes were removed; current() clamps it on
    // reading.
    p.page = page;
    p.width = getWidth();
    return p;
}

void PadGrid::mouseMove (const juce::MouseEvent& e)
{
    const int i = padAt (e.getPosition());
    if (i != hoverPad)
    {
        hoverPad = i;
        repaint();
    }
}

void PadGrid::mouseExit (const juce::MouseEvent&)
{
    hoverPad = -1;
    repaint();
}

void PadGrid::mouseDown (const juce::MouseEvent& e)
{
    const auto pg = paging();
    const auto p = e.getPosition();
    // The page switch lies over the pads, so it is tested first and returns, or the press would
    // also launch the pad beneath. These limits match pageSwitchBounds(), where paint() draws the
    // box; change both together.
    if (pg.pages() >= 2 && p.x >= getWidth() - 40 && p.x < getWidth() - 4 && p.y >= 2 && p.y <= 15)
    {
        // Steps from the clamped page and wraps: on the last of 3 pages, (2 + 1) % 3 goes back to
        // 0.
        page = (pg.current() + 1) % pg.pages();
        repaint();
        return;
    }
    const int i = pg.padAt (p.x);
    if (i >= 0 && onPad && i < pg.count)
        onPad (i);
}

void PadGrid::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w)
{
    const auto pg = paging();
    if (pg.pages() < 2)
        return;
    // Unlike the page switch, the wheel stops at the first and last page.
    const int next = juce::jlimit (0, pg.pages() - 1, pg.current() + (w.deltaY < 0.0f ? 1 : -1));
    if (next != pg.current())
    {
        page = next;
        repaint();
    }
}

void PadGrid::tick()
{
    const int a = activePad(), c = padCount();
    // The page follows the active pad only when that pad or the count changes, so a user can page
    // away from a playing scene without being pulled back at the next step.
    if (a != seenActive || c != seenCount)
    {
        PadPaging pg;
        pg.count = c;
        if (a >= 0 && pg.pages() >= 2)
            page = a / 8;
        seenActive = a;
        seenCount = c;
        repaint();
        return;
    }
    const auto pg = paging();
    if (a >= 0 && c >= 1 && a >= pg.first() && a < pg.first() + pg.onPage())
    {
        const int w = pg.padWidth();
        // Repaints only the active pad's slot, with 4 px around it for the glow and outline. An
        // active pad on another page needs no repaint.
        repaint (w * (a - pg.first()) - 4, -4, w + 8, getHeight() + 8);
    }
}

void PadGrid::paint (juce::Graphics& g)
{
    const auto pg = paging();
    if (pg.count <= 0)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.setFont (theme::ui (11, juce::Font::plain));
        g.drawText (juce::CharPointer_UTF8 ("no scenes yet \xe2\x80\x94 MAKE a track, import a song, or build a loop machine"),
                    getLocalBounds(), juce::Justification::centred, true);
        return;
    }
    const int w = pg.padWidth(), h = getHeight();
    const int active = activePad();
    for (int i = pg.first(); i < pg.first() + pg.onPage() && i < pg.count; ++i)
    {
        // The colour follows the scene's index, not its place on the page, and repeats after ten
        // pads.
        const auto ci = theme::trackColour ((i + 3) % 10).withRotatedHue (0.02f);
        // Each slot is w wide and the pad is inset by 3 px, so x - 3 below is the slot's left
        // edge, where the glow starts.
        const float x = (float) (w * (i - pg.first()) + 3);
        const juce::Rectangle<float> r (x, 3.0f, (float) juce::jmax (0, w - 6), (float) juce::jmax (0, h - 6));
        const bool hovered = i == hoverPad;
        const bool isActive = i == active;
        if (isActive)
        {
            // Maps the sine to 0..1, one pulse in about 1.26 seconds. It reads the clock rather
            // than counting steps, so extra repaints don't speed it up.
            const float q = (float) std::sin (juce::Time::getMillisecondCounter() * 0.005) * 0.5f + 0.5f;
            g.setColour (theme::accentB.withAlpha (q * 0.12f + 0.18f));
            g.fillRoundedRectangle (x - 3.0f, 0.0f, (float) w, (float) h, 11.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2437c8), x, 3.0f, juce::Colour (0xff8a4dff),
                                                     r.getRight(), r.getBottom(), false));
            g.fillRoundedRectangle (r, 9.0f);
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawLine (x + 8, 4.0f, x + (float) w - 14, 4.0f);
            g.setColour (juce::Colour (0xff8a4dff).withAlpha (q * 0.3f + 0.55f));
            g.drawRoundedRectangle (x - 1.5f, 1.5f, r.getWidth() + 3.0f, r.getHeight() + 3.0f, 10.0f, 2.0f);
        }
        else
        {
            auto top = theme::panelHi.interpolatedWith (ci, hovered ? 0.16f : 0.10f);
            if (hovered)
                top = top.brighter (0.06f);
            const auto bottom = theme::panel.interpolatedWith (ci, hovered ? 0.10f : 0.055f).darker (0.06f);
            g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r, 9.0f);
            g.setGradientFill (juce::ColourGradient (ci.withAlpha (hovered ? 0.20f : 0.13f), 0.0f, r.getY(),
                                                     ci.withAlpha (0.0f), 0.0f, r.getY() + r.getHeight() * 0.72f, false));
            g.fillRoundedRectangle (r, 9.0f);
            g.setColour (ci.withAlpha (hovered ? 1.0f : 0.8f));
            g.fillRoundedRectangle (x + 7, 5.0f, r.getWidth() - 14, 2.5f, 1.25f);
            g.setColour (ci.withAlpha (hovered ? 0.6f : 0.24f));
            g.drawRoundedRectangle (r, 9.0f, 1.2f);
        }
        // Without a label callback the pad shows its 1-based number.
        const auto label = onPadLabel ? onPadLabel (i) : juce::String (i + 1);
        g.setColour (isActive ? juce::Colours::white : juce::Colours::white.withAlpha (hovered ? 0.9f : 0.72f));
        g.setFont (theme::ui (12.5f, isActive || hovered ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText (label, (int) x + 8, 11, (int) r.getWidth() - 16, (int) r.getHeight() - 16,
                          juce::Justification::centred, 2);
        const juce::Rectangle<float> badge (x + 5, 8.0f, 15.0f, 13.0f);
        g.setColour (isActive ? juce::Colours::black.withAlpha (0.25f) : ci.withAlpha (0.16f));
        g.fillRoundedRectangle (badge, 4.0f);
        g.setColour (isActive ? juce::Colours::white : ci.brighter (0.2f));
        g.setFont (theme::mono (8.5f, juce::Font::bold));
        g.drawText (juce::String (i + 1), badge, juce::Justification::centred);
    }
    // Drawn after the pads so that it stays on top, and under the same two-page condition that
    // mouseDown() uses.
    if (pg.pages() >= 2)
    {
        const auto box = pageSwitchBounds().toFloat();
        g.setColour (theme::panel.withAlpha (0.85f));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.setFont (theme::mono (8.5f, juce::Font::bold));
        g.drawText (juce::String (pg.current() + 1) + "/" + juce::String (pg.pages()), box, juce::Justification::centred);
    }
}

} // namespace veskdaw
