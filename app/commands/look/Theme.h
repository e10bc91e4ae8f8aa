#pragma once
// The program's visual vocabulary: the palette, the track colour ring, the
// three font makers and the drawing helpers every panel paints with. All of
// it runs on the message thread; the only state is three image caches.

#include <juce_graphics/juce_graphics.h>

#include "song/Song.h"

namespace theme
{
// ---- palette (ARGB) --------------------------------------------------------
inline const juce::Colour bg { 0xff07080du };
inline const juce::Colour bgHi { 0xff0c0e15u };
inline const juce::Colour panel { 0xff13151du };
inline const juce::Colour panelHi { 0xff1a1d28u };
inline const juce::Colour inset { 0xff05060au };
inline const juce::Colour lane { 0xff11131bu };
inline const juce::Colour grid { 0xff232735u };
inline const juce::Colour gridBar { 0xff333a4du };
inline const juce::Colour line { 0xff272c3du };
inline const juce::Colour text { 0xfff1f3fau };
inline const juce::Colour textDim { 0xffa5adc6u };
inline const juce::Colour textMute { 0xff6a7288u };
inline const juce::Colour accent { 0xff7c9bffu };
inline const juce::Colour accentB { 0xffa78bfau };
inline const juce::Colour good { 0xff3ddc97u };
inline const juce::Colour warn { 0xffffb86bu };
inline const juce::Colour bad { 0xffff6b8au };
inline const juce::Colour rec { 0xffff5252u };
inline const juce::Colour meterLo { 0xff3ddc97u };
inline const juce::Colour meterHi { 0xffffd36bu };
inline const juce::Colour agent { 0xffc792eau };

// ---- colours by index and by name ------------------------------------------
// The ring of ten opaque track colours, taken at index modulo 10 (negative
// indices wrap round as well).
juce::Colour trackColour (int index);
// One of five section colours, picked by the string hash of the name's
// lower-case letters (of the whole name when it has none).
juce::Colour sectionColour (const juce::String& name);
// The colour of a sound or effect name's family (first keyword group that
// the lower-cased name contains), 0xff8fa1b3 when none matches.
juce::Colour familyColour (const juce::String& name);

// ---- fonts -----------------------------------------------------------------
// The makers only name a face; VeskLookAndFeel resolves the default
// sans-serif name to the embedded Inter and the monospaced name to the
// embedded JetBrains Mono. Style flags: 0 plain, 1 bold.
juce::Font caps (float height);                  // bold, extra kerning 0.09
juce::Font ui (float height, int styleFlags = 0);
juce::Font mono (float height, int styleFlags = 0);
// Width of the text set on one line, leading and trailing whitespace included.
float measure (const juce::Font& font, const juce::String& text);

// ---- drawing helpers -------------------------------------------------------
juce::ColourGradient brand (juce::Rectangle<float> area, float alphaFactor);
void card (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour, float radius, float edge);
void chip (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour, const juce::String& text,
           const juce::Font& font, float fill, float edge, bool dot);
void glowRing (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour, float radius, float spread);
void spark (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);
// The four-pointed star of the spark: tips `tip` from the centre, the curves
// pulled to `off` on the diagonals.
juce::Path sparkPath (float cx, float cy, float tip, float off);
void ledMeter (juce::Graphics&, juce::Rectangle<float> area, float level, juce::Colour lo, juce::Colour hi,
               bool vertical);
void sevenSeg (juce::Graphics&, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour);
// The seven-segment mask of a digit or "-" (bit 6 = a ... bit 0 = g), 0 for
// anything else.
int sevenSegMask (juce::juce_wchar c);
juce::Image dragChip (const juce::String& text, juce::Colour colour);
void backdrop (juce::Graphics&, juce::Rectangle<int> area);
void renderBackdrop (juce::Graphics&, juce::Rectangle<int> area);
const juce::Image& dotTile();
const juce::Image& grain();
// Number of images the backdrop cache holds now (it never holds more than 9),
// and emptying it (for measuring a cold paint).
int backdropCacheSize();
void clearBackdropCache();

// While alive, everything drawn on g is at opacity 0.38 when dim is set.
class DimScope
{
public:
    DimScope (juce::Graphics& g, bool dim);
    ~DimScope();
    DimScope (const DimScope&) = delete;
    DimScope& operator= (const DimScope&) = delete;

private:
    juce::Graphics& graphics;
    bool opened = false;
};
} // namespace theme

// A track's display colour: its `color` ("#rrggbb", or eight digits with
// alpha) when set, else the ring colour of its index.
juce::Colour channelColour (const veskdaw::SongTrack& track, int index);
