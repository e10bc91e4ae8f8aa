/*
 * Passes each call on to a software renderer held inside, first stepping a counter when the call
 * draws something. That renderer is a separate object, so calls it makes on itself while painting
 * are not counted: the numbers are requests from the painting code, not pixels. Clip, transform,
 * fill and font calls change no counter but must still be forwarded, because the inner renderer
 * holds that state and answers the queries about it.
 */
#pragma once
// A graphics context that paints into an image like the software renderer and
// counts what reaches it: fills (rectangles, rectangle lists, paths, lines),
// images and glyphs. Paint-cost tests read the counts, never times.

#include <juce_graphics/juce_graphics.h>

namespace painttest
{
class CountingContext : public juce::LowLevelGraphicsContext
{
public:
    explicit CountingContext (juce::Image& target) : inner (target) {}

    // The counters only grow, so measuring a second paint takes a fresh context or a reset to 0. A
    // path steps both fills and paths, which is why shapes() leaves paths out: two rectangles and
    // one path give fills 3, paths 1, shapes() 3.
    int fills = 0, paths = 0, images = 0, glyphs = 0;
    // Everything drawn except text.
    int shapes() const { return fills + images; }

    bool isVectorDevice() const override { return inner.isVectorDevice(); }
    void setOrigin (juce::Point<int> p) override { inner.setOrigin (p); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    // The count goes up before the renderer applies its clip, so a rectangle wholly outside the
    // clip still adds one.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        ++fills;
        inner.fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        ++fills;
        inner.fillRect (r);
    }
    void fillRectList (const juce::RectangleList<float>& r) override
    {
        // A list is one fill whatever its length: 50 rectangles in one call add 1, while 50
        // separate fillRect calls add 50.
        ++fills;
        inner.fillRectList (r);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        ++fills;
        ++paths;
        inner.fillPath (p, t);
    }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override
    {
        ++images;
        inner.drawImage (i, t);
    }
    void drawLine (const juce::Line<float>& l) override
    {
        ++fills;
        inner.drawLine (l);
    }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        // Counted per call, so a word drawn as five glyphs adds 5 here and leaves shapes()
        // unchanged.
        ++glyphs;
        inner.drawGlyph (glyph, t);
    }

private:
    juce::LowLevelGraphicsSoftwareRenderer inner;
};
} // namespace painttest
