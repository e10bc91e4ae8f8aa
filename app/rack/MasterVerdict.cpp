/*
 * Turns the loosely typed verdict object into plain values for the card to paint, and into the
 * text of a request to fix what failed. The card and the request each walk the "checks" array on
 * their own: the card keeps the passed checks too and shortens nested values, while the request
 * drops passed checks and writes nested values out as JSON. Both rest on the same small readers,
 * which settle what a missing or oddly typed key means. No state is kept between calls.
 */
#include "MasterVerdict.h"

#include <cmath>

namespace veskdaw::rack
{
namespace
{
juce::String textOf (const juce::var& v, const juce::String& fallback = {})
{
    // The fallback replaces an absent value; an empty string that is present stays empty.
    return v.isVoid() || v.isUndefined() ? fallback : v.toString();
}

bool isNumber (const juce::var& v)
{
    // Booleans and numeric strings are not numbers here, so a score of "0.9" given as text reads
    // as 0.
    return v.isInt() || v.isInt64() || v.isDouble();
}

// A measured value for the list: numbers with two decimals, objects and
// arrays as "(bands)", anything else as its text.
juce::String listGot (const juce::var& v)
{
    if (isNumber (v))
        return juce::String ((double) v, 2);
    if (v.isObject() || v.isArray())
        return "(bands)";
    return textOf (v);
}

// The same for the prompt: numbers with two decimals, anything else plain.
juce::String promptGot (const juce::var& v)
{
    if (isNumber (v))
        return juce::String ((double) v, 2);
    // The second argument keeps the JSON on one line, so it fits inside the sentence.
    if (v.isObject() || v.isArray())
        return juce::JSON::toString (v, true);
    return textOf (v);
}

bool flag (const juce::var& v)
{
    // Text counts as false, even "true", and so does a missing key: a check without "ok" is a
    // failed one.
    return v.isBool() ? (bool) v : isNumber (v) ? (double) v != 0.0 : false;
}
} // namespace

VerdictCard VerdictCard::read (const juce::var& verdict)
{
    VerdictCard c;
    auto* o = verdict.getDynamicObject();
    if (o == nullptr || verdict.isArray())
        return c;
    c.valid = true;
    c.pass = flag (o->getProperty ("pass"));
    const auto score = o->getProperty ("score");
    const double s = isNumber (score) ? (double) score : 0.0;
    // A NaN or infinite score must not reach the integer rounding, so it becomes 0. A score of
    // 0.876 gives 88.
    c.scorePercent = std::isfinite (s) ? juce::roundToInt (s * 100.0) : 0;
    c.target = textOf (o->getProperty ("target"));
    c.fixFirst = textOf (o->getProperty ("fix_first"));
    if (auto* list = o->getProperty ("checks").getArray())
        for (const auto& item : *list)
        {
            VerdictCheck k;
            k.name = textOf (item.getProperty ("name", juce::var()), "?");
            k.ok = flag (item.getProperty ("ok", juce::var()));
            k.got = listGot (item.getProperty ("got", juce::var()));
            k.want = textOf (item.getProperty ("want", juce::var()));
            k.hint = textOf (item.getProperty ("hint", juce::var()));
            k.fixFirst = ! k.ok && c.fixFirst.isNotEmpty() && k.name == c.fixFirst;
            // A failed check with an empty hint leaves the place open for the next failed check
            // that has one.
            if (! k.ok && c.hint.isEmpty())
                c.hint = k.hint;
            c.checks.push_back (std::move (k));
        }
    return c;
}

juce::String VerdictCard::valuesText (const VerdictCheck& k)
{
    return k.got + "  " + k.want.substring (0, 14);
}

VerdictButtons VerdictButtons::of (bool checking, bool mastering)
{
    VerdictButtons b;
    b.first = checking ? "CHECKING" : "CHECK";
    b.second = mastering ? "MASTERING" : "AUTO";
    // One running job locks both buttons, so a second cannot be started from them meanwhile.
    b.clickable = ! checking && ! mastering;
    return b;
}

juce::StringArray idleLines (bool checking, bool mastering)
{
    // Tested first, so mastering sets the text when both flags are on.
    if (mastering)
        return { "auto-master: converging (renders + measures)..." };
    if (checking)
        return { "rendering + measuring..." };
    return { "CHECK judges vs the genre target;", "AUTO converges the chain until it passes" };
}

juce::String askPrompt (const juce::var& verdict)
{
    auto* o = verdict.getDynamicObject();
    if (o == nullptr || verdict.isArray())
        return {};
    juce::StringArray lines;
    if (auto* list = o->getProperty ("checks").getArray())
        for (const auto& item : *list)
        {
            if (flag (item.getProperty ("ok", juce::var())))
                continue;
            lines.add (textOf (item.getProperty ("name", juce::var()), "?") + " (got "
                       + promptGot (item.getProperty ("got", juce::var())) + ", want "
                       + textOf (item.getProperty ("want", juce::var())) + ")");
        }
    const auto target = textOf (o->getProperty ("target"));
    return "MASTER CHECK failed on " + lines.joinIntoString (", ")
           + ". Fix at the source per the mastering-verdict and mix-headroom skills, then run master_report after each "
             "change until pass is true. Genre lane: "
           + (target.isNotEmpty() ? target : juce::String ("generic")) + ".";
}

} // namespace veskdaw::rack
