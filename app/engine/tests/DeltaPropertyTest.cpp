// The delta's central promise, over many generated song pairs A -> B: an Edit
// built from A and patched to B renders the same samples as an Edit built from
// B, and has the same tracks, plugin order and notes; where the delta
// declines, the Edit renders exactly as before.
#include "DeltaTestUtil.h"

#include <map>

using namespace deltatest;

namespace
{
constexpr double kSeconds = 2.2;

struct PairResult
{
    bool accepted = false;
    juce::String classes;
    float level = 0.0f;   // peak of the render of B (A when declined)
};

PairResult checkPair (engine::Engine& eng, const Song& a, const Song& b, const juce::String& what, bool allowCount = true)
{
    PairResult r;
    auto edit = veskdaw::buildEdit (eng, a);
    const auto structureBefore = structureOf (*edit);

    juce::String classes = "untouched";
    r.accepted = veskdaw::applyEditDelta (*edit, a, b, &classes, allowCount);
    if (! r.accepted)
    {
        EXPECT_EQ (classes, "untouched") << what;
        EXPECT_EQ (structureOf (*edit), structureBefore) << what;
        const auto after = render (*edit, kSeconds);
        r.level = peak (after);
        EXPECT_EQ (firstDifference (after, render (*veskdaw::buildEdit (eng, a), kSeconds)), "")
            << what << ": a declined delta changed the Edit";
        return r;
    }
    r.classes = classes;
    auto fresh = veskdaw::buildEdit (eng, b);
    EXPECT_EQ (structureOf (*edit), structureOf (*fresh)) << what << " (" << classes << ")";
    const auto patched = render (*edit, kSeconds);
    const auto rebuilt = render (*fresh, kSeconds);
    r.level = peak (rebuilt);
    EXPECT_EQ (firstDifference (patched, rebuilt), "") << what << " (" << classes << ")";
    return r;
}
} // namespace

TEST (DeltaProperty, PatchedEditRendersLikeARebuild)
{
    auto eng = makeEngine();
    int accepted = 0, declined = 0, audible = 0;
    std::map<juce::String, int> classCounts;

    for (unsigned seed = 1; seed <= 64; ++seed)
    {
        SongGen gen (seed);
        // every kind of edit leads some pair (a song it cannot apply to is
        // replaced); half the pairs get a second edit
        Song a, b;
        juce::StringArray what;
        for (int attempt = 0; attempt < 8 && (what.isEmpty() || what[0] == "nothing"); ++attempt)
        {
            a = gen.song();
            b = a;
            what = { gen.mutate (b, (int) seed) };
        }
        if (gen.chance (0.5))
            what.add (gen.mutate (b));
        const auto label = "seed " + juce::String (seed) + ": " + what.joinIntoString (", ");

        auto r = checkPair (*eng, a, b, label);
        if (r.accepted)
        {
            ++accepted;
            for (auto& c : juce::StringArray::fromTokens (r.classes, "+", ""))
                ++classCounts[c];
        }
        else
            ++declined;

        if (r.level > 1.0e-3f)
            ++audible;
        if (HasFailure())
            break;
    }

    // the generator must exercise both outcomes and most kinds of patch,
    // with songs that make sound
    EXPECT_GT (accepted, 32);
    EXPECT_GT (declined, 2);
    EXPECT_GT (audible, 48);
    for (auto* c : { "notes", "srcparam", "srcswap", "fxparam", "fxshape", "mix", "send", "autocurve", "trackadd",
                     "trackremove", "name" })
        EXPECT_GT (classCounts[c], 0) << "no pair produced class " << c;
}
