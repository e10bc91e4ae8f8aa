/*
 * Marks the lanes a take changes with tinted panes and plays a short flash over them. gatherPanes
 * turns lane candidates into matching lists of rectangles and names, and setPanes stores these
 * with the times at which panes and modes began. paint works out the fades and the pulse from the
 * clock and those times, while tick asks for the repaints and hides the component once nothing is
 * left to show. Until the first tick, panes are drawn at full strength and flash does nothing.
 */
#include "GhostGlass.h"
#include <song/RunSettings.h>

#include "commands/look/Theme.h"

#include <cmath>

namespace
{
// Below 0 the run settings decide, 1 forces still frames, and other values force animation.
int instantOverride = -1;
// Expects t from 0 to 1; the callers cap it at 1. Both ends are eased: 0.25 gives 0.0625 * 2.5,
// about 0.16, and 0.5 stays 0.5.
float smoothstep (float t) { return t * t * (3.0f - 2.0f * t); }
juce::Colour modeColour (int m) { return m == 1 ? theme::accentB : m == 3 ? theme::good : theme::accent; }
} // namespace

int ghostModeFor (bool streamingShown, bool pending, bool auditioning, bool listeningLive)
{
    // The order of the tests sets the priority: a pending take that is being auditioned gives 3,
    // not 2.
    if (auditioning || listeningLive)
        return 3;
    if (pending)
        return 2;
    return streamingShown ? 1 : 0;
}

bool diffShowsPane (const TrackDiff* d)
{
    return d != nullptr && (! d->added.empty() || ! d->removed.empty() || ! d->changes.isEmpty());
}

bool diffChangesLane (const TrackDiff* d)
{
    // A take that alters only automation counts as a change here, though diffShowsPane gives its
    // lane no pane.
    return diffShowsPane (d) || (d != nullptr && ! d->automation.empty());
}

void thinNotes (std::vector<veskdaw::SongNote>& out, const std::vector<veskdaw::SongNote>& in)
{
    const size_t n = in.size();
    if (n <= 4000)
    {
        out = in;
        return;
    }
    out.clear();
    out.reserve (4000);
    // Rounding the step up keeps the result within the limit: 4,001 notes give a step of 2 and
    // 2,001 notes out, where rounding down would give 1 and keep them all.
    const size_t k = (n + 3999) / 4000;
    for (size_t i = 0; i < n; i += k)
        out.push_back (in[i]);
}

void gatherPanes (const std::vector<PaneLane>& lanes, juce::Rectangle<int> region,
                  std::vector<juce::Rectangle<int>>& panes, juce::StringArray& names)
{
    panes.clear();
    names.clear();
    for (const auto& l : lanes)
    {
        if (! diffShowsPane (l.diff) || ! l.visible || l.bounds.getWidth() <= 0 || l.bounds.getHeight() <= 0)
            continue;
        const int x0 = std::max (l.bounds.getX(), region.getX()), x1 = std::min (l.bounds.getRight(), region.getRight());
        const int y0 = std::max (l.bounds.getY(), region.getY()), y1 = std::min (l.bounds.getBottom(), region.getBottom());
        // A zero width gets through here; paint skips such a pane because its inset rectangle is
        // empty.
        if (x1 - x0 < 0 || y1 - y0 < 11)
            continue;
        // Both lists must grow together, since paneAlpha finds a pane's name by the pane's index.
        panes.push_back ({ x0, y0, x1 - x0, y1 - y0 });
        names.add (l.name);
    }
}

bool GhostGlass::instant()
{
    const bool fromEnv = veskdaw::runSettings().stillFrames();
    return instantOverride < 0 ? fromEnv : instantOverride == 1;
}

void GhostGlass::setInstantForTesting (int m) { instantOverride = m; }

GhostGlass::GhostGlass()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
}

void GhostGlass::setPanes (std::vector<juce::Rectangle<int>> newPanes, int newMode, const juce::StringArray& names)
{
    const auto now = clock();
    if (newMode != mode)
    {
        prevMode = mode;
        modeChangedMs = now;
    }
    std::map<juce::String, juce::uint32> seen;
    for (const auto& n : names)
    {
        // A known name keeps its first time, so a pane that only moves does not fade in again.
        // Names absent from this call are forgotten and fade in afresh if they return.
        auto it = paneSeen.find (n);
        seen[n] = it != paneSeen.end() ? it->second : now;
    }
    paneSeen = std::move (seen);
    panes = std::move (newPanes);
    paneNames = names;
    mode = newMode;
    // A running flash keeps the glass visible even without panes; tick hides it when the flash
    // ends.
    setVisible ((mode != 0 && ! panes.empty()) || ! flashRects.empty());
    repaint();
}

void GhostGlass::flash (bool kept)
{
    // Only tick ends a flash, so none starts before ticks arrive.
    if (instant() || ! ticking || panes.empty())
        return;
    // The copy lets the flash outlast the panes. Call this before setPanes empties them, or there
    // is nothing to flash.
    flashRects = panes;
    flashKept = kept;
    flashStartMs = clock();
    flashMs = kept ? 470 : 380;
    setVisible (true);
    toFront (false);
    repaint();
}

float GhostGlass::paneAlpha (int index, juce::uint32 now) const
{
    if (instant() || ! ticking || index >= paneNames.size())
        return 1.0f;
    auto it = paneSeen.find (paneNames[index]);
    if (it == paneSeen.end())
        return 1.0f;
    // The unsigned difference stays right when the millisecond counter wraps. A pane first seen 50
    // ms ago has t = 0.25 and an alpha of about 0.16.
    return smoothstep (std::min ((float) (juce::uint32) (now - it->second) / 200.0f, 1.0f));
}

void GhostGlass::tick()
{
    // Set before the visibility test, so ticks count even while the glass is hidden.
    ticking = true;
    if (! isVisible())
        return;
    const auto now = clock();
    if (! flashRects.empty())
    {
        // The margin of 10 covers the passed take's flash, which sinks up to 6 px below its pane.
        if ((juce::uint32) (now - flashStartMs) < (juce::uint32) flashMs)
            for (const auto& r : flashRects)
                repaint (r.expanded (10));
        else
        {
            flashRects.clear();
            if (mode == 0 || panes.empty())
            {
                setVisible (false);
                return;
            }
        }
    }
    if (mode == 0)
    {
        if (flashRects.empty())
            setVisible (false);
        return;
    }
    if (! instant())
    {
        // A change of mode recolours whole panes, so they are repainted in full and the smaller
        // repaints below are not needed.
        if (mode != prevMode && (juce::uint32) (now - modeChangedMs) < 220)
        {
            for (const auto& p : panes)
                repaint (p.expanded (2));
            return;
        }
        for (int i = 0; i < (int) panes.size(); ++i)
            if (paneAlpha (i, now) < 0.995f)
                repaint (panes[(size_t) i].expanded (2));
    }
    // At rest only the outline and the tab pulse, so every third tick repaints four border strips.
    // The top one reaches 18 px into the pane, enough for the 15 px tab that starts 2 px down.
    if (++tickCount % 3 == 0)
        for (const auto& p : panes)
        {
            repaint (p.getX() - 2, p.getY() - 2, p.getWidth() + 4, std::min (p.getHeight() + 4, 20));
            repaint (p.getX() - 2, p.getBottom() - 3, p.getWidth() + 4, 5);
            repaint (p.getX() - 2, p.getY() - 2, 5, p.getHeight() + 4);
            repaint (p.getRight() - 3, p.getY() - 2, 5, p.getHeight() + 4);
        }
}

void GhostGlass::paintFlash (juce::Graphics& g, float t)
{
    const auto F = flashKept ? theme::good : theme::bad;
    const float f = 1.0f - t;
    for (const auto& fr : flashRects)
    {
        auto r = fr.toFloat().reduced (1.0f);
        if (r.isEmpty())
            continue;
        if (flashKept)
        {
            g.setColour (F.withAlpha (0.16f * f));
            g.fillRoundedRectangle (r, 7.0f);
            g.setColour (F.withAlpha (0.8f * f));
            g.drawRoundedRectangle (r, 7.0f, 1.5f);
            // sx is the left end of a 48 px band whose centre runs from the left edge to the
            // right: in a pane 200 wide at x = 0, t = 0.5 gives 76 and a centre of 100.
            const float sx = r.getX() + t * r.getWidth() - 24.0f, c = r.getCentreY();
            juce::ColourGradient grad (F.withAlpha (0.0f), sx, c, F.withAlpha (0.0f), sx + 48.0f, c, false);
            grad.addColour (0.5, juce::Colours::white.withAlpha (0.55f * std::sin (juce::MathConstants<float>::pi * t)));
            // At either end of the sweep half the band lies outside the pane, so it is clipped;
            // the saved state lifts the clip again before the next rectangle.
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (r.getSmallestIntegerContainer());
            g.setGradientFill (grad);
            g.fillRect (sx, r.getY(), 48.0f, r.getHeight());
        }
        else
        {
            const float s = 0.16f * t * std::min (r.getWidth(), r.getHeight());
            const auto r2 = juce::Rectangle<float> (r.getX() + s, r.getY() + s + 6.0f * t, std::max (r.getWidth() - 2 * s, 0.0f),
                                                    std::max (r.getHeight() - 2 * s, 0.0f));
            g.setColour (F.withAlpha (0.15f * f));
            g.fillRoundedRectangle (r2, 7.0f);
            g.setColour (F.withAlpha (0.6f * f));
            g.drawRoundedRectangle (r2, 7.0f, 1.4f);
        }
    }
}

void GhostGlass::paint (juce::Graphics& g)
{
    const auto now = clock();
    // Drawn before the mode test, because a flash may run on after the take is gone.
    if (! flashRects.empty())
        paintFlash (g, juce::jlimit (0.0f, 1.0f, (float) (juce::uint32) (now - flashStartMs) / (float) std::max (flashMs, 1)));
    if (mode == 0)
        return;
    const float q = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) (now % 1600u) / 1600.0f) + 0.5f;
    const float m = (instant() || ! ticking) ? 1.0f : smoothstep (std::min ((float) (juce::uint32) (now - modeChangedMs) / 220.0f, 1.0f));
    // Coming from mode 0 there is no earlier colour to blend from, so the new mode's own is used
    // at once.
    const auto G = modeColour (prevMode != 0 ? prevMode : mode).interpolatedWith (modeColour (mode), m);
    // Strength of the glass filling: 1 in modes other than 3, 0 in mode 3, which keeps only
    // outline and tab. Going from 2 to 3, k is 1 - m.
    const float k = (prevMode != 3 ? 1.0f : 0.0f) + ((mode != 3 ? 1.0f : 0.0f) - (prevMode != 3 ? 1.0f : 0.0f)) * m;

    for (int i = 0; i < (int) panes.size(); ++i)
    {
        const auto& p = panes[(size_t) i];
        auto r = juce::Rectangle<float> ((float) p.getX() + 1.0f, (float) p.getY() + 1.0f, std::max (p.getWidth() - 2.0f, 0.0f),
                                         std::max (p.getHeight() - 2.0f, 0.0f));
        if (r.isEmpty())
            continue;
        const float a = paneAlpha (i, now);
        const bool layer = a < 0.995f;
        if (layer)
        {
            // A new pane grows into place from up to 3 px inside its bounds, and the layer fades
            // its overlapping shapes as one.
            r = r.reduced (3.0f * (1.0f - a));
            g.beginTransparencyLayer (a);
        }
        if (k > 0.001f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.037f * k));
            g.fillRoundedRectangle (r, 7.0f);
            g.setColour (G.withAlpha (0.05f * k));
            g.fillRoundedRectangle (r, 7.0f);
            const float b = juce::jlimit (0.0f, 16.0f, 0.35f * r.getHeight());
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f * k), 0, r.getY(),
                                                     juce::Colours::white.withAlpha (0.0f), 0, r.getY() + b, false));
            g.fillRoundedRectangle (r.withHeight (b), 7.0f);
        }
        g.setColour (G.withAlpha (0.26f * q + 0.26f));
        g.drawRoundedRectangle (r, 7.0f, 1.5f);
        // gatherPanes lets panes as low as 11 px through, too small to hold the tab.
        if (r.getWidth() > 60.0f && r.getHeight() > 20.0f)
        {
            const float tx = r.getRight() - 24.0f, ty = r.getY() + 1.0f;
            juce::Path tab;
            tab.addRoundedRectangle (tx, ty, 23.0f, 15.0f, 6.0f, 6.0f, false, true, true, false);
            g.setColour (G.withAlpha (0.12f * q + 0.22f));
            g.fillPath (tab);
            g.setColour (G.withAlpha (0.55f));
            g.strokePath (tab, juce::PathStrokeType (1.0f));
            const float cx = tx + 11.5f, cy = ty + 7.5f;
            auto star = [&] (float rad, float ctl) { return theme::sparkPath (cx, cy, rad, ctl); };
            g.setColour (G.withAlpha (0.3f * q + 0.35f));
            g.fillPath (star (7.0f, 0.896f));
            g.setColour (juce::Colours::white.withAlpha (0.92f));
            g.fillPath (star (4.5f, 0.576f));
        }
        if (layer)
            g.endTransparencyLayer();
    }
}
