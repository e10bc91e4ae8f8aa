/*
 * Writes a song's automation lanes as points on the curves of engine parameters. A lane's target
 * text selects the parameter: resolveAutoTarget handles the targets of one track, and
 * applySongAutomation handles the master ones itself. Both lead to addAutomationCurve, which
 * converts beats to seconds and, for gain lanes, decibels to fader positions. A target that can't
 * be resolved is reported as text and does not stop the other lanes of the song.
 */
#include "Automation.h"

#include "SongTime.h"

namespace veskdaw
{
namespace
{
// The whole number at the start of text (a leading "-" included), 0 when none.
int leadingInt (const juce::String& text)
{
    auto t = text.getCharPointer();
    bool neg = false;
    if (*t == '-')
    {
        neg = true;
        ++t;
    }
    if (! juce::CharacterFunctions::isDigit (*t))
        return 0;
    juce::int64 v = 0;
    while (juce::CharacterFunctions::isDigit (*t))
    {
        v = v * 10 + (*t - '0');
        if (v > 1000000000)
            break;
        ++t;
    }
    return (int) (neg ? -v : v);
}
} // namespace

// An exact id wins over any name. Otherwise the first parameter whose name contains the text is
// used, so a short text depends on the plug-in's parameter order.
engine::AutomatableParameter* findPluginParam (engine::Plugin& plugin, const juce::String& p)
{
    if (auto* byId = plugin.getAutomatableParameterByID (p))
        return byId;
    for (auto* prm : plugin.getAutomatableParameters())
        if (prm->getParameterName().containsIgnoreCase (p))
            return prm;
    return nullptr;
}

// When this returns a parameter, dB tells the caller whether the lane's values are decibels and
// must be passed on to addAutomationCurve. For "gainDb" and "pan" a missing volume plug-in gives
// null and leaves error as it was, so null has to be tested, not the text.
engine::AutomatableParameter* resolveAutoTarget (const juce::String& target,
                                                 engine::VolumeAndPanPlugin* volume,
                                                 engine::Plugin* source,
                                                 const std::vector<engine::Plugin*>& fx,
                                                 bool& dB, juce::String& error)
{
    dB = false;
    auto onPlugin = [&error] (engine::Plugin* plugin, const juce::String& p) -> engine::AutomatableParameter*
    {
        // The fx list may hold null entries, which keeps the song's indices in step with it.
        if (plugin == nullptr)
        {
            error = "no plugin for target";
            return nullptr;
        }
        if (auto* prm = findPluginParam (*plugin, p))
            return prm;
        error = "param not found: " + p + " on " + plugin->getName();
        return nullptr;
    };

    if (target == "gainDb")
    {
        dB = true;
        return volume != nullptr ? volume->volParam : nullptr;
    }
    if (target == "pan")
        return volume != nullptr ? volume->panParam : nullptr;

    if (target.startsWith ("fx[") && target.contains ("]."))
    {
        // For "fx[2].mix" the index is 2 and the parameter text is "mix". A negative index is read
        // as such and refused by the range test.
        const int i = leadingInt (target.fromFirstOccurrenceOf ("fx[", false, false));
        const auto p = target.fromFirstOccurrenceOf ("].", false, false);
        if (i < 0 || i >= (int) fx.size())
        {
            error = "fx index out of range: " + target;
            return nullptr;
        }
        return onPlugin (fx[(size_t) i], p);
    }

    if (target.startsWith ("source."))
        return onPlugin (source, target.fromFirstOccurrenceOf ("source.", false, false));

    error = "unknown automation target: " + target;
    return nullptr;
}

// Times are worked out once, here, so the edit's tempo sequence must already hold the song's
// tempo. Points are added to whatever the curve contains; nothing is cleared first.
void addAutomationCurve (engine::Edit& edit, const Song& song, engine::AutomatableParameter& param,
                         const SongAuto& lane, bool dB)
{
    auto& curve = param.getCurve();
    for (auto& pt : lane.points)
    {
        const double t = timeOfQuarter (song, edit.getTempoSequence(), pt.beat);
        float v = (float) pt.v;
        // The volume parameter runs on fader position, so raw decibels would land at the wrong
        // level.
        if (dB)
            v = engine::decibelsToVolumeFaderPosition (v);
        curve.addPoint (t, v, (float) pt.curve, nullptr);
    }
}

void applySongAutomation (engine::Edit& edit, const Song& song, const std::vector<engine::Plugin*>& masterFx,
                          juce::String& errors)
{
    for (auto& lane : song.automation)
    {
        const auto& target = lane.target;
        if (target == "masterGainDb")
        {
            // Without a master volume plug-in the lane is dropped with no error line.
            if (auto* mv = edit.getMasterVolumePlugin())
                addAutomationCurve (edit, song, *mv->volParam, lane, true);
            continue;
        }
        if (target.startsWith ("master[") && target.contains ("]."))
        {
            const int i = leadingInt (target.fromFirstOccurrenceOf ("master[", false, false));
            const auto p = target.fromFirstOccurrenceOf ("].", false, false);
            if (i < 0 || i >= (int) masterFx.size())
            {
                errors << "song automation: master index out of range: " << target << "\n";
                continue;
            }
            auto* plugin = masterFx[(size_t) i];
            // Master effects are looked up by exact id alone, without the search by name that
            // track targets get. A null entry in masterFx ends in the same message as an unknown
            // parameter.
            if (auto* prm = plugin != nullptr ? plugin->getAutomatableParameterByID (p) : nullptr)
                addAutomationCurve (edit, song, *prm, lane, false);
            else
                errors << "song automation: param not found: " << target << "\n";
            continue;
        }
        errors << "song automation: unknown target: " << target << "\n";
    }
}

} // namespace veskdaw
