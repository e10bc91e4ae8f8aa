/*
 * Runs one tune pass at a time as a small state machine. runTune checks the request, starts the
 * tool and records which song, track and files the pass belongs to; pollTune then reschedules
 * itself until the tool ends, and either reports a failure, drops a stale result or applies it in
 * one edit. The recorded fields are what the later steps work from, because selection and song may
 * have moved on by then. setLiveTune is independent of the pass and shares only the hooks.
 */
#include "tune/TuneJob.h"

#include "tune/TuneReport.h"

#include "engine/bridge/LiveParams.h"

#include <cmath>

namespace veskdaw::tune
{

namespace
{
constexpr int kTailChars = 400;

// The order is the panel's chip order, and a chip's index is looked up here through styleAt. A
// pass sends only the name and the strength to the tool; retuneMs is used by the live switch, so
// LIVE with "hard" chosen sends 4 ms and with "natural" 40 ms.
const Style kStyles[kStyleCount] = {
    { "transparent", "TRANSPARENT", 0.6f, 40.0f },
    { "natural", "NATURAL", 0.85f, 40.0f },
    { "hard", "HARD", 1.0f, 4.0f },
    { "klarvo", "KLARVO", 1.0f, 4.0f },
};

bool knownStyle (const juce::String& s)
{
    for (const auto& st : kStyles)
        if (s == st.name)
            return true;
    return false;
}

// Prefers the untuned file remembered by an earlier pass, so tuning again never stacks on a tuned
// take: a clip now playing songs/_tuned_lead_hard.wav with source takes/lead.wav is tuned from
// takes/lead.wav.
juce::String clipSourceText (const SongAudioClip& clip)
{
    const auto src = clip.tuning["source"];
    if (src.isString() && src.toString().isNotEmpty())
        return src.toString();
    return clip.file;
}

juce::File resolve (const juce::File& root, const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : root.getChildFile (path);
}
} // namespace

const Style& styleAt (int index)
{
    return kStyles[juce::jlimit (0, kStyleCount - 1, index)];
}

juce::String tunedStem (const juce::File& source)
{
    // "Lead Vox-2.wav" gives "leadvox2". A name with none of the kept characters gives an empty
    // stem, which runTune replaces with "clip".
    return source.getFileNameWithoutExtension().toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_");
}

// Compared as plain text by stale(). Index 2, name "Vox" and one clip begin "2|Vox|1|", then come
// the clip's file, position, length, offset and tuning. An index outside the song gives an empty
// string, which cannot equal a recorded fingerprint, so a removed track counts as changed.
juce::String trackFingerprint (const Song& song, int track)
{
    if (track < 0 || track >= (int) song.tracks.size())
        return {};
    const auto& t = song.tracks[(size_t) track];
    juce::String f;
    f << track << "|" << t.name << "|" << (int) t.audioClips.size();
    for (const auto& c : t.audioClips)
        f << "|" << c.file << "@" << c.startBeat << "+" << c.lengthBeats << "~" << c.offsetSec << "#"
          << juce::JSON::toString (c.tuning, true);
    return f;
}

TuneJob::TuneJob (ToolHost& h, Hooks k) : host (h), hooks (std::move (k)) {}

void TuneJob::changed()
{
    if (hooks.changed)
        hooks.changed();
}

void TuneJob::runTune (const juce::String& styleName, float strength, bool wetEars, const juce::String& guideTrack,
                       bool regionOnly)
{
    const auto* song = hooks.song ? hooks.song() : nullptr;
    // A press during a pass is ignored without a message; the fields below describe one pass and
    // must not be overwritten while it runs.
    if (isRunning || host.currentName().isEmpty() || song == nullptr || song->tracks.empty())
        return;
    if (! knownStyle (styleName))
    {
        host.status ("tune lab: unknown style " + styleName);
        return;
    }
    const int l = tuneTargetIndex (*song, hooks.selectedTrack ? hooks.selectedTrack() : 0);
    const auto& track = song->tracks[(size_t) l];
    if (track.audioClips.empty())
    {
        host.status ("tune lab: this track has no audio clip");
        return;
    }
    // The tool gets the song as a file path, so edits still in memory reach it only through this
    // save.
    if (hooks.saveNow)
        hooks.saveNow();

    const auto root = host.root();
    const auto srcText = clipSourceText (track.audioClips.front());
    const auto source = resolve (root, srcText);
    if (srcText.isEmpty() || ! source.existsAsFile())
    {
        host.report (2, "tune lab: clip source missing: " + srcText);
        return;
    }
    auto stem = tunedStem (source);
    if (stem.isEmpty())
        stem = "clip";
    const auto songs = root.getChildFile ("songs");
    const auto base = "_tuned_" + stem + "_" + styleName;
    const auto out = songs.getChildFile (base + ".wav");
    const auto rep = songs.getChildFile (base + ".report.json");

    // Names and the song's texts go as --opt=value, the files after "--":
    // nothing the song holds can become an option of the tool.
    juce::StringArray args;
    args.add ("--song=" + host.currentFile().getFullPathName());
    args.add ("--track=" + track.name);
    args.add ("--style=" + styleName);
    // Two decimals after clamping: 0.85 goes out as 0.85, 1.5 as 1.00.
    args.add ("--strength=" + juce::String (juce::jlimit (0.0f, 1.0f, strength), 2));
    args.add ("--report=" + rep.getFullPathName());
    if (wetEars)
        args.add ("--f0=fcpe");
    if (guideTrack.isNotEmpty())
        args.add ("--guide-track=" + guideTrack);
    const auto loop = hooks.loop ? hooks.loop() : std::pair<double, double> { -1.0, -1.0 };
    // An absent or empty loop falls back to the whole take, even when regionOnly is set.
    if (regionOnly && loop.first >= 0.0 && loop.first < loop.second)
    {
        args.add ("--region");
        args.add (juce::String (loop.first, 3));
        args.add (juce::String (loop.second, 3));
    }
    args.add ("--");
    args.add (source.getFullPathName());
    args.add (out.getFullPathName());
    argv = host.command ("retune.py", args);

    // A report left by an earlier pass must not pass for this one's.
    rep.deleteFile();
    // The old tuned file goes too, since pollTune takes the presence of both files as the sign of
    // success.
    out.deleteFile();
    // A failed start returns before isRunning is set, so the next press can try again.
    if (! run.start (argv, deadlineMs))
    {
        host.status ("tune lab: could not start tools/retune.py");
        host.activity ("[ui] tune lab: " + run.error());
        return;
    }
    // From here on the pass is judged by these copies, not by the current selection.
    isRunning = true;
    lane = l;
    style = styleName;
    sourceText = srcText;
    trackName = track.name;
    fingerprint = trackFingerprint (*song, l);
    songFile = host.currentFile();
    output = out;
    reportPath = rep;
    progressPct = 0;
    progressStage = {};
    changed();
    host.status ("context-tune: " + track.name + " - " + styleName + (wetEars ? " - wet ears (fcpe)" : "")
                 + (guideTrack.isNotEmpty() ? " - guide " + guideTrack : juce::String()) + " ...");
    host.later (kPollMs, [this] { pollTune(); });
}

void TuneJob::readProgress()
{
    // Only numeric percentages count, cut to whole numbers and held to 0..100: 12.7 becomes 12,
    // 140 becomes 100. Anything else leaves the last value standing.
    for (const auto& p : prefixedObjects (run.takeNew(), "TUNE_PROGRESS "))
    {
        const auto pct = p["pct"];
        if (pct.isInt() || pct.isInt64() || pct.isDouble())
            progressPct = juce::jlimit (0, 100, (int) (double) pct);
        if (p["stage"].isString())
            progressStage = p["stage"].toString().substring (0, 80);
    }
}

bool TuneJob::stale()
{
    // The file is compared first, because a track index means nothing in another song.
    const auto now = host.currentFile();
    const auto* song = hooks.song ? hooks.song() : nullptr;
    juce::String why;
    if (now != songFile || song == nullptr)
        why = "the song changed while it ran";
    else if (trackFingerprint (*song, lane) != fingerprint)
        why = "the track " + trackName + " was edited while it ran";
    if (why.isEmpty())
        return false;
    host.status ("tune lab: result dropped - " + why);
    host.activity ("[ui] context-tune result for " + trackName + " in " + songFile.getFileNameWithoutExtension()
                   + " dropped: " + why + " (songs/" + output.getFileName() + " kept)");
    return true;
}

void TuneJob::fail (const juce::String& detail)
{
    host.report (2, "tune lab: FAILED - see activity");
    // Keeps the end of a long output, where a Python traceback names its error.
    host.activity ("[ui] tune failed: " + (detail.length() > kTailChars ? detail.getLastCharacters (kTailChars) : detail));
}

void TuneJob::pollTune()
{
    if (! isRunning)
        return;
    const auto st = run.pump();
    // Read before the state is looked at, so lines printed just before the tool ended still count.
    readProgress();
    if (st == ToolRun::State::running)
    {
        if (progressPct > 0)
            changed();
        host.later (kPollMs, [this] { pollTune(); });
        return;
    }
    // Cleared before changed() so that the panel leaves its TUNING state on every way out below.
    isRunning = false;
    changed();

    if (st == ToolRun::State::timedOut)
    {
        fail ("no answer within " + juce::String (run.deadlineSeconds()) + " s - the tool was stopped; the song is unchanged");
        return;
    }
    // Must come before the edit, which addresses the track by its index alone.
    if (stale())
        return;
    const auto out = run.output();
    if (! output.existsAsFile() || ! reportPath.existsAsFile())
    {
        fail (out);
        return;
    }
    juce::String error;
    const auto parsed = readReport (reportPath, error);
    if (parsed.isVoid())
    {
        fail ("the report " + reportPath.getFileName() + " could not be read: " + error);
        return;
    }

    const auto tunedFile = "songs/" + output.getFileName();
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("style", style);
    obj->setProperty ("source", sourceText);
    obj->setProperty ("report", "songs/" + reportPath.getFileName());
    const juce::var tuning (obj);
    // Copied into locals so that the edit below captures values and not this.
    const int l = lane;
    const auto name = trackName;
    const auto status = tunedStatus (parsed, name);
    const auto activity = "[ui] context-tune " + style + " on " + name + " -> " + tunedFile;
    const bool applied = hooks.runEdit && hooks.runEdit (EditKind::structure, [=] (Song& s, Touch& touch) {
        EditOutcome o;
        // Returning before touch() leaves the song as it was, with an empty outcome.
        if (l < 0 || l >= (int) s.tracks.size() || s.tracks[(size_t) l].audioClips.empty())
            return o;
        touch();
        auto& clip = s.tracks[(size_t) l].audioClips.front();
        clip.tuning = tuning;
        clip.file = tunedFile;
        o.status = status;
        o.activity = activity;
        o.fullEngineRebuild = true;
        return o;
    });
    if (! applied)
    {
        host.activity ("[ui] context-tune result for " + name + " not applied; the tuned take stays in " + tunedFile);
        return;
    }
    // Set only after the edit went through, so a failed or dropped pass leaves the previous report
    // in place.
    lastReport = parsed;
    changed();
    if (hooks.refreshTarget)
        hooks.refreshTarget();
}

bool TuneJob::setLiveTune (bool on, float amount, float retuneMs)
{
    if (! hooks.runEdit)
        return false;
    // Read before the edit, so the edit works on the track selected at the press.
    const int sel = hooks.selectedTrack ? hooks.selectedTrack() : 0;
    return hooks.runEdit (EditKind::structure, [=] (Song& s, Touch& touch) {
        EditOutcome o;
        if (s.tracks.empty())
            return o;
        // A snapshot even when the chain holds no entry to remove: the switch
        // is one step on the undo stack either way.
        touch();
        o.status = setLiveTuneEntry (s, sel, on, amount, retuneMs);
        o.fullEngineRebuild = true;   // the delta never handles this effect
        return o;
    });
}

} // namespace veskdaw::tune
