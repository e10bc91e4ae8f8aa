#include "StageVeil.h"

#include <commands/look/Theme.h>
#include <song/Song.h>

#include <algorithm>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace faces
{
namespace
{
juce::Colour white (float a) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }
juce::Colour black (float a) { return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }
juce::Colour argb (juce::uint32 c, float a) { return juce::Colour (c).withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

// A 96 x 15 strip of the top bar's hatching: both diagonals every 6 px in
// black at alpha a (96 is a multiple of 6, so the strip tiles seamlessly).
juce::Image hatchTile (float a)
{
    juce::Image img (juce::Image::ARGB, 96, 15, true);
    juce::Graphics g (img);
    g.setColour (black (a));
    for (float sx = -18.0f; sx < 96.0f; sx += 6.0f)
    {
        g.drawLine (sx, 0.0f, sx + 15.0f, 15.0f, 1.0f);
        g.drawLine (sx + 15.0f, 0.0f, sx, 15.0f, 1.0f);
    }
    return img;
}

void screw (juce::Graphics& g, float cx, float cy, float d, juce::Colour body, float a, juce::Colour ring, float ringW,
            float slot, float slotW)
{
    g.setColour (body);
    g.fillEllipse (cx - d / 2, cy - d / 2, d, d);
    g.setColour (ring);
    g.drawEllipse (cx - d / 2, cy - d / 2, d, d, ringW);
    g.setColour (black (0.8f * a));
    g.drawLine (cx - slot, cy + slot, cx + slot, cy - slot, slotW);
}
} // namespace

// The layers drawn straight into the pixels, which are premultiplied ARGB
// words (alpha in the top byte). A full-screen
// radial gradient, tiled patterns and hundreds of small shapes are what made
// the static part slow through a graphics context; here the smooth layers are
// computed per row (their alphas are evaluated every 8 px and interpolated
// between: they change by far less than one level over that distance), and
// the patterns are blended straight into the rows they touch.
namespace
{
using Word = juce::uint32;

// "A colour at alpha a over the pixel" as integer arithmetic:
// p' = p * m / 256 + add, per channel.
struct Over
{
    Word m = 256, add = 0;
};

Over overOf (juce::Colour c, float a)
{
    a = juce::jlimit (0.0f, 1.0f, a);
    Over o;
    o.m = (Word) (256 - juce::roundToInt (256.0f * a));
    const int keep = (int) ((255u * o.m) >> 8);
    auto ch = [&] (float v) { return (Word) juce::jlimit (0, 255 - keep, juce::roundToInt (v * a * 255.0f)); };
    o.add = ch (1.0f) << 24 | ch (c.getFloatRed()) << 16 | ch (c.getFloatGreen()) << 8 | ch (c.getFloatBlue());
    return o;
}

// The alpha of a pixel of alpha `a` under a layer that keeps m/256 of it:
// an opaque pixel stays opaque.
inline Word alphaUnder (Word a, Word m) { return a + (((255u - a) * (256u - m)) >> 8); }

inline Word apply (Word p, const Over& o)
{
    const Word rb = (((p & 0x00ff00ffu) * o.m) >> 8) & 0x00ff00ffu;
    const Word g = ((((p >> 8) & 0xffu) * o.m) & 0xff00u);
    return (((rb | g) + (o.add & 0x00ffffffu)) & 0x00ffffffu) | alphaUnder (p >> 24, o.m) << 24;
}

// apply () over the columns [a, b) of a row, the factors per column from m
// and add (indexed by x; add may be null for none) or, with stride 0, one
// factor for all. With SSE2 four pixels at a time: every product fits in 16
// bits, so the 16-bit multiply gives exactly the 32-bit result.
inline void applyRun (Word* line, int a, int b, const Word* m, const Word* add, int stride)
{
    int x = a;
#if defined(__SSE2__)
    const __m128i lowBytes = _mm_set1_epi32 (0x00ff00ff), byte = _mm_set1_epi32 (0xff), g8 = _mm_set1_epi32 (0xff00),
                  rgb = _mm_set1_epi32 (0x00ffffff), full = _mm_set1_epi32 (255), one = _mm_set1_epi32 (256);
    auto load = [&] (const Word* t, int i) {
        return stride == 0 ? _mm_set1_epi32 ((int) t[0]) : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (t + i));
    };
    for (; x + 4 <= b; x += 4)
    {
        const __m128i p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (line + x));
        const __m128i f = load (m, x);
        const __m128i ff = _mm_or_si128 (f, _mm_slli_epi32 (f, 16));
        const __m128i rb = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (p, lowBytes), ff), 8);
        const __m128i g = _mm_and_si128 (_mm_mullo_epi16 (_mm_and_si128 (_mm_srli_epi32 (p, 8), byte), ff), g8);
        const __m128i al = _mm_srli_epi32 (p, 24);
        const __m128i raise = _mm_srli_epi32 (_mm_mullo_epi16 (_mm_sub_epi32 (full, al), _mm_sub_epi32 (one, f)), 8);
        __m128i c = _mm_or_si128 (rb, g);
        if (add != nullptr)
            c = _mm_and_si128 (_mm_add_epi32 (c, _mm_and_si128 (load (add, x), rgb)), rgb);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (line + x), _mm_or_si128 (c, _mm_slli_epi32 (_mm_add_epi32 (al, raise), 24)));
    }
#endif
    for (; x < b; ++x)
    {
        const int i = stride == 0 ? 0 : x;
        line[x] = apply (line[x], Over { m[i], add != nullptr ? add[i] : 0u });
    }
}

inline void applyRun (Word* line, int a, int b, const Over& o) { applyRun (line, a, b, &o.m, &o.add, 0); }

#if defined(__SSE2__)
// apply () of black with the factors f on four opaque pixels: every channel
// times f / 256, the alpha stays 255 (an opaque pixel stays opaque).
inline void darkenOpaque4 (Word* px, __m128i f)
{
    const __m128i lowBytes = _mm_set1_epi32 (0x00ff00ff), byte = _mm_set1_epi32 (0xff), g8 = _mm_set1_epi32 (0xff00),
                  alpha = _mm_set1_epi32 ((int) 0xff000000u);
    const __m128i p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (px));
    const __m128i ff = _mm_or_si128 (f, _mm_slli_epi32 (f, 16));
    const __m128i rb = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (p, lowBytes), ff), 8);
    const __m128i g = _mm_and_si128 (_mm_mullo_epi16 (_mm_and_si128 (_mm_srli_epi32 (p, 8), byte), ff), g8);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (px), _mm_or_si128 (_mm_or_si128 (rb, g), alpha));
}
#endif

inline Word* row (juce::Image::BitmapData& px, int y) { return reinterpret_cast<Word*> (px.getLinePointer (y)); }

// f (x) for x in [from, to) of a row of width w, evaluated every 8 px (from
// x = 0 on) and interpolated between. f4 is f on four x at once, in the same
// float steps; the values at the block edges are worked out with it first.
template <typename Fn, typename Fn4>
void sampled (std::vector<float>& out, std::vector<float>& edges, int w, int from, int to, Fn f, [[maybe_unused]] Fn4 f4)
{
    static const auto eighths = [] {
        std::array<float, 8> t {};
        for (int i = 0; i < 8; ++i)
            t[(size_t) i] = (float) i / 8.0f;
        return t;
    }();
    out.resize ((size_t) w);
    if (to <= from)
        return;
    // the edge of block j lies at 8 j, the last one at w - 1
    const int jb = from / 8, je = juce::jmin ((to - 1) / 8 + 1, (w - 1 + 7) / 8);
    edges.resize ((size_t) je + 4);
    int j = jb;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps (0.5f), last = _mm_set1_ps ((float) (w - 1));
    for (; j + 4 <= je + 1; j += 4)
    {
        const __m128i at = _mm_set_epi32 (8 * (j + 3), 8 * (j + 2), 8 * (j + 1), 8 * j);
        _mm_storeu_ps (edges.data() + j, f4 (_mm_add_ps (_mm_min_ps (_mm_cvtepi32_ps (at), last), half)));
    }
#endif
    for (; j <= je; ++j)
        edges[(size_t) j] = f ((float) juce::jmin (8 * j, w - 1) + 0.5f);
    for (int x0 = jb * 8; x0 < to; x0 += 8)
    {
        const int x1 = juce::jmin (w - 1, x0 + 8);
        const float a = edges[(size_t) (x0 / 8)], b = x1 > x0 ? edges[(size_t) (x0 / 8 + 1)] : a;
        const int n = x1 > x0 ? x1 - x0 : 1;
        if (n == 8)
            for (int i = 0; i < 8; ++i)
                out[(size_t) (x0 + i)] = a + (b - a) * eighths[(size_t) i];
        else
            for (int i = 0; i < n && x0 + i < w; ++i)
                out[(size_t) (x0 + i)] = a + (b - a) * (float) i / (float) n;
    }
    if (w > 0 && to >= w)
        out[(size_t) (w - 1)] = f ((float) (w - 1) + 0.5f);
}

// The ground: the vertical background gradient, the glow from above the top
// edge and the 72 px grid, one row at a time.
struct Ground
{
    int w, h;
    float L;
    juce::Colour top { 0xff0b0c13 }, bottom { 0xff050609 };
    float gcx, gcy, gR, glowMax;
    Over grid;
    int levels;
    std::vector<Over> glowOver;
    std::vector<Word> byLevel;
    std::vector<float> ga, edges;

    Ground (int width, int height, float level)
        : w (width), h (height), L (level), gcx ((float) w * 0.5f), gcy (-40.0f), gR (0.66f * (float) h + 40.0f),
          glowMax (0.12f * L), grid (overOf (juce::Colours::white, 0.018f * L)),
          levels (juce::roundToInt (glowMax * 255.0f) + 1), byLevel ((size_t) levels)
    {
        for (int i = 0; i < levels; ++i)
            glowOver.push_back (overOf (theme::accentB, (float) i / 255.0f));
    }

    void row (Word* line, int y)
    {
        const auto c = top.interpolatedWith (bottom, ((float) y + 0.5f) / (float) h);
        const juce::PixelARGB base (c.withAlpha (L).getPixelARGB());
        const Word baseWord = base.getNativeARGB();
        const float dy = (float) y + 0.5f - gcy;
        const float chord = dy < gR && glowMax > 0.0f ? std::sqrt (gR * gR - dy * dy) : 0.0f;
        const int x0 = juce::jlimit (0, w, (int) std::floor (gcx - chord)), x1 = juce::jlimit (0, w, (int) std::ceil (gcx + chord));
        std::fill (line, line + x0, baseWord);
        std::fill (line + x1, line + w, baseWord);
        if (x1 > x0)
        {
            for (int i = 0; i < levels; ++i)
                byLevel[(size_t) i] = apply (baseWord, glowOver[(size_t) i]);
            const float dy2 = dy * dy;
            auto f = [&] (float x) { return glowMax * juce::jmax (0.0f, 1.0f - std::sqrt ((x - gcx) * (x - gcx) + dy2) / gR); };
#if defined(__SSE2__)
            const __m128 vcx = _mm_set1_ps (gcx), vdy2 = _mm_set1_ps (dy2), vR = _mm_set1_ps (gR), vMax = _mm_set1_ps (glowMax),
                         one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
            auto f4 = [&] (__m128 x) {
                const __m128 d = _mm_sub_ps (x, vcx);
                const __m128 r = _mm_div_ps (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (d, d), vdy2)), vR);
                return _mm_mul_ps (vMax, _mm_max_ps (_mm_sub_ps (one, r), zero));
            };
#else
            auto f4 = nullptr;
#endif
            sampled (ga, edges, w, x0, x1, f, f4);
            for (int x = x0; x < x1; ++x)
                line[x] = byLevel[(size_t) juce::jlimit (0, levels - 1, (int) (ga[(size_t) x] * 255.0f + 0.5f))];
        }
        if (y > 0 && y % 72 == 0)
            applyRun (line, 0, w, grid);
        else
            for (int x = 72; x < w; x += 72)
                line[x] = apply (line[x], grid);
    }
};

// Coverage of pixel (x, y) by the rounded rectangle r (corner radius rad):
// exact along the straight edges, a half-pixel ramp across the corner arcs.
float coverage (juce::Rectangle<float> r, float rad, int x, int y)
{
    const float px = (float) x + 0.5f, py = (float) y + 0.5f;
    const float cx = juce::jlimit (0.0f, 1.0f, juce::jmin (px + 0.5f, r.getRight()) - juce::jmax (px - 0.5f, r.getX()));
    const float cy = juce::jlimit (0.0f, 1.0f, juce::jmin (py + 0.5f, r.getBottom()) - juce::jmax (py - 0.5f, r.getY()));
    const float ax = px < r.getX() + rad ? r.getX() + rad : (px > r.getRight() - rad ? r.getRight() - rad : px);
    const float ay = py < r.getY() + rad ? r.getY() + rad : (py > r.getBottom() - rad ? r.getBottom() - rad : py);
    if (ax == px || ay == py)
        return cx * cy;
    const float d = std::sqrt ((px - ax) * (px - ax) + (py - ay) * (py - ay));
    return juce::jlimit (0.0f, 1.0f, rad - d + 0.5f);
}

// One row of the rounded rectangle r (corner radius rad) filled with a
// colour at an alpha, leaving out the columns [skipX0, skipX1) when skipRow.
struct RoundedFill
{
    juce::Rectangle<float> r;
    float rad;
    int y0, y1, x0, x1, band;

    RoundedFill (int w, int h, juce::Rectangle<float> rect, float radius, float yEnd)
        : r (rect), rad (radius), y0 (juce::jmax (0, (int) std::floor (r.getY()))),
          y1 (juce::jmin (h, (int) std::ceil (juce::jmin (r.getBottom(), yEnd)))),
          x0 (juce::jmax (0, (int) std::floor (r.getX()))), x1 (juce::jmin (w, (int) std::ceil (r.getRight()))),
          // columns closer to an edge than this may be partly covered
          band ((int) std::ceil (radius) + 1)
    {
    }

    bool covers (int y) const { return y >= y0 && y < y1; }

    void row (Word* line, int y, juce::Colour colour, float alpha, bool skipRow = false, int skipX0 = 0, int skipX1 = 0) const
    {
        // the row's middle is covered alike; only the ends need their own coverage
        const float midCover = coverage (r, rad, juce::jlimit (x0, x1 - 1, (x0 + x1) / 2), y);
        const auto full = overOf (colour, alpha * midCover);
        const int ia = juce::jmin (x1, x0 + band), ib = juce::jmax (ia, x1 - band);
        auto edge = [&] (int x) {
            const float cover = coverage (r, rad, x, y);
            line[x] = apply (line[x], cover == midCover ? full : overOf (colour, alpha * cover));
        };
        auto middle = [&] (int a, int b) { applyRun (line, a, b, full); };
        auto span = [&] (int a, int b) {
            for (int x = a; x < juce::jmin (b, ia); ++x)
                edge (x);
            middle (juce::jmax (a, ia), juce::jmin (b, ib));
            for (int x = juce::jmax (a, ib); x < b; ++x)
                edge (x);
        };
        if (skipRow && skipX1 > skipX0)
        {
            span (x0, juce::jmin (x1, juce::jmax (x0, skipX0)));
            span (juce::jmax (x0, skipX1), x1);
        }
        else
            span (x0, x1);
    }
};

// Whether (u, v), relative to a w x h card with corner radius r, lies inside it.
bool insideRounded (float u, float v, float w, float h, float r)
{
    if (u < 0 || v < 0 || u > w || v > h)
        return false;
    const float cu = u < r ? r : (u > w - r ? w - r : u), cv = v < r ? r : (v > h - r ? h - r : v);
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r;
}

// The card's shadow, body, sheen, dot grid and scanlines, inside its
// rounded outline, one row at a time. Under the body the shadow is left out:
// the body covers it to all but 5 %, which changes no pixel by a visible step.
struct CardBody
{
    juce::Rectangle<int> card;
    float k, bx, by, bw, bh, sheen;
    int w;
    RoundedFill shadow, body, shine;
    juce::Colour top { 0xff181d31 }, bottom { 0xff0d101a };
    Over dot, scan;
    static constexpr float r = 16.0f;

    CardBody (juce::Rectangle<int> c, float cardK, int width, int h)
        : card (c), k (cardK), bx ((float) c.getX()), by ((float) c.getY()), bw ((float) c.getWidth()),
          bh ((float) c.getHeight()), sheen (juce::jmin (170.0f, 0.42f * bh)), w (width),
          shadow (width, h, { bx - 1.5f, by + 1.5f, juce::jmax (0.0f, bw + 3.0f), juce::jmax (0.0f, bh + 3.0f) }, 17.0f, 1.0e9f),
          body (width, h, c.toFloat(), 16.0f, 1.0e9f), shine (width, h, c.toFloat(), 16.0f, by + sheen),
          // a dot of diameter 2 centred on a pixel corner covers its four pixels by pi/4 each
          dot (overOf (juce::Colours::white, 0.028f * k * juce::MathConstants<float>::pi / 4.0f)),
          scan (overOf (juce::Colours::white, 0.006f * k))
    {
    }

    void row (Word* line, int y) const
    {
        if (shadow.covers (y))
            shadow.row (line, y, juce::Colours::black, 0.3f * k, y >= card.getY() + 17 && y < card.getBottom() - 17,
                        card.getX() + 1, card.getRight() - 1);
        if (body.covers (y))
            body.row (line, y, top.interpolatedWith (bottom, ((float) y + 0.5f - by) / bh), 0.95f * k);
        if (sheen > 0.0f && shine.covers (y))
            shine.row (line, y, juce::Colours::white, 0.065f * k * juce::jmax (0.0f, 1.0f - ((float) y + 0.5f - by) / sheen));

        // the dots centred on rows card.y + 18 + 24 n cover that row and the one above
        const int v = y - card.getY();
        int dy = -1;
        if (v >= 17 && (v - 17) % 24 == 0)
            dy = v + 1;
        else if (v >= 18 && (v - 18) % 24 == 0)
            dy = v;
        if (dy >= 18 && dy < card.getHeight())
            for (int dx = 18; dx < card.getWidth(); dx += 24)
            {
                if (! insideRounded ((float) dx, (float) dy, bw, bh, r))
                    continue;
                const int cx = card.getX() + dx;
                for (int x = cx - 1; x <= cx; ++x)
                    if (x >= 0 && x < w)
                        line[x] = apply (line[x], dot);
            }

        if (v >= 2 && v < card.getHeight() && (v - 2) % 3 == 0)
        {
            const float fv = (float) v + 0.5f;
            const float e = fv < r ? r - fv : (fv > bh - r ? fv - (bh - r) : 0.0f);
            const float inset = e > 0.0f ? r - std::sqrt (juce::jmax (0.0f, r * r - e * e)) : 0.0f;
            const int xa = juce::jmax (0, card.getX() + juce::roundToInt (inset));
            const int xb = juce::jmin (w, card.getRight() - juce::roundToInt (inset));
            applyRun (line, xa, xb, scan);
        }
    }
};

// Over the card: the beam behind the chat column (alpha by column), the
// vignette darkening towards the corners, and the full-width scanlines,
// applied to the columns [xa, xb) of one row. Each layer is a plain loop over
// the row (the beam's factors by column, the vignette's worked out for the
// row first), which the compiler turns into vector code.
struct Shade
{
    int w;
    std::vector<Word> beamM, beamAdd;
    int bx0 = 0, bx1 = 0;
    float cx, cy, vR, vMax;
    bool scan;
    bool opaque;   // the ground under the shade is opaque, and so is every pixel it shades
    Over scanOver;
    mutable std::vector<Word> vig;
    mutable std::vector<int> edges;

    Shade (int width, int h, float L, juce::Rectangle<int> chat)
        : w (width), cx ((float) width * 0.5f), cy ((float) h * 0.5f), vR (std::sqrt (cx * cx + cy * cy)), vMax (0.34f * L),
          scan (L > 0.4f), opaque (juce::Colours::black.withAlpha (L).getAlpha() == 255),
          scanOver (overOf (juce::Colours::white, scan ? 0.007f * juce::jmin (1.0f, (L - 0.4f) / 0.6f) : 0.0f)),
          vig ((size_t) juce::jmax (1, width)), edges ((size_t) (width + 7) / 8 + 2)
    {
        if (chat.getWidth() >= 1 && L > 0.35f)
        {
            const float k = juce::jmin (1.0f, (L - 0.35f) / 0.65f);
            const float cw = (float) chat.getWidth(), left = (float) chat.getX() - 0.3f * cw, bandW = 1.6f * cw;
            bx0 = juce::jlimit (0, w, (int) std::floor (left));
            bx1 = juce::jlimit (0, w, (int) std::ceil (left + bandW));
            for (int x = bx0; x < bx1; ++x)
            {
                const float pos = ((float) x + 0.5f - left) / bandW;
                const auto o = overOf (theme::accentB, 0.05f * k * juce::jmax (0.0f, 1.0f - std::abs (2.0f * pos - 1.0f)));
                beamM.push_back (o.m);
                beamAdd.push_back (o.add);
            }
        }
    }

    void row (Word* line, int y, int xa, int xb) const
    {
        if (xb <= xa)
            return;
        const float dy = (float) y + 0.5f - cy, dy2 = dy * dy;
        if (juce::jmin (xb, bx1) > juce::jmax (xa, bx0))
            applyRun (line, juce::jmax (xa, bx0), juce::jmin (xb, bx1), beamM.data() - bx0, beamAdd.data() - bx0, 1);
        // black at the vignette's alpha: every channel scaled, alpha raised;
        // the alpha in 1/65536 steps, evaluated every 8 px and stepped between
        auto alphaAt = [&] (float x) { return vMax * juce::jmin (1.0f, std::sqrt ((x - cx) * (x - cx) + dy2) / vR); };
        // the alphas at the block edges 8 j (the last one at w) first, four
        // at a time where SSE2 is there: the same float steps as alphaAt
        const int first = (xa / 8) * 8, jb = first / 8, je = (xb + 7) / 8;
        int* e = edges.data();
        int j = jb;
#if defined(__SSE2__)
        {
            const __m128 vcx = _mm_set1_ps (cx), vdy2 = _mm_set1_ps (dy2), vvR = _mm_set1_ps (vR), one = _mm_set1_ps (1.0f),
                         vvMax = _mm_set1_ps (vMax), scale = _mm_set1_ps (65536.0f), half = _mm_set1_ps (0.5f),
                         wf = _mm_set1_ps ((float) w);
            for (; j + 4 <= je + 1; j += 4)
            {
                const __m128i at = _mm_set_epi32 (8 * (j + 3), 8 * (j + 2), 8 * (j + 1), 8 * j);
                const __m128 x = _mm_add_ps (_mm_min_ps (_mm_cvtepi32_ps (at), wf), half);
                const __m128 d = _mm_sub_ps (x, vcx);
                const __m128 r = _mm_div_ps (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (d, d), vdy2)), vvR);
                const __m128 a = _mm_mul_ps (_mm_mul_ps (vvMax, _mm_min_ps (r, one)), scale);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (e + j), _mm_cvttps_epi32 (a));
            }
        }
#endif
        for (; j <= je; ++j)
            e[j] = (int) (alphaAt ((float) juce::jmin (8 * j, w) + 0.5f) * 65536.0f);
        Word* m = vig.data();
        for (int x0 = first; x0 < xb; x0 += 8)
        {
            const int n = juce::jmin (8, w - x0);
            const int a0 = e[x0 / 8], a1 = e[x0 / 8 + 1];
            const int step = n == 8 ? (a1 - a0) / 8 : (a1 - a0) / n;
            const int from = juce::jmax (xa, x0), to = juce::jmin (xb, x0 + n);
#if defined(__SSE2__)
            if (from == x0 && to == x0 + 8)
            {
                const __m128i v0 = _mm_add_epi32 (_mm_set1_epi32 (a0 + 128), _mm_set_epi32 (3 * step, 2 * step, step, 0));
                const __m128i v1 = _mm_add_epi32 (v0, _mm_set1_epi32 (4 * step));
                const __m128i top = _mm_set1_epi32 (256);
                const __m128i f0 = _mm_sub_epi32 (top, _mm_srai_epi32 (v0, 8)), f1 = _mm_sub_epi32 (top, _mm_srai_epi32 (v1, 8));
                if (opaque)
                {
                    // opaque pixels are darkened block by block, straight away
                    darkenOpaque4 (line + x0, f0);
                    darkenOpaque4 (line + x0 + 4, f1);
                    continue;
                }
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (m + x0), f0);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (m + x0 + 4), f1);
                continue;
            }
#endif
            int acc = a0 + step * (from - x0);
            for (int x = from; x < to; ++x, acc += step)
                m[x] = (Word) (256 - ((acc + 128) >> 8));
            if (opaque)
                applyRun (line, from, to, m, nullptr, 1);
        }
        // black: every channel scaled, alpha raised, nothing added
        if (! opaque)
            applyRun (line, xa, xb, m, nullptr, 1);
        if (scan && y >= 24 && (y - 24) % 3 == 0)
            applyRun (line, xa, xb, scanOver);
    }
};
} // namespace

namespace
{
// The veil keeps its own picture: the window's frames paint it straight from
// that picture (a copy of rows where it is opaque) instead of keeping a
// second, full-size image of it that every frame blends over the hub.
struct PaintsItself final : juce::CachedComponentImage
{
    explicit PaintsItself (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}
    juce::Component& owner;
};
} // namespace

StageVeil::StageVeil()
{
    setInterceptsMouseClicks (true, false);
    setOpaque (false);
    setCachedComponentImage (new PaintsItself (*this));
}

juce::String StageVeil::shortNumber (double v)
{
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.6g", v);
    return buf;
}

void StageVeil::place (juce::Rectangle<int> bounds, float fadeLevel, juce::Rectangle<int> stage, juce::Rectangle<int> chat,
                       juce::Rectangle<int> liveRailPlace)
{
    setBounds (bounds);
    level = fadeLevel;
    stageArea = stage;
    chatArea = chat;
    liveRail = liveRailPlace;
    setVisible (fadeLevel > 0.001f);
    toBack();
    repaint();
}

void StageVeil::settle (bool fullyShown, const veskdaw::Song& song, double beat)
{
    setOpaque (fullyShown && isVisible());
    if (isVisible() && showSong (song, beat))
        repaint (liveRailBounds().getSmallestIntegerContainer().expanded (2));
}

bool StageVeil::showSong (const veskdaw::Song& song, double beat)
{
    std::vector<double> starts;
    juce::StringArray names;
    for (const auto& s : song.sections)
    {
        names.add (s.name);
        starts.push_back (song.barStartBeat (s.startBar));
    }
    const int current = sectionUnder (starts, beat);
    const int bars = juce::roundToInt (song.lengthBars);
    const bool changed = key != song.key || bpm != song.bpm || lengthBars != bars || trackCount != (int) song.tracks.size()
                         || sectionNames != names || currentSection != current;
    key = song.key;
    bpm = song.bpm;
    lengthBars = bars;
    trackCount = (int) song.tracks.size();
    sectionNames = names;
    currentSection = current;
    return changed;
}

int StageVeil::sectionUnder (const std::vector<double>& startBeats, double beat)
{
    int under = -1;
    for (size_t i = 0; i < startBeats.size(); ++i)
        if (startBeats[i] <= beat + 1e-9)
            under = (int) i;
    return under;
}

// Drawing the cached picture: drawImageAt blends each premultiplied pixel
// over the one beneath, and where the picture is opaque that blend hands back
// the picture's own pixel. When the context renders in software onto an ARGB
// image through a plain translation and a clip of rectangles, the rows are
// copied (opaque) or blended with the same integer steps, four pixels at a
// time, straight into its image; false leaves the drawing to drawImageAt.
namespace
{
struct SoftwareTarget : juce::LowLevelGraphicsSoftwareRenderer
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;

    static State* stateOf (juce::LowLevelGraphicsContext& c)
    {
        auto* r = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&c);
        if (r == nullptr)
            return nullptr;
        auto stackOf = &SoftwareTarget::stack;   // the renderer's current state, reached through its member
        return (r->*stackOf).operator->();
    }
};
} // namespace

namespace
{
// PixelARGB::blend of a row of premultiplied pixels: every channel
// min (255, s + d (256 - s.alpha) / 256).
void blendRow (juce::uint32* d, const juce::uint32* s, int n)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16 (256);
    for (; x + 4 <= n; x += 4)
    {
        const __m128i src = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + x));
        const __m128i dst = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + x));
        auto half = [&] (__m128i s16, __m128i d16) {
            const __m128i a = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s16, 0xff), 0xff);
            return _mm_add_epi16 (s16, _mm_srli_epi16 (_mm_mullo_epi16 (d16, _mm_sub_epi16 (top, a)), 8));
        };
        const __m128i lo = half (_mm_unpacklo_epi8 (src, zero), _mm_unpacklo_epi8 (dst, zero));
        const __m128i hi = half (_mm_unpackhi_epi8 (src, zero), _mm_unpackhi_epi8 (dst, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + x), _mm_packus_epi16 (lo, hi));
    }
#endif
    for (; x < n; ++x)
    {
        const juce::uint32 sp = s[x], dp = d[x], keep = 256u - (sp >> 24);
        juce::uint32 out = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const juce::uint32 v = ((sp >> shift) & 0xffu) + ((((dp >> shift) & 0xffu) * keep) >> 8);
            out |= juce::jmin (255u, v) << shift;
        }
        d[x] = out;
    }
}
} // namespace

bool StageVeil::drawCached (juce::Graphics& g, const juce::Image& src, bool opaque)
{
    using State = SoftwareTarget::State;
    auto* s = SoftwareTarget::stateOf (g.getInternalContext());
    if (s == nullptr || s->clip == nullptr || ! s->transform.isOnlyTranslated || s->fillType.colour.getAlpha() != 255
        || s->image.getFormat() != juce::Image::ARGB || src.getFormat() != juce::Image::ARGB)
        return false;
    const auto* rects = dynamic_cast<const State::RectangleListRegionType*> (s->clip.get());
    if (rects == nullptr)
        return false;
    const auto at = s->transform.offset;
    const auto area = juce::Rectangle<int> (at.x, at.y, src.getWidth(), src.getHeight()).getIntersection (s->image.getBounds());
    juce::Image::BitmapData to (s->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (src, juce::Image::BitmapData::readOnly);
    if (to.pixelStride != 4 || from.pixelStride != 4)
        return false;
    for (const auto& clipRect : rects->clip)
    {
        const auto r = clipRect.getIntersection (area);
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            auto* d = reinterpret_cast<juce::uint32*> (to.getPixelPointer (r.getX(), y));
            const auto* p = reinterpret_cast<const juce::uint32*> (from.getPixelPointer (r.getX() - at.x, y - at.y));
            if (opaque)
                std::memcpy (d, p, (size_t) r.getWidth() * 4);
            else
                blendRow (d, p, r.getWidth());
        }
    }
    return true;
}

juce::String StageVeil::pictureKey (int w, int h) const
{
    return juce::String (w) + "x" + juce::String (h) + "|" + stageArea.toString() + "|" + chatArea.toString() + "|"
           + juce::String (juce::roundToInt (level * 64.0f));
}

void StageVeil::render (Picture& p, int w, int h, const juce::String& key)
{
    // every pixel is written by the ground: no clearing first, and an
    // image of the same size is drawn over again
    if (! p.image.isValid() || p.image.getWidth() != juce::jmax (1, w) || p.image.getHeight() != juce::jmax (1, h))
        p.image = juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), false);
    renderInto (p.image);
    p.opaque = juce::Colours::black.withAlpha (level).getAlpha() == 255;
    p.key = key;
    ++renders;
}

const StageVeil::Picture* StageVeil::kept (const juce::String& key) const
{
    for (const auto* p : { &working, &madeAhead[0], &madeAhead[1] })
        if (p->image.isValid() && p->key == key)
            return p;
    return nullptr;
}

void StageVeil::prepare (juce::Rectangle<int> bounds, float fadeLevel, juce::Rectangle<int> stage, juce::Rectangle<int> chat)
{
    if (isVisible() || fadeLevel <= 0.01f || bounds.isEmpty())
        return;
    // the picture for the place and level given, with the veil's own dress
    // put back afterwards: the next paint there finds it made
    const auto was = std::make_tuple (level, stageArea, chatArea);
    level = fadeLevel;
    stageArea = stage;
    chatArea = chat;
    const auto key = pictureKey (bounds.getWidth(), bounds.getHeight());
    if (kept (key) == nullptr)
    {
        render (madeAhead[(size_t) nextAhead], bounds.getWidth(), bounds.getHeight(), key);
        nextAhead = 1 - nextAhead;
    }
    std::tie (level, stageArea, chatArea) = was;
}

void StageVeil::paint (juce::Graphics& g)
{
    if (level <= 0.01f)
        return;
    const int w = getWidth(), h = getHeight();
    const auto key = pictureKey (w, h);
    const auto* picture = kept (key);
    if (picture == nullptr)
    {
        render (working, w, h, key);
        picture = &working;
    }
    if (! drawCached (g, picture->image, picture->opaque))
        g.drawImageAt (picture->image, 0, 0);
    paintLiveRail (g);
}

void StageVeil::renderStatic (juce::Graphics& g)
{
    juce::Image img (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), false);
    renderInto (img);
    g.drawImageAt (img, 0, 0);
}

// The card's rails, screws and outline are drawn through a graphics context
// and lie under the shade: the shade skips the bands they touch (its value
// depends only on the pixel and its place) and is applied there after them.
namespace
{
struct Band
{
    int x0, x1;
};

// The columns of row y the card's frame may touch, at most two bands.
int frameBands (juce::Rectangle<int> card, int y, int w, Band out[2])
{
    const int m = 3, side = 23;
    if (card.isEmpty() || y < card.getY() - m || y >= card.getBottom() + m)
        return 0;
    const int l = card.getX() - m, r = card.getRight() + m;
    int n = 0;
    auto add = [&] (int a, int b) {
        a = juce::jlimit (0, w, a);
        b = juce::jlimit (0, w, b);
        if (b > a)
            out[n++] = { a, b };
    };
    if (y < card.getY() + 4 || y >= card.getBottom() - 4 || card.getX() + side >= card.getRight() - side)
        add (l, r);
    else
    {
        add (l, card.getX() + side);
        add (card.getRight() - side, r);
    }
    return n;
}
} // namespace

// In one pass over the rows: the ground (background, glow, grid), the card's
// body and the shade (beam, vignette, scanlines) straight into the pixels;
// then the card's frame through a graphics context, the shade over it, and
// the frame decoration.
void StageVeil::renderInto (juce::Image& img)
{
    const int w = img.getWidth(), h = img.getHeight();
    const float L = level;
    const bool cardShown = stageArea.getWidth() >= 1 && L > 0.35f;
    const float k = juce::jmin (1.0f, (L - 0.35f) / 0.65f);
    const auto frameCard = cardShown ? stageArea : juce::Rectangle<int>();
    const Shade shade (w, h, L, chatArea);
    {
        juce::Image::BitmapData px (img, juce::Image::BitmapData::readWrite);
        Ground ground (w, h, L);
        std::optional<CardBody> body;
        if (cardShown)
            body.emplace (stageArea, k, w, h);
        Band bands[2];
        for (int y = 0; y < h; ++y)
        {
            auto* line = row (px, y);
            ground.row (line, y);
            if (body)
                body->row (line, y);
            const int n = frameBands (frameCard, y, w, bands);
            int x = 0;
            for (int i = 0; i < n; ++i)
            {
                shade.row (line, y, x, bands[i].x0);
                x = bands[i].x1;
            }
            shade.row (line, y, x, w);
        }
    }
    if (cardShown)
    {
        {
            juce::Graphics g (img);
            paintCardFrame (g, k);
        }
        juce::Image::BitmapData px (img, juce::Image::BitmapData::readWrite);
        Band bands[2];
        for (int y = juce::jmax (0, frameCard.getY() - 3); y < juce::jmin (h, frameCard.getBottom() + 3); ++y)
        {
            const int n = frameBands (frameCard, y, w, bands);
            for (int i = 0; i < n; ++i)
                shade.row (row (px, y), y, bands[i].x0, bands[i].x1);
        }
    }
    juce::Graphics g (img);
    paintFrame (g, w, h);
}

void StageVeil::paintCardFrame (juce::Graphics& g, float k)
{
    const auto card = stageArea.toFloat();
    const float bx = card.getX(), by = card.getY(), bw = card.getWidth(), bh = card.getHeight();
    for (float rx : { bx + 6.0f, bx + bw - 20.0f })
    {
        const juce::Rectangle<float> rail (rx, by + 10.0f, 14.0f, bh - 20.0f);
        g.setColour (argb (0xff090b10, 0.85f * k));
        g.fillRoundedRectangle (rail, 4.0f);
        g.setColour (white (0.05f * k));
        g.drawRoundedRectangle (rx + 0.5f, by + 10.5f, 13.0f, juce::jmax (0.0f, bh - 21.0f), 4.0f, 1.0f);
        for (float sy = by + 24.0f; sy < by + bh - 18.0f; sy += 46.0f)
            screw (g, rx + 7.0f, sy, 6.4f, argb (0xff05060a, k), k, white (0.16f * k), 0.9f, 1.9f, 1.0f);
    }
    g.setColour (white (0.055f * k));
    g.fillRect (bx + 14.0f, by + 1.0f, juce::jmax (0.0f, bw - 28.0f), 1.0f);
    g.setColour (white (0.09f * k));
    g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);
    g.setColour (theme::accent.withAlpha (0.12f * k));
    g.drawRoundedRectangle (card.expanded (0.5f), 17.0f, 1.0f);
}

void StageVeil::paintFrame (juce::Graphics& g, int width, int height)
{
    const float x = 0.0f, y = 0.0f, w = (float) width, h = (float) height;
    const float L = level;

    if (L > 0.4f)
    {
        const float k = juce::jmin (1.0f, (L - 0.4f) / 0.6f);
        g.setGradientFill (juce::ColourGradient (argb (0xff1c1f28, k), x, y, argb (0xff0c0e14, k), x, y + 15.0f, false));
        g.fillRect (x, y, w, 15.0f);
        // the hatching repeats every 6 px: one strip of it, tiled along the bar
        g.setTiledImageFill (hatchTile (0.28f * k), juce::roundToInt (x - 15.0f), juce::roundToInt (y), 1.0f);
        g.fillRect (x, y, w, 15.0f);
        g.setColour (white (0.055f * k));
        g.fillRect (x, y + 15.0f, w, 1.0f);
        for (auto c : { juce::Point<float> (x + 26, y + 30), juce::Point<float> (x + w - 26, y + 30),
                        juce::Point<float> (x + 26, y + h - 26), juce::Point<float> (x + w - 26, y + h - 26) })
            screw (g, c.x, c.y, 8.0f, argb (0xff0b0c11, k), k, white (0.14f * k), 1.0f, 2.4f, 1.1f);
    }

    if (L > 0.5f)
    {
        g.setColour (theme::accent.withAlpha ((L - 0.5f) * 0.56f));
        const float len = 26.0f, t = 1.4f, in = 18.0f;
        g.fillRect (x + in, y + in, len, t);
        g.fillRect (x + in, y + in, t, len);
        g.fillRect (x + w - in - len, y + in, len, t);
        g.fillRect (x + w - in - t, y + in, t, len);
        g.fillRect (x + in, y + h - in - t, len, t);
        g.fillRect (x + in, y + h - in - len, t, len);
        g.fillRect (x + w - in - len, y + h - in - t, len, t);
        g.fillRect (x + w - in - t, y + h - in - len, t, len);
    }
}

juce::Rectangle<float> StageVeil::liveRailBounds() const
{
    if (level <= 0.55f || liveRail.isEmpty())
        return {};
    return liveRail.withHeight (juce::jmin (liveRail.getHeight(), liveRailHeight (key.isNotEmpty(), sectionNames.size())))
        .toFloat();
}

int StageVeil::liveRailHeight (bool hasKey, int sectionCount)
{
    const int base = hasKey ? 172 : 142;
    return base + (sectionCount <= 0 ? 0 : juce::jmin (sectionCount, 10) * 17 + 30);
}

void StageVeil::paintLiveRail (juce::Graphics& g)
{
    const auto panel = liveRailBounds();
    if (panel.isEmpty())
        return;
    const float k = juce::jmin (1.0f, (level - 0.55f) / 0.35f);
    g.setColour (argb (0xff0c0e15, 0.8f * k));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (theme::accent.withAlpha (0.14f * k));
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, 151.0f, panel.getHeight() - 1.0f, 10.0f, 1.0f);

    const float cl = panel.getX() + 14.0f, ct = panel.getY() + 12.0f;
    theme::spark (g, juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ cl + 4.0f, ct + 5.0f }), theme::agent.withAlpha (k));
    g.setFont (theme::caps (8.5f));
    g.setColour (theme::text.withAlpha (0.82f * k));
    g.drawText ("SESSION", juce::Rectangle<float> (cl + 13.0f, ct, 111.0f, 11.0f), juce::Justification::centredLeft, true);
    float cursor = ct + 22.0f;

    auto fact = [&] (const juce::String& label, const juce::String& value, juce::Colour c) {
        g.setFont (theme::ui (8.0f));
        g.setColour (theme::textMute.withAlpha (0.65f * k));
        g.drawText (label, juce::Rectangle<float> (cl, cursor, 124.0f, 10.0f), juce::Justification::topLeft, false);
        g.setFont (theme::mono (13.0f, 1));
        g.setColour (c.withAlpha (k));
        g.drawText (value, juce::Rectangle<float> (cl, cursor + 9.0f, 124.0f, 15.0f), juce::Justification::topLeft, false);
        cursor += 30.0f;
    };
    fact ("TEMPO", shortNumber (bpm) + " BPM", theme::accent);
    if (key.isNotEmpty())
        fact ("KEY", key.toUpperCase(), theme::accentB);
    fact ("LENGTH", juce::String (lengthBars) + " BARS", theme::text);
    fact ("TRACKS", juce::String (trackCount), theme::text);

    if (sectionNames.isEmpty())
        return;
    g.setColour (white (0.06f * k));
    g.fillRect (cl, cursor, 124.0f, 1.0f);
    cursor += 9.0f;
    g.setFont (theme::ui (8.0f));
    g.setColour (theme::textMute.withAlpha (0.65f * k));
    g.drawText ("ARRANGEMENT", juce::Rectangle<float> (cl, cursor, 124.0f, 10.0f), juce::Justification::topLeft, false);
    cursor += 14.0f;
    for (int i = 0; i < sectionNames.size() && cursor < panel.getBottom() - 12.0f; ++i)
    {
        const auto& name = sectionNames[i];
        const auto c = theme::sectionColour (name);
        const bool current = i == currentSection;
        if (current)
        {
            g.setColour (c.withAlpha (0.16f * k));
            g.fillRoundedRectangle (cl, cursor, 124.0f, 15.0f, 4.0f);
        }
        g.setColour (c.withAlpha ((current ? 1.0f : 0.7f) * k));
        g.fillEllipse (cl + 2.0f, cursor + 5.5f, 4.0f, 4.0f);
        g.setFont (current ? theme::ui (9.5f, 1) : theme::ui (9.5f));
        g.setColour ((current ? theme::text : theme::textDim).withAlpha (k));
        g.drawText (name, juce::Rectangle<float> (cl + 12.0f, cursor, 112.0f, 15.0f), juce::Justification::centredLeft, true);
        cursor += 17.0f;
    }
}
} // namespace faces
