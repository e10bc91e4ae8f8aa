/*
 * Turns the text printed by the tools into values and builds the command lines that start them.
 * One reader finds a single JSON answer behind log text; the other collects lines made of a prefix
 * and a JSON object, and the energy and chord readers build on it. Text that does not parse gives
 * an empty result, not an error.
 */
#include "live/ToolAnswer.h"

#include "song/PayloadRoot.h"
#include "song/SongJson.h"

namespace veskdaw
{

juce::var answerFromOutput (const juce::String& output)
{
    const int brace = output.indexOfChar ('{');
    juce::var v;
    if (parseJsonText (brace >= 0 ? output.substring (brace) : output, v))
        return v;
    // A log line with a brace before the answer: the answer is the first
    // line from which the rest parses.
    for (int at = output.indexOf (brace + 1, "\n{"); brace >= 0 && at >= 0; at = output.indexOf (at + 1, "\n{"))
        if (parseJsonText (output.substring (at + 1), v))
            return v;
    // A void var tells the caller that nothing parsed.
    return {};
}

std::vector<juce::var> prefixedObjects (const juce::String& output, const juce::String& prefix)
{
    std::vector<juce::var> out;
    juce::StringArray lines;
    lines.addLines (output);
    for (auto& line : lines)
    {
        // The prefix must open the line; a marked line with broken JSON is skipped without notice.
        if (! line.startsWith (prefix))
            continue;
        juce::var v;
        if (parseJsonText (line.substring (prefix.length()), v) && isJsonObject (v))
            out.push_back (v);
    }
    return out;
}

std::vector<float> energyFromOutput (const juce::String& output)
{
    std::vector<float> curve;
    for (auto& obj : prefixedObjects (output, "ENERGY_JSON "))
        if (auto* list = obj["curve"].getArray())
            for (auto& v : *list)
                if (v.isInt() || v.isInt64() || v.isDouble())
                {
                    // A value that is not finite becomes 0 instead of being dropped, so the values
                    // after it keep their bar.
                    const double d = (double) v;
                    curve.push_back (std::isfinite (d) ? (float) d : 0.0f);
                }
    return curve;
}

std::vector<ChordRun> chordRunsFromOutput (const juce::String& output, const std::function<double (double)>& beatOfBar,
                                           bool& found)
{
    std::vector<ChordRun> runs;
    found = false;
    for (auto& obj : prefixedObjects (output, "CHORDS_JSON "))
    {
        // A later chord line replaces an earlier one, whereas energy lines are joined.
        runs = chordRunsFromVar (obj["chords"], beatOfBar);
        found = true;
    }
    return runs;
}

juce::String genreHint (const Song& song)
{
    if (! isJsonObject (song.loop))
        return {};
    const auto g = song.loop["genre"];
    return g.isString() ? g.toString().trim() : juce::String();
}

juce::File ToolWindow::root() { return veskdawRoot(); }
juce::String ToolWindow::python() { return pythonExe(); }

// Each argument stays an entry of its own, so a song name with spaces is not split here.
juce::StringArray ToolHost::command (const juce::String& script, const juce::StringArray& args)
{
    juce::StringArray argv;
    argv.add (python());
    argv.add (root().getChildFile ("tools").getChildFile (script).getFullPathName());
    argv.addArray (args);
    return argv;
}

} // namespace veskdaw
