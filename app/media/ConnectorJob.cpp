#include "ConnectorJob.h"

#include <song/JsonDom.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace veskdaw
{

juce::StringArray connectorArgv (const juce::String& python, const juce::File& toolsFolder,
                                 const juce::String& tool, const juce::StringArray& modeWords,
                                 const juce::StringArray& positional)
{
    juce::StringArray argv { python, toolsFolder.getChildFile (tool).getFullPathName() };
    argv.addArray (modeWords);
    argv.add ("--");
    argv.addArray (positional);
    return argv;
}

juce::String connectorImportLabel (const juce::String& tool, const juce::File& file)
{
    return tool.upToFirstOccurrenceOf (".", false, false) + ": " + file.getFileName();
}

bool applyProgressFile (const juce::String& jsonText, double startTimeSec, ConnectorProgress& p)
{
    if (jsonText.getNumBytesAsUTF8() > 64 * 1024)
        return false;

    json::Document doc;
    const auto utf8 = jsonText.toStdString();

    if (! doc.parse (utf8.data(), utf8.size(), 16) || doc.node (0).type != json::Type::Object)
        return false;

    const auto ts = doc.find (0, "ts");

    if (ts == 0 || (doc.node (ts).type != json::Type::Int && doc.node (ts).type != json::Type::Double)
        || doc.toDouble (ts) < startTimeSec - 2.0)
        return false;

    if (auto s = doc.find (0, "stage"); s != 0)
    {
        const auto stage = doc.toString (s).trim();

        if (stage.isNotEmpty())
            p.stage = stage.toUpperCase().substring (0, 60);
    }

    const auto pctNode = doc.find (0, "pct");
    const double pct = pctNode != 0 ? doc.toDouble (pctNode) : 0.0;

    if (std::isfinite (pct) && pct >= 0.0)
        p.progress = (float) juce::jlimit (0.0, 1.0, pct);

    const auto d = doc.find (0, "detail");
    p.detail = d != 0 ? doc.toString (d).substring (0, 200) : juce::String();
    return true;
}

namespace
{
int countOccurrences (const juce::String& haystackLower, const juce::String& word)
{
    int n = 0;

    for (int i = haystackLower.indexOf (word); i >= 0; i = haystackLower.indexOf (i + word.length(), word))
        ++n;

    return n;
}
} // namespace

bool applyProgressLog (const juce::String& fullLog, ConnectorProgress& p)
{
    const auto log = fullLog.length() > ConnectorJob::kLogTailChars
                         ? fullLog.substring (fullLog.length() - ConnectorJob::kLogTailChars)
                         : fullLog;

    if (log.isEmpty())
        return false;

    struct Phase { const char* word; const char* stage; float progress; };
    static const Phase phases[] = {
        { "separating", "SEPARATING STEMS", 0.05f },
        { "transcribing", "TRANSCRIBING", 0.66f },
        { "drum sketch", "DRUM SKETCH", 0.88f },
        { "structure", "STRUCTURE", 0.92f },
        { "chords", "CHORDS + POLISH", 0.95f },
    };

    const auto lower = log.toLowerCase();
    int best = -1, bestPos = -1;

    for (int i = 0; i < (int) std::size (phases); ++i)
    {
        const int pos = lower.lastIndexOf (phases[i].word);

        if (pos > bestPos)
        {
            best = i;
            bestPos = pos;
        }
    }

    if (best < 0)
        return false;

    p.stage = phases[best].stage;
    p.progress = phases[best].progress;

    if (best == 1)
    {
        const int n = countOccurrences (lower, "transcribing");
        p.progress = (float) juce::jlimit (0.66, 0.88, 0.62 + 0.07 * n);
        auto tail = log.substring (bestPos + 13).upToFirstOccurrenceOf ("\n", false, false);
        tail = tail.removeCharacters (juce::String::charToString ((juce::juce_wchar) 0x2026)).trim();

        if (tail.length() >= 1 && tail.length() <= 11)
            p.stage = "TRANSCRIBING " + tail.toUpperCase();
    }
    else if (best == 0)
    {
        const int bar = log.lastIndexOf ("%|");

        if (bar > 0)
        {
            int start = bar;

            while (start > 0 && juce::CharacterFunctions::isDigit (log[start - 1]))
                --start;

            const int n = log.substring (start, bar).getIntValue();
            p.progress = 0.05f + 0.6f * (float) juce::jlimit (0, 100, n) / 100.0f;
        }
    }

    return true;
}

juce::String connectorErrorText (const juce::String& output)
{
    juce::StringArray found;
    static const char* words[] = { "error", "killed", "out of memory", "traceback", "no such file" };

    for (auto line : juce::StringArray::fromLines (output))
    {
        const auto lower = line.toLowerCase();

        for (auto* w : words)
        {
            if (lower.contains (w))
            {
                found.add (line.trim().substring (0, 120));
                break;
            }
        }
    }

    auto err = found.joinIntoString (" | ");

    if (err.isEmpty() && output.contains ("%|"))
        err = "process died mid-separation with no error text - almost always the system OOM killer (box under "
              "heavy load). Retry when the machine is quieter; the import auto-falls back to CPU on GPU pressure.";

    return err;
}

ConnectorJob::~ConnectorJob()
{
    if (active)
        proc.kill();

    proc.release();
}

ConnectorJob::Launch ConnectorJob::launch (const ConnectorRequest& r, int timeLimitMs)
{
    if (active)
        return Launch::busy;

    collected.clear();
    lastStartError.clear();
    startSec = (double) juce::Time::currentTimeMillis() / 1000.0;
    auto writeTime = [] (const juce::File& f) -> std::optional<std::filesystem::file_time_type>
    {
        std::error_code ec;
        if (f == juce::File() || ! f.existsAsFile())
            return std::nullopt;
        const auto t = std::filesystem::last_write_time (f.getFullPathName().toStdString(), ec);
        return ec ? std::nullopt : std::optional<std::filesystem::file_time_type> (t);
    };
    priorSongTime = writeTime (r.expectedSong);
    priorOutputTime = writeTime (r.expectedOutput);
    startMs = juce::Time::getMillisecondCounter();

    if (! proc.start (r.argv))
    {
        lastStartError = proc.errorText();
        return Launch::failedToStart;
    }

    req = r;
    prog = {};
    prog.stage = "STARTING";
    active = true;
    cancelled = timedOut = false;
    limitMs = timeLimitMs;
    return Launch::started;
}

void ConnectorJob::drain()
{
    char buffer[16384];

    for (;;)
    {
        const int n = proc.readAvailable (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        collected += juce::String::fromUTF8 (buffer, n);
    }

    if (collected.length() > kMaxLogChars)
        collected = collected.substring (collected.length() - kMaxLogChars / 2);
}

std::optional<ConnectorOutcome> ConnectorJob::poll()
{
    if (! active)
        return std::nullopt;

    drain();

    if (proc.isRunning())
    {
        if (limitMs >= 0 && juce::Time::getMillisecondCounter() - startMs > (juce::uint32) limitMs)
        {
            timedOut = true;
            proc.kill();
            proc.waitForExit (2000);
        }
        else
        {
            return std::nullopt;
        }
    }

    drain();
    return finish();
}

void ConnectorJob::pollProgress (const juce::File& progressFile)
{
    if (! active)
        return;

    if (progressFile.existsAsFile() && progressFile.getSize() < 64 * 1024
        && applyProgressFile (progressFile.loadFileAsString(), startSec, prog))
        return;

    applyProgressLog (collected, prog);
}

void ConnectorJob::cancel()
{
    if (! active)
        return;

    cancelled = true;
    proc.terminate();

    if (! proc.waitForExit (1500))
        proc.kill();
}

ConnectorOutcome ConnectorJob::finish()
{
    active = false;
    proc.waitForExit (2000);

    ConnectorOutcome o;
    o.label = req.label;
    o.merge = req.merge;
    o.reloadPlugins = req.reloadPlugins;
    o.exitCode = proc.exitCode();

    const auto out = collected.trim();
    o.lastLine = out.fromLastOccurrenceOf ("\n", false, false).trim().substring (0, 140);
    proc.release();
    prog = {};

    const bool exitedWell = o.exitCode == 0;
    // A file written by this job: new since the launch, or rewritten (its
    // write time changed); an older file of the same name is not its result.
    auto fresh = [] (const juce::File& f, const std::optional<std::filesystem::file_time_type>& before)
    {
        std::error_code ec;
        if (! f.existsAsFile())
            return false;
        const auto t = std::filesystem::last_write_time (f.getFullPathName().toStdString(), ec);
        return ! ec && (! before.has_value() || t != *before);
    };

    if (cancelled)
    {
        o.kind = ConnectorOutcome::Kind::cancelled;
        o.activity = "[connector] " + req.label + " cancelled";
        return o;
    }

    if (timedOut)
    {
        o.kind = ConnectorOutcome::Kind::timedOut;
        o.activity = "ERROR: " + req.label + " took too long and was stopped";
        return o;
    }

    if (req.expectedSong != juce::File())
    {
        if (exitedWell && fresh (req.expectedSong, priorSongTime))
        {
            o.kind = ConnectorOutcome::Kind::imported;
            o.song = req.expectedSong;
            o.activity = "[connector] " + req.label + " -> " + req.expectedSong.getFileNameWithoutExtension();
            return o;
        }

        o.kind = ConnectorOutcome::Kind::failed;
        o.errors = connectorErrorText (out);
        o.activity = "ERROR: " + req.label + " produced no song";
    }
    else if (req.expectedOutput != juce::File())
    {
        // An export counts only when the tool exited 0 and its file is new:
        // an older file of the same name is not this export's result.
        if (exitedWell && fresh (req.expectedOutput, priorOutputTime))
        {
            o.kind = ConnectorOutcome::Kind::exported;
            o.output = req.expectedOutput;
            o.activity = "[connector] " + req.label + " done" + (o.lastLine.isNotEmpty() ? " - " + o.lastLine : "");
            return o;
        }

        o.kind = ConnectorOutcome::Kind::failed;
        o.errors = connectorErrorText (out);
        o.activity = "ERROR: " + req.label + " wrote no file";
    }
    else
    {
        if (exitedWell)
        {
            o.kind = ConnectorOutcome::Kind::done;
            o.activity = "[connector] " + req.label + " done" + (o.lastLine.isNotEmpty() ? " - " + o.lastLine : "");
            return o;
        }

        o.kind = ConnectorOutcome::Kind::failed;
        o.errors = connectorErrorText (out);
        o.activity = "ERROR: " + req.label + " failed";
    }

    if (o.errors.isNotEmpty())
        o.activity << " - " << o.errors;
    else if (o.lastLine.isNotEmpty())
        o.activity << " (" << o.lastLine << ")";
    else if (o.exitCode != 0)
        o.activity << " (exit " << juce::String (o.exitCode) << ")";

    return o;
}

} // namespace veskdaw

#include <song/Song.h>

namespace veskdaw
{

int mergeImportedTracks (Song& current, const Song& imported)
{
    juce::StringArray taken;
    for (const auto& t : current.tracks)
        taken.add (t.name);

    double end = 0.0;
    int merged = 0;

    for (const auto& src : imported.tracks)
    {
        if (src.notes.empty() && src.audioClips.empty())
            continue;

        auto t = src;
        if (taken.contains (t.name))
        {
            int n = 2;
            while (taken.contains (src.name + "_" + juce::String (n)))
                ++n;
            t.name = src.name + "_" + juce::String (n);
        }
        taken.add (t.name);

        for (auto& clip : t.audioClips)
        {
            if (imported.bpm > 0.0 && ! (clip.sourceBpm > 0.0))
                clip.sourceBpm = imported.bpm;
            end = juce::jmax (end, clip.startBeat + clip.lengthBeats);
        }

        for (const auto& n : t.notes)
            end = juce::jmax (end, n.start + n.len);

        current.tracks.push_back (std::move (t));
        ++merged;
    }

    if (merged > 0)
    {
        const double bars = std::ceil (current.barAtBeat (juce::jmax (0.0, end)) - 1e-9);
        if (current.lengthBars < bars)
            current.lengthBars = bars;
    }

    return merged;
}

bool bakeHeardMutes (Song& copy, const juce::Array<int>& liveMutes, const juce::Array<int>& liveSolos)
{
    bool changed = false;

    for (int i = 0; i < (int) copy.tracks.size(); ++i)
    {
        auto& t = copy.tracks[(size_t) i];
        const bool muted = t.muted || liveMutes.contains (i) || (! liveSolos.isEmpty() && ! liveSolos.contains (i));
        changed = changed || muted != t.muted;
        t.muted = muted;
    }

    return changed;
}

} // namespace veskdaw
