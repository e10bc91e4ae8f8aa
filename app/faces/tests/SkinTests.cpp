// The kind table of names, the skin's colours, and the backdrop drawn the
// same way twice for one skin.

#include "faces/Skin.h"

#include <commands/look/Theme.h>

#include <gtest/gtest.h>

using namespace faces;

// Several names fit more than one kind and pin down which rule wins: drum_sampler is a sampler,
// not a drum, and fx_compressor is dynamics, while the shorter fx_comp stays an effect. "EQ" and
// "eq low" give eq but eqx does not, so the two letters at the start of a longer word are not
// enough. A name that fits nothing, the empty one included, falls back to voice.
TEST (FaceSkin, KindOfNamesFollowsTheRuleOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        { "pan_flute", "utility" }, { "steel_pan", "utility" }, { "timpani", "utility" }, { "fx_trim", "utility" },
        { "master_limiter", "dynamics" }, { "fx_comp", "effect" }, { "subdrop", "bass" }, { "hat_metal", "drum" },
        { "vox_pad", "pad" }, { "EQ", "eq" }, { "eq low", "eq" }, { "Equaliser", "eq" }, { "graphic_equalizer", "eq" },
        { "eqx", "voice" }, { "fx_compressor", "dynamics" }, { "drum_sampler", "sampler" }, { "fx_volume", "utility" },
        { "acid303_slide", "voice" }, { "reese_bass", "bass" }, { "rhodes_mk1", "keys" }, { "string_ensemble", "pad" },
        { "Vesk Test Gain", "utility" }, { "Some Product", "voice" }, { "", "voice" } };
    for (auto& [name, kind] : cases)
        EXPECT_EQ (kindOf (name), kind) << name;
}

TEST (FaceSkin, ColoursComeFromTheFamilyAndAccentIsTransparent)
{
    for (auto name : { "kick_808", "fx_reverb", "Some Product" })
    {
        const auto s = skinFor (name);
        const auto fam = theme::familyColour (name);
        EXPECT_EQ (s.primary, fam.brighter (0.1f)) << name;
        EXPECT_EQ (s.secondary, fam.withRotatedHue (0.09f).darker (0.15f)) << name;
        // Compares the whole ARGB value, so the colour channels must be zero as well as the alpha.
        EXPECT_EQ (s.accent.getARGB(), 0u) << name;
        EXPECT_EQ (s.kind, kindOf (name));
    }
}

namespace
{
juce::Image backdrop (const Skin& s, float top, int w = 394, int h = 300)
{
    // Cleared to transparent, so a pixel with alpha afterwards was painted by paintBackdrop.
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    paintBackdrop (g, img.getBounds().toFloat(), s, top);
    return img;
}

// Walks a's size and reads b at the same coordinates, so both pictures need equal sizes; here they
// come from backdrop with its default size.
bool same (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (FaceSkin, EveryKindDrawsItsOwnBackdropTheSameEachTimeBelowTheTop)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::vector<juce::Image> shots;
    for (auto name : { "kick", "bass", "pad", "piano", "fx_delay", "EQ", "compressor", "sampler", "trim", "lead" })
    {
        const auto s = skinFor (name);
        auto a = backdrop (s, 54.0f);
        EXPECT_TRUE (same (a, backdrop (s, 54.0f))) << name;
        // the header rows are left alone
        for (int x = 0; x < a.getWidth(); x += 7)
            ASSERT_EQ (a.getPixelAt (x, 20).getAlpha(), 0) << name;
        // Compares with the pictures of all names before it, so a failure names the later of the
        // two that look alike.
        for (auto& earlier : shots)
            EXPECT_FALSE (same (a, earlier)) << name << " looks like another kind";
        shots.push_back (a);
    }
    // a top of 0 paints from the first row; a top past the area paints nothing
    EXPECT_GT (backdrop (skinFor ("lead"), 0.0f).getPixelAt (5, 0).getAlpha(), 0);
    auto none = backdrop (skinFor ("lead"), 400.0f);
    EXPECT_EQ (none.getPixelAt (200, 299).getAlpha(), 0);
}
