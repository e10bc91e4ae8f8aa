/*
 * Runs two mastering tools as child processes and brings their JSON answers back into the program
 * without blocking it. Both jobs go the same way: save the song, start the tool, then poll with
 * one-shot timers that set themselves again until the run ends. The end of a run first clears the
 * busy flag, then sorts out timeout, song switch, success and failure in that order. The check
 * only replaces the stored verdict, while auto-master also changes the song through the hooks, in
 * the order undo snapshot, change, save, rebuild.
 */
#include "live/MasterJobs.h"

#include "song/AtomicFile.h"
#include "song/SongFile.h"
#include "song/SongPaths.h"

#include <cmath>

namespace veskdaw
{

namespace
{
constexpr int kTailChars = 240;

// The genre "techno" and the song "-x" give "--genre=techno", "--", "-x"; without a genre the
// first argument is left out.
juce::StringArray toolArgs (const juce::String& genre, const juce::String& positional)
{
    juce::StringArray a;
    if (genre.isNotEmpty())
        a.add ("--genre=" + genre);
    a.add ("--");
    a.add (positional);
    return a;
}

juce::String text (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : v.toString();
}

// Only a real JSON true counts; 1 or the text "true" reads as false, so an odd answer can't pass
// as PASS.
bool flag (const juce::var& v)
{
    return v.isBool() ? (bool) v : false;
}

// Text, booleans and missing values give the fallback, as do NaN and infinity, which must not
// reach the song's gain.
double number (const juce::var& v, double fallback)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return fallback;
    const double d = v;
    return std::isfinite (d) ? d : fallback;
}

// The master chain of an answer, read as the song file reads its master
// list: "eq" and "comp" keep their type, everything else is a Faust effect
// named by its id (the type when it has none; "limiter" is the master
// limiter, with a ceiling of -1 dB unless given).
std::vector<SongFx> masterChain (const juce::var& list)
{
    std::vector<SongFx> parsed, out;
    parseFxList (list, parsed);
    for (auto& fx : parsed)
    {
        // Has to come before the type is overwritten below, as "limiter" is recognised by its
        // type. An entry of type and id "limiter" without a ceiling ends up as type "faustfx", id
        // "master_limiter", ceiling -1; a different id or a given ceiling is kept.
        if (fx.type == "limiter")
        {
            if (fx.id == "limiter")
                fx.id = "master_limiter";
            if (fx.params.find ("ceiling") == fx.params.end())
                fx.params["ceiling"] = -1.0f;
        }
        if (fx.type != "eq" && fx.type != "comp")
            fx.type = "faustfx";
        // A Faust effect can only be found by its id, so one without an id is dropped; "eq" and
        // "comp" stay without one.
        if (fx.id.isNotEmpty() || fx.type != "faustfx")
            out.push_back (std::move (fx));
    }
    return out;
}

// What a failed run says in the activity feed: the tool's "error" text for
// an object, else the start of its output.
juce::String failureText (const juce::var& result, const juce::String& output)
{
    // An object without an "error" text reads "?", and output that is no object is cut to 240
    // characters to keep the feed line short.
    if (isJsonObject (result))
        return result.hasProperty ("error") ? text (result["error"]) : juce::String ("?");
    return output.substring (0, kTailChars);
}
} // namespace

MasterJobs::MasterJobs (ToolHost& h, Hooks k) : host (h), hooks (std::move (k)) {}

void MasterJobs::rackChanged()
{
    if (hooks.rackChanged)
        hooks.rackChanged();
}

// Compares the file the run started on with the current one, and reports the drop itself, so a
// caller only has to return when this is true.
bool MasterJobs::stale (const juce::File& startedOn, const juce::String& job)
{
    const auto now = host.currentFile();
    if (now == startedOn)
        return false;
    host.status (job + ": result dropped - the song changed while it ran");
    host.activity ("[ui] " + job + " result for " + startedOn.getFileNameWithoutExtension()
                   + " dropped: the current song is now " + (now == juce::File() ? juce::String ("none") : now.getFileNameWithoutExtension()));
    return true;
}

void MasterJobs::runMasterCheck()
{
    const auto name = host.currentName();
    if (checkRunning || name.isEmpty())
        return;
    // The tool is given the song's name and not its contents, so unsaved edits have to be on disk
    // before it starts.
    if (hooks.saveNow)
        hooks.saveNow();
    const auto* song = hooks.song ? hooks.song() : nullptr;
    const auto genre = song != nullptr ? genreHint (*song) : juce::String();

    // The busy flag is set only after a successful start; a failed one leaves no flag and no poll
    // behind, and the user can try again.
    if (! checkRun.start (host.command ("master_report.py", toolArgs (genre, name)), checkDeadlineMs))
    {
        host.status ("master check could not start");
        host.activity ("[ui] master check: " + checkRun.error());
        return;
    }
    checkRunning = true;
    checkSong = host.currentFile();
    rackChanged();
    host.status ("master check: rendering + measuring" + (genre.isNotEmpty() ? " vs " + genre : juce::String()) + "...");
    host.later (kCheckPollMs, [this] { pollMasterCheck(); });
}

void MasterJobs::pollMasterCheck()
{
    // A poll that arrives when no check is running ends here and does not set another.
    if (! checkRunning)
        return;
    const auto st = checkRun.pump();
    if (st == ToolRun::State::running)
    {
        host.later (kCheckPollMs, [this] { pollMasterCheck(); });
        return;
    }
    // Cleared before the outcome is looked at, so that every return below leaves the job ready to
    // be started again.
    checkRunning = false;
    rackChanged();

    // Tested before the song switch, so a run that timed out is reported even if the user has
    // moved to another song.
    if (st == ToolRun::State::timedOut)
    {
        host.report (2, "master check failed - see activity");
        host.activity ("[ui] master check: no answer within " + juce::String (checkRun.deadlineSeconds())
                       + " s - the tool was stopped");
        return;
    }
    if (stale (checkSong, "master check"))
        return;

    const auto out = checkRun.output();
    // Output that grew too large is treated as no answer at all, since its JSON may be cut off;
    // the void value leads to the failure message at the end.
    const auto result = checkRun.overflowed() ? juce::var() : answerFromOutput (out);
    if (isJsonObject (result) && ! result.hasProperty ("error"))
    {
        // Stored only on success, so a failed check leaves the previous verdict on the rack.
        lastVerdict = result;
        rackChanged();
        const bool pass = flag (result["pass"]);
        const auto target = text (result["target"]);
        host.status ("master check: " + (pass ? juce::String ("PASS") : "FIX " + text (result["fix_first"])) + "  |  "
                     + text (result["metrics"]["lufs"]) + " LUFS  |  " + target);
        host.activity ("[ui] master check " + juce::String (pass ? "PASS" : "FIX") + " score "
                       + juce::String (number (result["score"], 0.0), 2) + " (" + target + ")");
        return;
    }
    host.report (2, "master check failed - see activity");
    host.activity ("[ui] master check: "
                   + (checkRun.overflowed() ? juce::String ("the tool's output was too large") : failureText (result, out)));
}

void MasterJobs::dropCopy()
{
    if (autoCopy == juce::File())
        return;
    autoCopy.deleteFile();
    // Also removes a WAV of the same stem beside the copy, so "x.json" takes "x.wav" with it.
    // Forgetting the path afterwards turns a second call into a no-op.
    autoCopy.withFileExtension ("wav").deleteFile();
    autoCopy = juce::File();
}

void MasterJobs::runAutoMaster()
{
    const auto name = host.currentName();
    // Refused while a check is running too, not just during another auto-master.
    if (autoRunning || checkRunning || name.isEmpty())
        return;
    if (hooks.saveNow)
        hooks.saveNow();
    const auto file = host.currentFile();
    const auto* song = hooks.song ? hooks.song() : nullptr;
    const auto genre = song != nullptr ? genreHint (*song) : juce::String();

    // A name of its own: no other user of the temporary folder can plant a
    // file or link under it beforehand.
    dropCopy();
    autoCopy = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("veskdaw_am_" + safeFileStem (name) + "_"
                                  + juce::Uuid().toString().substring (0, 12) + ".json");
    // Runs after the save, so the copy holds the current state, and the tool works on that copy
    // while the user's file stays as it is. On failure the path is forgotten, as there is no copy
    // to point to.
    if (! file.existsAsFile() || ! copyFileAtomically (file, autoCopy))
    {
        autoCopy = juce::File();
        host.status ("auto-master: could not stage a working copy");
        return;
    }
    if (! autoRun.start (host.command ("auto_master.py", toolArgs (genre, autoCopy.getFullPathName())), autoDeadlineMs))
    {
        dropCopy();
        host.status ("auto-master could not start");
        host.activity ("[ui] auto-master: " + autoRun.error());
        return;
    }
    autoRunning = true;
    autoSong = file;
    rackChanged();
    host.status ("auto-master: converging" + (genre.isNotEmpty() ? " vs " + genre : juce::String())
                 + " (renders + measures, up to 8 passes)...");
    host.later (kAutoPollMs, [this] { pollAutoMaster(); });
}

void MasterJobs::pollAutoMaster()
{
    if (! autoRunning)
        return;
    const auto st = autoRun.pump();
    if (st == ToolRun::State::running)
    {
        host.later (kAutoPollMs, [this] { pollAutoMaster(); });
        return;
    }
    autoRunning = false;
    rackChanged();
    // Done for every way a run can end, timeout and song switch included. The result is read from
    // the tool's output, so the copy is no longer needed.
    dropCopy();

    if (st == ToolRun::State::timedOut)
    {
        host.report (2, "auto-master failed - see activity");
        host.activity ("[ui] auto-master: no answer within " + juce::String (autoRun.deadlineSeconds())
                       + " s - the tool was stopped; the song is unchanged");
        return;
    }
    if (stale (autoSong, "auto-master"))
        return;

    const auto out = autoRun.output();
    const auto result = autoRun.overflowed() ? juce::var() : answerFromOutput (out);
    // Asked for again instead of kept from the start, as the pointer may not have stayed valid
    // during the run.
    auto* song = hooks.song ? hooks.song() : nullptr;
    if (isJsonObject (result) && ! result.hasProperty ("error") && song != nullptr)
    {
        // The snapshot has to come before the first change, or undo would bring back the new chain
        // instead of the old one.
        if (hooks.snapshot)
            hooks.snapshot();
        song->master = masterChain (result["master"]);
        // An answer without a usable gain sets 0 dB; the song's former gain is not kept.
        song->masterGainDb = number (result["masterGainDb"], 0.0);
        // Saved before the rebuilds, so the file already holds the new chain when the engine and
        // lanes are refreshed.
        if (hooks.saveNow)
            hooks.saveNow();
        if (hooks.rebuildHeard)
            hooks.rebuildHeard();
        if (hooks.rebuildLanes)
            hooks.rebuildLanes();

        // An answer without a report empties the verdict, as the old one would describe a chain
        // that has just been replaced.
        lastVerdict = isJsonObject (result["report"]) ? result["report"] : juce::var();
        rackChanged();

        // Affects the wording only: the chain has been applied by now, whether or not the target
        // was met.
        const bool pass = flag (result["pass"]);
        host.status ("auto-master: " + juce::String (pass ? "PASS" : "source problems remain") + " in "
                     + juce::String ((int) number (result["iterations"], 0.0)) + " passes  |  "
                     + text (result["before"]["lufs"]) + " -> " + text (result["after"]["lufs"]) + " LUFS  |  "
                     + text (result["target"]));
        // The pointer is null when "moves" is missing or no array, and then no lines are written.
        if (auto* moves = result["moves"].getArray())
            for (auto& m : *moves)
                host.activity ("[master] " + text (m));
        host.activity ("[ui] auto-master " + juce::String (pass ? "PASS" : "NOT PASSING")
                       + " - chain applied; undo restores");
        return;
    }
    host.report (2, "auto-master failed - see activity");
    host.activity ("[ui] auto-master: "
                   + (autoRun.overflowed() ? juce::String ("the tool's output was too large") : failureText (result, out)));
}

} // namespace veskdaw
