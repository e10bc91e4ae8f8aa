/*
 * Reads the songs' history from git and from a statistics tool and turns both into rows. The
 * functions in the history namespace do the work and block while git runs, so loadLog and
 * loadVersion run them as pool jobs and hand the results back on the message thread. Statistics
 * take another path: startStats launches a child process, and pollStats must then be called until
 * it returns true. The running flag, the collected bytes and the process belong to that one run.
 */
#include "conversation/SongHistory.h"

#include "song/PayloadRoot.h"
#include "song/SongJson.h"

#include <set>

namespace veskdaw
{
namespace history
{

bool looksLikeCommitId (const juce::String& sha)
{
    // Only 4 to 40 hex digits pass, so "a1b2" is accepted while "HEAD" or anything starting with a
    // dash never becomes a git argument.
    return sha.length() >= 4 && sha.length() <= 40 && sha.containsOnly ("0123456789abcdefABCDEF");
}

bool isJournalId (const juce::String& sha)
{
    // The length test is needed because containsOnly accepts an empty string: "journal-12" passes
    // and a bare "journal-" does not.
    return sha == "journal" || (sha.startsWith ("journal-") && sha.length() > 8 && sha.substring (8).containsOnly ("0123456789"));
}

bool isSongPath (const juce::File& root, const juce::String& rel)
{
    if (! rel.startsWith ("songs/") || rel.containsChar ('\\') || rel.containsChar ('\0') || rel.endsWithChar ('/'))
        return false;
    // Empty parts are refused too, so "songs//a.json" fails just as "songs/../a.json" does.
    for (const auto& part : juce::StringArray::fromTokens (rel, "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    // A second check on the resolved path, after the checks on its text.
    return root.getChildFile (rel).isAChildOf (root.getChildFile ("songs"));
}

juce::String scopePath (bool allSongs, const juce::String& songName)
{
    // The name is put in unchecked; readLog tests the resulting path before git sees it.
    return allSongs ? juce::String ("songs") : "songs/" + songName + ".json";
}

LogResult parseLog (const juce::String& out, const juce::String& songName)
{
    // Expects id|epoch|age|subject on each line, the format readLog asks git for. The totals count
    // only what is in the given text: accepts by their subject prefix, songs by the distinct names
    // found in accepts.
    LogResult r;
    std::set<juce::String> names;
    for (auto line : juce::StringArray::fromLines (out))
    {
        line = line.trim();
        if (line.isEmpty())
            continue;
        HistoryRow row;
        row.sha = line.upToFirstOccurrenceOf ("|", false, false);
        auto rest = line.fromFirstOccurrenceOf ("|", false, false);
        row.epoch = rest.upToFirstOccurrenceOf ("|", false, false).getLargeIntValue();
        rest = rest.fromFirstOccurrenceOf ("|", false, false);
        row.age = rest.upToFirstOccurrenceOf ("|", false, false);
        // Only the first three bars separate fields, so a subject may contain bars itself.
        row.subject = rest.fromFirstOccurrenceOf ("|", false, false);
        static const juce::String acceptPrefix ("accept proposal on ");
        if (row.subject.startsWith (acceptPrefix))
        {
            row.kind = 0;
            ++r.accepts;
            // "accept proposal on demo: louder bass" gives the song "demo"; without a colon the
            // whole rest is the name.
            row.song = row.subject.substring (acceptPrefix.length()).upToFirstOccurrenceOf (":", false, false).trim();
            if (row.song.isNotEmpty())
                names.insert (row.song);
        }
        else
        {
            // Kind 2 is a commit whose subject mentions the song, in any letter case. Without a
            // song name every commit that is not an accept gets kind 1.
            row.kind = songName.isNotEmpty() && row.subject.containsIgnoreCase (songName) ? 2 : 1;
        }
        r.rows.push_back (std::move (row));
    }
    r.songs = (int) names.size();
    r.summary = juce::String ((int) r.rows.size()) + " commits - " + juce::String (r.accepts) + " accepts - "
                + juce::String (r.songs) + " songs - the whole DAW so far";
    return r;
}

static std::vector<HistoryPt> points (const juce::var& arr)
{
    std::vector<HistoryPt> out;
    if (auto* a = arr.getArray())
        for (const auto& e : *a)
            if (auto* p = e.getArray(); p != nullptr && p->size() >= 3)
                out.push_back ({ (float) (double) (*p)[0], (float) (double) (*p)[2], (int) (*p)[1] });
    return out;
}

std::vector<HistoryRow> parseStats (const juce::String& out)
{
    std::vector<HistoryRow> rows;
    for (auto line : juce::StringArray::fromLines (out))
    {
        line = line.trim();
        // The tool writes one JSON object per line. Other output is passed over, and a line that
        // does not parse to an object is dropped without losing the rest.
        if (! line.startsWithChar ('{'))
            continue;
        juce::var v;
        parseJsonText (line, v);
        if (v.getDynamicObject() == nullptr)
            continue;
        HistoryRow r;
        r.sha = v.getProperty ("sha", "").toString();
        r.age = v.getProperty ("age", "").toString();
        r.subject = v.getProperty ("subject", "").toString();
        // Missing properties get defaults, so a sparse line still makes a row; without a kind it
        // counts as 2.
        r.kind = (int) v.getProperty ("kind", 2);
        r.path = v.getProperty ("path", "").toString();
        r.added = (int) v.getProperty ("added", 0);
        r.removed = (int) v.getProperty ("removed", 0);
        r.epoch = (juce::int64) v.getProperty ("epoch", 0);
        r.beats = (double) v.getProperty ("beats", 0.0);
        r.mass = (int) v.getProperty ("mass", 0);
        if (auto* t = v.getProperty ("touched", {}).getArray())
            for (const auto& name : *t)
                r.touched.add (name.toString());
        if (auto* s = v.getProperty ("strips", {}).getArray())
            for (const auto& o : *s)
            {
                if (o.getDynamicObject() == nullptr)
                    continue;
                HistoryStrip strip;
                strip.name = o.getProperty ("n", "").toString();
                strip.marked = (int) o.getProperty ("pr", 0) != 0;
                if (auto* g = o.getProperty ("g", {}).getArray())
                    for (const auto& row : *g)
                        strip.density.add (row.toString());
                strip.added = points (o.getProperty ("a", {}));
                strip.removed = points (o.getProperty ("r", {}));
                r.strips.push_back (std::move (strip));
            }
        // Set only here: rows from parseLog leave it alone, which tells the two sources apart.
        r.statsReady = true;
        rows.push_back (std::move (r));
    }
    return rows;
}

// Runs git in root and returns its standard output as text. No repository, a failed start, a
// timeout and a non-zero exit all give an empty string, so callers can't tell them from empty
// output.
juce::String gitOut (const juce::File& root, const juce::StringArray& args, int deadlineMs)
{
    // Only the payload's own repository: git is kept from looking above the
    // root (a payload inside a larger checkout has no history here), and no
    // repository named by the environment is used.
    Subprocess::Options o;
    o.argv = { "git", "-C", root.getFullPathName() };
    o.argv.addArray (args);
    o.setEnv.set ("GIT_CEILING_DIRECTORIES", root.getParentDirectory().getFullPathName());
    o.unsetEnv = { "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_COMMON_DIR" };
    // Keeps git's messages out of the text, which is parsed as a log or shown as a file's content.
    o.output = Subprocess::Output::separate;
    Subprocess p;
    if (! root.getChildFile (".git").exists() || ! p.start (o))
        return {};
    const auto r = p.readAllUntilExit (deadlineMs);
    if (r.timedOut || r.exitCode != 0)
        return {};
    return juce::String::fromUTF8 (r.out.data(), (int) r.out.size());
}

LogResult readLog (const juce::File& root, bool allSongs, const juce::String& songName)
{
    const auto path = scopePath (allSongs, songName);
    if (! allSongs && ! isSongPath (root, path))
        return parseLog ({}, songName);
    // At most 300 commits are read, which also caps the summary's count. The "--" makes git take
    // what follows as a path, never as a revision.
    return parseLog (gitOut (root, { "log", "--format=%h|%ct|%ar|%s", "-300", "--", path }), songName);
}

Version readVersion (const juce::File& root, const juce::String& sha, const juce::String& path)
{
    Version v;
    if (! isSongPath (root, path))
    {
        v.error = "time machine: refused a path outside songs/ (" + path + ")";
        return v;
    }
    // A journal id reads the file as it is on disk now; a commit id reads it as stored in that
    // commit.
    if (isJournalId (sha))
        v.content = root.getChildFile (path).loadFileAsString();
    else if (looksLikeCommitId (sha))
        v.content = gitOut (root, { "show", sha + ":" + path });
    else
    {
        v.error = "time machine: refused a version id that is not a commit (" + sha.substring (0, 60) + ")";
        return v;
    }
    // An empty result counts as a failure, since gitOut returns nothing when git fails.
    if (v.content.isEmpty())
        v.error = "time machine: could not read " + sha + " (file may not exist at that commit)";
    return v;
}

} // namespace history

SongHistory::SongHistory (juce::File r, juce::String py) : root (std::move (r)), python (std::move (py)) {}

SongHistory::~SongHistory()
{
    // Asks running jobs to stop and waits up to six seconds for them. A result already on its way
    // to the message thread is dropped by the weak reference.
    if (pool != nullptr)
        pool->removeAllJobs (true, 6000);
}

void SongHistory::loadLog (bool allSongs, const juce::String& songName, std::function<void (history::LogResult)> done)
{
    juce::WeakReference<SongHistory> self (this);
    // The job works on copies and touches no member, so it does not depend on this object while
    // git runs.
    const auto r = root;
    jobs().addJob ([self, r, allSongs, songName, done] {
        auto result = history::readLog (r, allSongs, songName);
        juce::MessageManager::callAsync ([self, done, result = std::move (result)]() mutable {
            // The reference is looked up only here, on the message thread; if the object is gone,
            // done is not called.
            if (self.get() != nullptr && done)
                done (std::move (result));
        });
    });
}

void SongHistory::loadVersion (const juce::String& sha, const juce::String& path,
                               std::function<void (history::Version)> done)
{
    juce::WeakReference<SongHistory> self (this);
    const auto r = root;
    jobs().addJob ([self, r, sha, path, done] {
        auto v = history::readVersion (r, sha, path);
        juce::MessageManager::callAsync ([self, done, v = std::move (v)]() mutable {
            // Failures arrive here as well, with the version's error text set.
            if (self.get() != nullptr && done)
                done (std::move (v));
        });
    });
}

bool SongHistory::startStats (const juce::String& songName)
{
    // One run at a time. A false result means either that a run is still going or that the tool
    // did not start.
    if (running)
        return false;
    collected.clear();
    Subprocess::Options o;
    o.argv = { python.isNotEmpty() ? python : pythonExe(), root.getChildFile ("tools/song_history.py").getFullPathName(),
               songName, "--limit", "150" };
    o.workingDirectory = root;
    if (! stats.start (o))
        return false;
    running = true;
    return true;
}

// False means call again later. True means finished, with rows replaced, or that nothing was
// running, with rows left as they were.
bool SongHistory::pollStats (std::vector<HistoryRow>& rows)
{
    if (! running)
        return true;
    // Whatever is there now, in bounded non-blocking reads: the message
    // thread never waits for the tool.
    char buf[16384];
    int n = 0;
    // At most 16 reads of 16384 bytes, 256 KiB per call; the rest waits for the next call.
    for (int i = 0; i < 16; ++i)
    {
        n = stats.readAvailable (buf, (int) sizeof (buf));
        if (n <= 0)
            break;
        collected.append (buf, (size_t) n);
    }
    // Finished only when the output has ended (-1) and the process has exited; a read of 0 just
    // means nothing is there yet.
    if (n != -1 || stats.isRunning())
        return false;
    running = false;
    const auto r = stats.readAllUntilExit (2000);
    collected += r.out;
    // Decoded only once all bytes are joined, because a UTF-8 character can be split between two
    // reads.
    rows = history::parseStats (juce::String::fromUTF8 (collected.data(), (int) collected.size()));
    collected.clear();
    stats.release();
    return true;
}

} // namespace veskdaw
