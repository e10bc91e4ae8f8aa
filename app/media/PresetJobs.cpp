/*
 * Runs two outside tools, one that loads a plug-in preset onto a track and one that renders a
 * preview, and turns their printed output into a song change or a played file. Each job starts a
 * child process, bumps its generation number and schedules a poll through the host's hooks. Each
 * poll drains the child's output and reschedules itself while the child runs; after the exit it
 * parses the collected text. The two jobs keep separate processes, buffers and generations, so a
 * preview can run while a preset loads.
 */
#include "media/PresetJobs.h"

#include <song/JsonDom.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

namespace veskdaw
{

juce::String presetToolScript (const juce::String& plugin)
{
    // The first match wins and the case counts: a name holding both "TAL" and "Effects" gets the
    // TAL script.
    if (plugin.contains ("TAL"))
        return "tal_presets.py";
    if (plugin.contains ("Odin"))
        return "odin_presets.py";
    if (plugin.contains ("Effects"))
        return "surgefx_presets.py";
    return "surge_presets.py";
}

// A name starting with "-" would reach the tool's argument parser as an
// option: "--" ends the options first.
juce::StringArray presetToolArgv (const juce::File& root, const juce::String& python, const juce::String& plugin,
                                  const juce::String& preset)
{
    return { python, root.getChildFile ("tools").getChildFile (presetToolScript (plugin)).getFullPathName(), "get",
             "--", preset };
}

juce::StringArray probeToolArgv (const juce::File& root, const juce::String& python, const juce::String& plugin,
                                 const juce::String& preset)
{
    // Both names are positional here, so "--" stands before the plug-in as well as the preset.
    return { python, root.getChildFile ("tools/preset_probe.py").getFullPathName(), "--", plugin, preset };
}

PresetAnswer parsePresetAnswer (const juce::String& output)
{
    PresetAnswer a;
    // Text printed ahead of the object is skipped: in 'ok {"preset":"A"}' the brace is at 3 and
    // parsing starts there.
    const int brace = output.indexOfChar ('{');
    if (brace < 0)
        return a;
    juce::var v;
    const auto json = output.substring (brace);
    // the object and whatever follows it: the reader stops after the value
    if (! parseJsonText (json, v) || ! v.isObject())
        return a;
    a.ok = true;
    a.preset = json::varToString (v.getProperty ("preset", juce::String()));
    a.params = parseParams (v.getProperty ("params", {}));
    const auto fx = v.getProperty ("use_as_fx", {});
    a.hasFx = fx.isObject();
    if (a.hasFx)
        a.fxPreset = json::varToString (fx.getProperty ("preset", juce::String()));
    return a;
}

bool applyPresetAnswer (Song& song, int track, const juce::String& plugin, const PresetAnswer& a)
{
    // Tested before any write, as the index was chosen when the load began and tracks may have
    // gone since.
    if (track < 0 || track >= (int) song.tracks.size())
        return false;
    auto& t = song.tracks[(size_t) track];
    if (plugin.contains ("Effects"))
    {
        SongFx fx;
        fx.id = "vst3:" + plugin;
        fx.preset = a.fxPreset;
        t.fx.push_back (fx);
        return true;
    }
    t.source.kind = "vst3";
    t.source.id = plugin;
    t.source.preset = a.preset;
    t.source.params = a.params;
    return true;
}

juce::File probeResultFile (const juce::String& output)
{
    const auto all = output.trim();
    if (all.isEmpty())
        return {};
    // Output of a single line has no newline, and then this gives the whole text.
    const auto last = all.fromLastOccurrenceOf ("\n", false, false).trim();
    for (const auto& candidate : { last, all })
        if (juce::File::isAbsolutePath (candidate) && juce::File (candidate).existsAsFile())
            return juce::File (candidate);
    return {};
}

PresetJobs::PresetJobs (Hooks h) : hooks (std::move (h)) {}

PresetJobs::~PresetJobs() = default;

void PresetJobs::drain (Subprocess& p, juce::MemoryBlock& out)
{
    char buffer[8192];
    for (;;)
    {
        const int n = p.readAvailable (buffer, (int) sizeof (buffer));
        if (n <= 0)
            return;
        // past the limit the rest is read and dropped, so the child never blocks
        if ((int) out.getSize() < kMaxOutputBytes)
            out.append (buffer, (size_t) juce::jmin (n, kMaxOutputBytes - (int) out.getSize()));
    }
}

bool PresetJobs::applyPresetToTrack (int track, int numTracks, const juce::String& plugin, const juce::String& name)
{
    if (track < 0 || track >= numTracks)
        return false;
    if (presetProc.isRunning())
    {
        hooks.status ("still loading the previous preset...");
        return false;
    }
    presetOut.reset();
    if (! presetProc.start (presetToolArgv (hooks.root(), hooks.python(), plugin, name)))
    {
        hooks.error ("preset tool failed to start");
        return false;
    }
    presetTrack = track;
    presetPlugin = plugin;
    presetName = name;
    // Captured by value in the poll: the tool may have ended and a new load begun before an older
    // poll fires, and that poll must not touch the new job's buffer.
    const int gen = ++presetGen;
    hooks.status ("loading '" + name + "'...");
    hooks.later (kPresetPollMs, [this, gen] { pollPreset (gen, 0); });
    return true;
}

void PresetJobs::pollPreset (int generation, int attempt)
{
    if (generation != presetGen)
        return;
    drain (presetProc, presetOut);
    if (presetProc.isRunning())
    {
        // Attempts count from 0 and the first poll comes after one interval, so the kill falls on
        // the 252nd poll, at least 252 * 120 ms = 30.24 s after the start.
        if (attempt < kMaxPresetAttempts)
        {
            hooks.later (kPresetPollMs, [this, generation, attempt] { pollPreset (generation, attempt + 1); });
            return;
        }
        presetProc.kill();
        presetProc.release();
        presetOut.reset();
        hooks.status ("preset load timed out: " + presetName);
        return;
    }
    // The child may write its last bytes and exit between the first drain and the running test;
    // without this second read the end of the JSON could be lost.
    drain (presetProc, presetOut);
    const auto text = presetOut.toString();
    presetOut.reset();
    presetProc.release();
    const auto answer = parsePresetAnswer (text);
    if (! answer.ok)
    {
        hooks.error ("preset load failed: " + presetName);
        return;
    }
    hooks.apply (presetTrack, presetPlugin, presetName, answer);
}

void PresetJobs::auditionPreset (const juce::String& plugin, const juce::String& name)
{
    if (probeProc.isRunning())
        probeProc.kill();
    probeProc.release();
    probeOut.reset();
    // The part after the first "|" is shown again as the preset's name once the preview plays.
    probeLabel = plugin + "|" + name;
    probeProc.start (probeToolArgv (hooks.root(), hooks.python(), plugin, name));
    hooks.status ("auditioning '" + name + "'...");
    const int gen = ++probeGen;
    hooks.later (kProbePollMs, [this, gen] { pollProbe (gen); });
}

void PresetJobs::pollProbe (int generation)
{
    if (generation != probeGen)
        return;
    drain (probeProc, probeOut);
    if (probeProc.isRunning())
    {
        hooks.later (kProbePollMs, [this, generation] { pollProbe (generation); });
        return;
    }
    // As for presets, this picks up what was written just before the exit, here often the line
    // with the file's path.
    drain (probeProc, probeOut);
    const auto file = probeResultFile (probeOut.toString());
    probeOut.reset();
    probeProc.release();
    if (file.existsAsFile() && hooks.play (file))
        hooks.status ("hearing '" + probeLabel.fromFirstOccurrenceOf ("|", false, false) + "' - double-click to keep it");
    else
        hooks.error ("audition failed");
}

} // namespace veskdaw
