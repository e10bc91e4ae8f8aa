/*
 * Turns one song's folds and row density into two properties of a shared JSON object and back.
 * save removes a property that holds its default, and load reads a missing property as that
 * default, so both must use the same key suffixes. In a snapshot run both return before they touch
 * the file.
 */
#include "ViewState.h"
#include <song/RunSettings.h>

#include "JsonObjectFile.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace veskdaw
{

ViewState::ViewState (const juce::File& appDataFolder, bool snapshot)
    : stateFile (fileFor (appDataFolder)), snapshotRun (snapshot)
{
}

ViewState ViewState::forUser()
{
    return ViewState (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                      veskdaw::runSettings().snapshot());
}

float ViewState::clampRowDensity (double density)
{
    // NaN has no order, so limiting could not catch it; infinity also gives 1 and not the upper
    // limit. Finite values are limited: 0.2 becomes 0.55 and 5 becomes 3.2.
    if (! std::isfinite (density))
        return 1.0f;
    return (float) juce::jlimit ((double) minRowDensity, (double) maxRowDensity, density);
}

ViewState::Entry ViewState::load (const juce::String& songName) const
{
    Entry e;
    if (snapshotRun)
        return e;
    auto object = objectfile::read (stateFile);

    const juce::Identifier folds (songName + "|folds");
    // Empty pieces are skipped, so a doubled comma in the text adds no empty group key.
    if (object->hasProperty (folds))
        for (const auto& piece : juce::StringArray::fromTokens (object->getProperty (folds).toString(), ",", ""))
            if (piece.isNotEmpty())
                e.folded.insert (piece);

    const juce::Identifier scale (songName + "|scale");
    if (object->hasProperty (scale))
        e.rowDensity = clampRowDensity ((double) object->getProperty (scale));
    return e;
}

bool ViewState::save (const juce::String& songName, const Entry& entry) const
{
    if (snapshotRun)
        return false;
    return objectfile::update (stateFile, [&] (juce::DynamicObject& o) {
        const juce::Identifier folds (songName + "|folds");
        if (entry.folded.empty())
            o.removeProperty (folds);
        else
        {
            juce::StringArray keys;
            for (const auto& k : entry.folded)
                keys.add (k);
            o.setProperty (folds, keys.joinIntoString (","));
        }

        const juce::Identifier scale (songName + "|scale");
        // A density of 1.005 counts as 1 and clears the key, while 1.02 is stored.
        if (std::abs (entry.rowDensity - 1.0f) < 0.01f)
            o.removeProperty (scale);
        else
        {
            // The float's own shortest text, not its double expansion
            // (1.2, not 1.200000047683716).
            char text[32];
            // to_chars writes no terminating zero, so the string is built up to r.ptr before
            // strtod reads it.
            const auto r = std::to_chars (text, text + sizeof (text), entry.rowDensity);
            o.setProperty (scale, std::strtod (std::string (text, r.ptr).c_str(), nullptr));
        }
    });
}

} // namespace veskdaw
