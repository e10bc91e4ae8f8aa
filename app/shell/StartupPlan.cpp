/*
 * Turns the command line and a few run settings into a plan of plain values. The command line is
 * cut into tokens to find the snapshot folder, while the numeric settings go through one tolerant
 * integer reader and are then clamped, so malformed text gives a usable number instead of an
 * error. Fields whose setting is absent keep their defaults.
 */
#include "StartupPlan.h"
#include <song/RunSettings.h>

#include <cstdlib>
#include <limits>

namespace veskdaw
{

juce::StringArray StartupPlan::tokens (const juce::String& commandLine)
{
    juce::StringArray out;
    juce::String current;
    // Tells a token that has begun from a run of white space, so repeated spaces add nothing.
    bool inQuotes = false, any = false;

    for (auto p = commandLine.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"')
        {
            // A quote may open in the middle of a token: --out="my songs" stays whole. An unclosed
            // quote takes in the rest of the line.
            inQuotes = ! inQuotes;
            any = true;
            current += c;
        }
        else if (! inQuotes && juce::CharacterFunctions::isWhitespace (c))
        {
            if (any)
                out.add (current);
            current.clear();
            any = false;
        }
        else
        {
            current += c;
            any = true;
        }
    }
    if (any)
        out.add (current);
    return out;
}

juce::String StartupPlan::unquote (const juce::String& token)
{
    return token.removeCharacters ("\"");
}

juce::File StartupPlan::snapshotFolderFrom (const juce::String& commandLine, const juce::File& workingDir)
{
    const auto t = tokens (commandLine);
    const int at = t.indexOf ("--snapshot", false);
    if (at < 0)
        return {};
    const juce::String name = at + 1 < t.size() ? unquote (t[at + 1]) : juce::String ("ui_snap");
    return workingDir.getChildFile (name);
}

int StartupPlan::leadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        v = v * 10 + (*p - '0');
        // Capping after each digit keeps the next multiplication in range however long the text
        // is. The cap is one above the int maximum so that -2147483648 can still be reached; the
        // final clamp brings a positive 2147483648 down to 2147483647.
        if (v > (long long) std::numeric_limits<int>::max() + 1)
            v = (long long) std::numeric_limits<int>::max() + 1;
    }
    if (negative)
        v = -v;
    return (int) juce::jlimit<long long> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
}

void StartupPlan::snapshotSize (const char* value, int& width, int& height)
{
    // Set first, so both early returns leave a valid size.
    width = defaultSnapWidth;
    height = defaultSnapHeight;
    if (value == nullptr)
        return;
    const juce::String text { juce::CharPointer_UTF8 (value) };
    const int x = text.indexOfChar ('x');
    if (x < 0)
        return;
    // Each side is clamped by itself: "1920x" has no height digits, reads as 0 and becomes 1920 x
    // 400.
    width = juce::jlimit (640, 7680, leadingInt (text.substring (0, x)));
    height = juce::jlimit (400, 4320, leadingInt (text.substring (x + 1)));
}

int StartupPlan::profilerPeriod (const juce::String& rate)
{
    int r = leadingInt (rate);
    if (r < 2)
        r = 1;
    if (r > 500)
        return 2000;
    // Integer division: a rate of 300 gives 3333 us, and a rate of 1 would give 1000000 but is
    // held at 100000.
    return juce::jmin (1000000 / r, 100000);
}

int StartupPlan::playBench (const juce::String& count)
{
    return juce::jlimit (5, 120, leadingInt (count));
}

StartupPlan StartupPlan::fromEnvironment (const juce::String& commandLine)
{
    StartupPlan plan;
    plan.snapshotFolder = snapshotFolderFrom (commandLine, juce::File::getCurrentWorkingDirectory());
    snapshotSize (veskdaw::runSettings().get ("VESKDAW_SNAP_SIZE"), plan.snapWidth, plan.snapHeight);
    // A setting that is present gives at least 2000 here and at least 5 below, so 0 in either
    // field can only mean unset.
    if (const char* prof = veskdaw::runSettings().get ("VESKDAW_PROF"))
        plan.profilerPeriodUs = profilerPeriod (juce::CharPointer_UTF8 (prof));
    if (const char* bench = veskdaw::runSettings().get ("VESKDAW_SNAP_PLAYBENCH"))
        plan.playBenchCount = playBench (juce::CharPointer_UTF8 (bench));
    return plan;
}

bool StartupPlan::firstRunGreeting (bool snapshotMode, const juce::String& lastSong, bool songNamedByEnvironment)
{
    return ! snapshotMode && lastSong.isEmpty() && ! songNamedByEnvironment;
}

} // namespace veskdaw
