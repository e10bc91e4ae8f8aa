/*
 * Checks the exchange of files between voice mode and its transcriber: a slice is cut from the
 * take, a request names it, and a worker waits for the answer with its own generation number. The
 * tests play the transcriber by writing voice_res.json themselves. That file is shared by all
 * workers, so much of the checking is about who may take or delete it. A final can also get its
 * text from a one-shot tool, whose printed output is parsed separately.
 */
#include "conversation/VoiceExchange.h"

#include <gtest/gtest.h>

#include <future>

namespace voice = veskdaw::voice;

namespace
{
// TemporaryFile only supplies an unused name, which is made a directory here. The destructor must
// empty it recursively, because tmp's own clean-up would not remove a directory with files in it.
// tmp has to stay declared before dir, which is initialised from it.
struct Dir
{
    juce::TemporaryFile tmp;
    juce::File dir;
    Dir() : dir (tmp.getFile()) { dir.createDirectory(); }
    ~Dir() { dir.deleteRecursively(); }
};

juce::var answer (int gen, const juce::String& text)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("gen", gen);
    o->setProperty ("text", text);
    return juce::var (o);
}
} // namespace

TEST (VoiceExchange, SliceAndRequestFiles)
{
    Dir d;
    const auto take = d.dir.getChildFile ("voice_take.raw");
    juce::MemoryBlock mb;
    // Each turn appends one byte of i, on a little-endian machine the lowest, so neighbouring
    // bytes differ and a slice cut at a shifted offset shows up in the memcmp.
    for (int i = 0; i < 1000; ++i)
        mb.append (&i, 1);
    take.replaceWithData (mb.getData(), mb.getSize());

    // The end is exclusive: bytes 100 to 299 make 200, and the generation 7 goes into the file
    // name.
    const auto slice = voice::sliceUtterance (take, d.dir, 100, 300, 7);
    ASSERT_EQ (slice, d.dir.getChildFile ("voice_utt_7.raw"));
    juce::MemoryBlock got;
    slice.loadFileAsData (got);
    ASSERT_EQ (got.getSize(), 200u);
    EXPECT_EQ (std::memcmp (got.getData(), (const char*) mb.getData() + 100, 200), 0);
    // past the end: what is there
    EXPECT_EQ (voice::sliceUtterance (take, d.dir, 900, 5000, 8).getSize(), 100);
    // A missing take gives an empty File and not an empty slice.
    EXPECT_EQ (voice::sliceUtterance (d.dir.getChildFile ("missing.raw"), d.dir, 0, 10, 9), juce::File());

    ASSERT_TRUE (voice::writeRequest (d.dir, slice, 7, true));
    // The request must be under its final name alone once writeRequest returns.
    EXPECT_FALSE (d.dir.getChildFile ("voice_req.json.tmp").exists());
    const auto req = juce::JSON::parse (d.dir.getChildFile ("voice_req.json"));
    EXPECT_EQ (req["raw"].toString(), slice.getFullPathName());
    EXPECT_EQ ((int) req["rate"], 16000);
    EXPECT_EQ ((int) req["gen"], 7);
    // A final is asked for with beam 5, a partial with beam 1.
    EXPECT_EQ ((int) req["beam"], 5);
    ASSERT_TRUE (voice::writeRequest (d.dir, slice, 8, false));   // a newer request replaces it
    EXPECT_EQ ((int) juce::JSON::parse (d.dir.getChildFile ("voice_req.json"))["beam"], 1);
}

TEST (VoiceExchange, WorkersTakeOnlyTheirOwnAnswer)
{
    Dir d;
    const auto res = d.dir.getChildFile ("voice_res.json");
    std::atomic<bool> abandon { false };
    voice::WaitLimits fast;
    // Short limits let the partial that is never answered give up after 400 ms.
    fast.partialMs = 400;
    fast.partialPollMs = 10;

    // an older answer is left for its own worker; the partial times out quietly
    res.replaceWithText (juce::JSON::toString (answer (2, "old")));
    const auto slice = d.dir.getChildFile ("voice_utt_3.raw");
    slice.replaceWithText ("x");
    d.dir.getChildFile ("voice_utt_3.wav").replaceWithText ("x");
    // The worker for 3 sees only answer 2. It gives up without text, leaves that answer in place,
    // and still removes its own slice and the .wav beside it.
    auto a = voice::awaitAnswer (d.dir, d.dir, slice, 3, false, abandon, fast);
    EXPECT_FALSE (a.gotText);
    EXPECT_TRUE (res.existsAsFile());
    EXPECT_FALSE (slice.exists());
    EXPECT_FALSE (d.dir.getChildFile ("voice_utt_3.wav").exists());

    // its own answer, arriving while it waits, is taken and deleted
    auto later = std::async (std::launch::async, [&] {
        juce::Thread::sleep (60);
        res.replaceWithText (juce::JSON::toString (answer (4, " add a bass line ")));
    });
    auto patient = fast;   // a loaded machine may be slow to write it
    patient.partialMs = 20000;
    a = voice::awaitAnswer (d.dir, d.dir, d.dir.getChildFile ("voice_utt_4.raw"), 4, false, abandon, patient);
    later.wait();
    EXPECT_TRUE (a.gotText);
    EXPECT_EQ (a.text, "add a bass line");
    EXPECT_FALSE (res.exists());
}

TEST (VoiceExchange, AFinalOvertakenByANewerAnswerFallsBackToTheOneShotTool)
{
    Dir d;   // a payload root whose tool prints its answer as a JSON line
    d.dir.getChildFile ("tools").createDirectory();
    // The tool prints a line that is not JSON first, which the parser must skip. Its text ends in
    // the part of the second argument after the last underscore, "5.raw", which proves that the
    // slice's path was handed over.
    d.dir.getChildFile ("tools/voice_dictate.py")
        .replaceWithText ("import sys\nprint('warming')\nprint('{\"gen\": 0, \"text\": \"one shot ' + sys.argv[2].split('_')[-1] + '\"}')\n");
    d.dir.getChildFile ("voice_res.json").replaceWithText (juce::JSON::toString (answer (9, "newer")));
    std::atomic<bool> abandon { false };
    const auto slice = d.dir.getChildFile ("voice_utt_5.raw");
    slice.replaceWithText ("x");
    const auto t0 = juce::Time::getMillisecondCounter();
    // Answer 9 is newer than 5, so the worker stops waiting and runs the tool. The tool's
    // generation 0 is accepted although it is not 5.
    const auto a = voice::awaitAnswer (d.dir, d.dir, slice, 5, true, abandon);
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 25000u);   // not after the 30 s wait (a loaded machine starts python slowly)
    EXPECT_TRUE (a.gotText);
    EXPECT_EQ (a.text, "one shot 5.raw");
    EXPECT_TRUE (d.dir.getChildFile ("voice_res.json").exists());  // the newer answer is not ours to delete
}

TEST (VoiceExchange, ADeeplyNestedResultFailsCleanly)
{
    // A parser that calls itself for each bracket would go 200000 levels deep here; the result has
    // to be an error message, not a stack overflow. It is read as a final because partials keep
    // their errors quiet.
    const auto deep = "{\"text\": " + juce::String::repeatedString ("[", 200000);
    const auto a = veskdaw::voice::readOneShotOutput (deep, true);
    EXPECT_TRUE (a.err.isNotEmpty());
    EXPECT_TRUE (a.text.isEmpty());
}
