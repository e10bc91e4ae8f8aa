/*
 * Turns a WAV or song file into a heat map on a background thread, with a single job slot that
 * callers overwrite and the thread empties. Callers put a job in under the lock, move the
 * generation on and wake the thread; the thread takes the job, renders first if it was given a
 * song, analyses the WAV and publishes the parsed answer. The generation taken with the job is
 * compared again before publishing, so a job that was replaced or cleared meanwhile leaves no
 * trace. The lock guards the slot, the generation, the running tool and the shown result, and is
 * not held while a tool's output is read.
 */
#include "HearWorker.h"

#include "song/JsonDom.h"
#include "song/Subprocess.h"

#include <cmath>
#include <utility>

namespace veskdaw
{
namespace
{
constexpr int maxRows = 256, maxColumns = 8192;

std::vector<int> intsOf (const json::Document& doc, uint32_t array)
{
    std::vector<int> out;
    // Node 0 is the document's root, which can't be anyone's child or sibling, so 0 serves as the
    // end of the list. Numbers past the column limit are dropped without an error.
    for (auto i = doc.node (array).first; i != 0 && (int) out.size() < maxColumns; i = doc.node (i).next)
        out.push_back (doc.toInt (i));
    return out;
}
} // namespace

bool parseHearAnswer (const juce::String& output, HearAnalysis& into)
{
    // Text the tool prints before its JSON is skipped, but a "{" in that text would become the
    // start of the parse and make it fail.
    const int brace = output.indexOfChar ('{');
    if (brace < 0)
        return false;
    const auto text = output.substring (brace).toStdString();
    json::Document doc;
    if (! doc.parse (text.data(), text.size(), 16) || doc.node (0).type != json::Type::Object)
        return false;
    const auto grid = doc.find (0, "grid");
    if (grid == 0 || doc.node (grid).type != json::Type::Array)
        return false;
    // Filled apart from the caller's object and moved over only at the end, so a failure leaves
    // the old contents whole.
    HearAnalysis a;
    // A row that is not an array becomes an empty row instead of being skipped, which keeps the
    // later rows at their own index.
    for (auto r = doc.node (grid).first; r != 0 && (int) a.grid.size() < maxRows; r = doc.node (r).next)
        a.grid.push_back (doc.node (r).type == json::Type::Array ? intsOf (doc, r) : std::vector<int>());
    if (const auto on = doc.find (0, "onsets"); on != 0 && doc.node (on).type == json::Type::Array)
        a.onsets = intsOf (doc, on);
    if (const auto d = doc.find (0, "dur_s"); d != 0)
        a.durS = doc.toDouble (d);
    if (const auto b = doc.find (0, "bpm"); b != 0)
        a.bpm = doc.toDouble (b);
    // A NaN, infinite or negative length or tempo becomes 0; for the tempo, 0 also stands for "not
    // given".
    if (! std::isfinite (a.durS) || a.durS < 0.0)
        a.durS = 0.0;
    if (! std::isfinite (a.bpm) || a.bpm < 0.0)
        a.bpm = 0.0;
    into = std::move (a);
    return true;
}

HearSource hearSourceFor (const juce::File& root, const juce::String& songName, const juce::File& songFile,
                          bool rendersAllowed)
{
    HearSource s;
    if (songName.isEmpty())
        return s;
    const auto songs = root.getChildFile ("songs");
    // The master is looked for first, so a song "a" with both a_master.wav and a.wav shows the
    // master. Returning here means that wav and render are never both set.
    for (const auto& name : { songName + "_master.wav", songName + ".wav" })
        if (auto f = songs.getChildFile (name); f.existsAsFile())
        {
            s.wav = f;
            return s;
        }
    if (rendersAllowed && ! songName.startsWithChar ('_') && songFile.existsAsFile())
        s.render = songFile;
    return s;
}

//==============================================================================
HearWorker::HearWorker()
    : juce::Thread ("hear"),
      tempRender (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("veskdaw_strip_" + juce::Uuid().toString().substring (0, 8) + ".wav"))
{
}

HearWorker::~HearWorker()
{
    // The exit flag is set before the lock is taken: runTool() tests it under the same lock, so it
    // either refuses to start a tool or has already published one that can be killed here.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (lock);
        if (runningTool != nullptr)
            runningTool->kill();
    }
    notify();
    stopThread (4000);
    // Deleted only after the thread was stopped, since a render could otherwise still be using it.
    tempRender.deleteFile();
}

void HearWorker::clear()
{
    const juce::ScopedLock sl (lock);
    shown = {};
    pendingWav = pendingSong = juce::File();
    // Moving the generation on makes a job already taken by the thread drop its result, even if
    // its tool finished before the kill.
    ++gen;
    if (runningTool != nullptr)
        runningTool->kill();
}

bool HearWorker::loadWav (const juce::File& wav, double bpm, const juce::File& r)
{
    return wav.existsAsFile() && start (wav, {}, bpm, r);
}

bool HearWorker::loadRender (const juce::File& songFile, double bpm, const juce::File& r)
{
    return songFile.existsAsFile() && start ({}, songFile, bpm, r);
}

bool HearWorker::start (const juce::File& wav, const juce::File& song, double bpm, const juce::File& r)
{
    {
        const juce::ScopedLock sl (lock);
        // One slot, not a queue: a job still waiting is overwritten and never runs. Setting the
        // other file to empty matters too, as the thread would prefer a left-over song to the WAV.
        pendingWav = wav;
        pendingSong = song;
        pendingBpm = bpm;
        root = r;
        ++gen;
        if (runningTool != nullptr)
            runningTool->kill();
    }
    // The thread is started by the first job, so a worker that is never used costs none.
    if (! isThreadRunning())
        startThread();
    notify();
    return true;
}

HearAnalysis HearWorker::analysis() const
{
    const juce::ScopedLock sl (lock);
    return shown;
}

juce::uint64 HearWorker::generation() const
{
    const juce::ScopedLock sl (lock);
    return gen;
}

bool HearWorker::busy() const
{
    const juce::ScopedLock sl (lock);
    // The thread empties the slot and sets working under one lock, so there is no moment between
    // waiting and running at which this reads false.
    return working || pendingWav != juce::File() || pendingSong != juce::File();
}

// Checking the generation, starting the process and publishing its pointer happen under one lock,
// so a new job can't slip in between and miss the tool it has to kill. A generation that moves
// while the tool runs is not noticed here; run() compares it afterwards.
bool HearWorker::runTool (const juce::StringArray& argv, juce::uint64 jobGen, int limitMs, juce::String& output)
{
    Subprocess proc;
    {
        const juce::ScopedLock sl (lock);
        if (gen != jobGen || threadShouldExit())
            return false;
        if (! proc.start (argv))
            return false;
        runningTool = &proc;
    }
    const auto result = proc.readAllUntilExit (limitMs);
    {
        const juce::ScopedLock sl (lock);
        // Cleared under the lock before proc goes out of scope, so that no other thread can call
        // kill() on a destroyed object.
        runningTool = nullptr;
    }
    output = juce::String::fromUTF8 (result.out.data(), (int) result.out.size());
    return ! threadShouldExit() && ! result.timedOut;
}

void HearWorker::run()
{
    while (! threadShouldExit())
    {
        juce::File wav, song, base;
        double bpm = 0.0;
        juce::uint64 jobGen = 0;
        {
            const juce::ScopedLock sl (lock);
            // The files, tempo, root and generation are taken together, so they belong to the same
            // job.
            wav = std::exchange (pendingWav, juce::File());
            song = std::exchange (pendingSong, juce::File());
            bpm = pendingBpm;
            base = root;
            jobGen = gen;
            working = wav != juce::File() || song != juce::File();
        }
        if (wav == juce::File() && song == juce::File())
        {
            // asleep until a job or the end comes (both notify; a notify
            // given before this wait is kept for it)
            wait (-1);
            continue;
        }
        if (! base.isDirectory())
            base = juce::File::getCurrentWorkingDirectory();
        juce::String python = "python3";
        if (interpreter)
            python = interpreter (base);
        else if (auto venv = base.getChildFile (".venv/bin/python"); venv.existsAsFile())
            python = venv.getFullPathName();
        const auto tools = base.getChildFile ("tools");

        juce::String out;
        bool ok = true;
        if (song != juce::File())
        {
            // With the previous render gone, the existence test below proves that this run wrote
            // the file. The generation test there spares an analysis nobody wants any more.
            tempRender.deleteFile();
            ok = runTool ({ python, tools.getChildFile ("render_cache.py").getFullPathName(), "render",
                            song.getFullPathName(), tempRender.getFullPathName() },
                          jobGen, renderLimitMs, out)
                 && tempRender.existsAsFile() && generation() == jobGen;
            wav = tempRender;
        }
        if (ok)
        {
            juce::StringArray argv { python, tools.getChildFile ("hear.py").getFullPathName(), wav.getFullPathName(), "--json" };
            // Without a known tempo the option is left out and the tool is run on the file alone.
            if (bpm > 0.0)
                argv.addArray ({ "--bpm", juce::String (bpm) });
            // Replaces the render's output, so only the analysis tool's answer reaches the parser.
            ok = runTool (argv, jobGen, analyseLimitMs, out);
        }
        HearAnalysis a;
        bool fresh = false;
        {
            // Comparing the generation and storing the result share one lock, so clear() can't
            // fall between them and have its empty state overwritten by an old answer.
            const juce::ScopedLock sl (lock);
            working = false;
            if (ok && gen == jobGen && parseHearAnswer (out, a))
            {
                shown = std::move (a);
                fresh = true;
            }
        }
        // Called with the lock released, so a callback that waits for another thread does not
        // block that thread's analysis() or clear().
        if (fresh && onAnalysis)
            onAnalysis();
    }
}

} // namespace veskdaw
