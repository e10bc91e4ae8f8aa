/*
 * Carries one slice of recorded speech to the transcriber and brings its words back.
 * sliceUtterance and writeRequest put the audio and the request on disk; awaitAnswer then polls
 * for a result with the same gen and, for a final slice left without one, runs the transcriber
 * directly. Both kinds of result pass through readAnswer. VoiceJobs numbers the slices and, on
 * delivery, compares generations to decide whether the words may still be shown.
 */
#include "conversation/VoiceExchange.h"

#include "song/SongJson.h"
#include "song/Subprocess.h"

#include <thread>

namespace veskdaw
{
namespace voice
{

juce::File sliceFile (const juce::File& ipcDir, int gen)
{
    return ipcDir.getChildFile ("voice_utt_" + juce::String (gen) + ".raw");
}

juce::File sliceUtterance (const juce::File& take, const juce::File& ipcDir, juce::int64 from, juce::int64 to, int gen)
{
    const auto out = sliceFile (ipcDir, gen);
    // FileOutputStream opens an existing file at its end, so a leftover slice with this gen would
    // stay in front of the new audio.
    out.deleteFile();
    juce::FileInputStream in (take);
    juce::FileOutputStream dst (out, 16384);
    if (! in.openedOk() || ! dst.openedOk())
        return {};
    in.setPosition (juce::jmax ((juce::int64) 0, from));
    juce::HeapBlock<char> buf (65536);
    auto left = juce::jmax ((juce::int64) 0, to - from);
    while (left > 0)
    {
        const int got = in.read (buf.get(), (int) juce::jmin (left, (juce::int64) 65536));
        // The take can hold fewer bytes than asked for; the slice then keeps what was there.
        if (got <= 0)
            break;
        dst.write (buf.get(), (size_t) got);
        left -= got;
    }
    dst.flush();
    return dst.getStatus().wasOk() ? out : juce::File();
}

bool writeRequest (const juce::File& ipcDir, const juce::File& slice, int gen, bool final)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("raw", slice.getFullPathName());
    o->setProperty ("rate", 16000);
    o->setProperty ("gen", gen);
    o->setProperty ("beam", final ? 5 : 1);
    const auto line = juce::JSON::toString (juce::var (o), true, 15) + "\n";
    // Writing under another name first keeps a reader of voice_req.json from meeting half a line.
    const auto tmp = ipcDir.getChildFile ("voice_req.json.tmp");
    if (! tmp.replaceWithText (line, false, false, "\n"))
        return false;
    return tmp.moveFileTo (ipcDir.getChildFile ("voice_req.json"));
}

VoiceAnswer readAnswer (const juce::var& obj, bool final)
{
    VoiceAnswer a;
    const auto error = obj.getProperty ("error", {}).toString();
    if (error.isEmpty())
    {
        a.text = obj.getProperty ("text", {}).toString().trim();
        a.gotText = true;
    }
    else if (final)
    {
        // Only a final reports its error. A failed partial returns with gotText false and err
        // empty, so deliver neither shows a line nor raises shownGen.
        a.err = "[voice] " + error;
    }
    return a;
}

VoiceAnswer readOneShotOutput (const juce::String& output, bool final)
{
    const auto lines = juce::StringArray::fromLines (output);
    for (int i = lines.size(); --i >= 0;)
    {
        const auto line = lines[i].trimStart();
        if (! line.startsWith ("{"))
            continue;
        juce::var v;
        parseJsonText (line.trim(), v);
        // The search runs upward from the last line, and the first one starting with a brace
        // decides: if it does not parse to an object, earlier lines are not tried.
        if (v.getDynamicObject() == nullptr)
            break;
        return readAnswer (v, final);
    }
    VoiceAnswer a;
    if (final)
        a.err = "[voice] transcriber said nothing parseable";
    return a;
}

juce::String interpreter (const juce::File& root)
{
    const auto venv = root.getChildFile (".venv/bin/python");
    return venv.existsAsFile() ? venv.getFullPathName() : juce::String ("python3");
}

VoiceAnswer awaitAnswer (const juce::File& ipcDir, const juce::File& root, const juce::File& slice, int gen,
                         bool final, const std::atomic<bool>& abandon, const WaitLimits& limits)
{
    VoiceAnswer answer;
    bool answered = false;
    const auto res = ipcDir.getChildFile ("voice_res.json");
    const auto started = juce::Time::getMillisecondCounter();
    const auto limit = (juce::uint32) (final ? limits.finalMs : limits.partialMs);
    const int pause = final ? limits.finalPollMs : limits.partialPollMs;

    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps around.
    while (! abandon.load() && juce::Time::getMillisecondCounter() - started < limit)
    {
        if (res.existsAsFile())
        {
            juce::var v;
            readJsonFile (res, v, nullptr, (juce::int64) 1 << 20);
            if (v.getDynamicObject() != nullptr && v.hasProperty ("gen"))
            {
                const int theirs = (int) v.getProperty ("gen", -1);
                // For gen 7, a result for 7 is taken and deleted, one for 6 stays for its own
                // worker, and one for 8 ends the wait. A final 7 then goes on to the one-shot run
                // below, while a partial 7 returns empty.
                if (theirs == gen)
                {
                    res.deleteFile();
                    answer = readAnswer (v, final);
                    answered = true;
                    break;
                }
                if (theirs > gen)
                    break;   // a newer request was answered: ours was superseded
            }
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pause));
    }

    if (! answered && final && ! abandon.load())
    {
        Subprocess p;
        juce::StringArray argv { interpreter (root), root.getChildFile ("tools/voice_dictate.py").getFullPathName(), "--raw",
                                 slice.getFullPathName() };
        if (limits.freeDictation)
            argv.add ("--free");
        if (! p.start (argv))
        {
            answer.err = "[voice] could not run voice_dictate.py";
        }
        else
        {
            std::string out;
            char buf[4096];
            const auto t0 = juce::Time::getMillisecondCounter();
            while (! abandon.load())
            {
                const int n = p.readAvailable (buf, (int) sizeof (buf));
                if (n > 0)
                    out.append (buf, (size_t) n);
                else if (n < 0 && ! p.isRunning())
                    break;
                else if (juce::Time::getMillisecondCounter() - t0 > (juce::uint32) limits.oneShotMs)
                    break;
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            // Output printed before the time limit is still parsed, so an answer counts even if
            // the process had to be killed.
            p.kill();
            answer = readOneShotOutput (juce::String::fromUTF8 (out.data(), (int) out.size()), final);
        }
    }

    // Each way out of the loops above, abandon included, comes through here, so the slice does not
    // outlive its worker's wait.
    slice.deleteFile();
    slice.withFileExtension (".wav").deleteFile();
    return answer;
}

} // namespace voice

int VoiceJobs::nextGen (bool final)
{
    const int gen = ++genCounter;
    // Raising shownGen at send time shuts out earlier partials: once a final takes gen 6, a late
    // partial 5 fails the gen > shownGen test in deliver.
    if (final)
        shownGen = juce::jmax (shownGen, gen);
    return gen;
}

void VoiceJobs::sent (int gen)
{
    inFlightGen = gen;
    ++pendingJobs;
}

void VoiceJobs::cancelAll()
{
    ++cancelGen;
    pendingJobs = 0;
    inFlightGen = -1;
}

VoiceJobs::Delivery VoiceJobs::deliver (int gen, int cancelAtSend, bool final, const VoiceAnswer& a)
{
    Delivery d;
    d.gen = gen;
    d.final = final;
    // cancelAll has already zeroed pendingJobs, so a cancelled answer must leave before the
    // countdown below, or it would take off a newer request.
    if (cancelAtSend != cancelGen.load())
        return d;
    d.dropped = false;
    pendingJobs = juce::jmax (pendingJobs - 1, 0);
    // An older answer must not clear the mark of a newer request that is still out.
    if (inFlightGen == gen)
        inFlightGen = -1;
    d.status = a.err;
    if (final)
    {
        d.finalText = a.gotText ? a.text : juce::String();
    }
    else if (a.gotText && gen > shownGen)
    {
        // Partials can return out of order; once 9 was shown, 8 is ignored.
        shownGen = gen;
        d.partialText = a.text;
    }
    return d;
}

} // namespace veskdaw
