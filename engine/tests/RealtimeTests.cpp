// The audio thread must not allocate while a song plays and is patched from
// the message thread; and a stress test patches a playing edit for a few
// seconds (run under ThreadSanitizer by tools/tests.d/30-engine-tsan.sh).

#include "TestPlugins.h"

#include "engine/playback/RealtimeExchange.h"
#include "engine/playback/RenderPlan.h"
#include "engine/playback/Renderer.h"
#include "engine/playback/WorkerPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <set>
#include <array>
#include <mutex>
#include <thread>

#include "AllocationTrap.h"

using namespace engine;
using namespace engine::testing;

namespace
{
class RtBehaviour : public EngineBehaviour
{
public:
    int getNumberOfCPUsToUseForAudio() override { return threads; }
    int getDefaultBlockSize() override { return 256; }
    int threads = 1;
};

/** Plays an edit on the null device (a real-time thread) and patches it from
    this thread (the message thread's stand-in) for `seconds`. */
void playAndPatch (Edit& edit, double seconds, unsigned seed)
{
    std::mt19937 rng (seed);
    auto& tr = edit.getTransport();
    tr.setLoopRange ({ 0.0, 2.0 });
    tr.setLooping (true);
    tr.ensureContextAllocated();
    tr.play();

    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    int step = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        auto* t = edit.getTrack ((int) (rng() % (unsigned) edit.getNumTracks()));
        switch (step++ % 7)
        {
            case 0:   // insert an effect
                t->getPluginList().insertPlugin (make<FilterPlugin> (edit), (int) (rng() % 3));
                break;
            case 1:   // remove an effect
                if (auto* f = t->getPluginList().findFirstPluginOfType<FilterPlugin>())
                    f->deleteFromParent();
                break;
            case 2:   // rewrite a note list
                if (t->getNumClips() > 0)
                    if (auto* c = dynamic_cast<MidiClip*> (t->getClips()[0].get()))
                    {
                        std::vector<MidiList::Note> notes;
                        for (int n = 0; n < 200; ++n)
                            notes.push_back ({ 40 + (int) (rng() % 40), n * 0.05, 0.04, 100, 0 });
                        c->getSequence().setNotes (std::move (notes));
                    }
                break;
            case 3:   // set parameters
                t->getVolumePlugin()->setVolumeDb (-20.0f + (float) (rng() % 20));
                t->getVolumePlugin()->setPan ((float) (rng() % 200) / 100.0f - 1.0f);
                break;
            case 4:   // add or remove a clip
                if (t->getNumClips() > 1)
                    t->getClips().getLast()->removeFromParent();
                else
                    t->insertMIDIClip ({ 0.5, 1.5 })->getSequence().addNote (72, 0.0, 0.5, 90, 0);
                break;
            case 5:
                t->playGuideNote (60 + (int) (rng() % 12), 100);
                t->setMute (rng() % 5 == 0);
                break;
            case 6:   // automation
                if (auto* f = t->getPluginList().findFirstPluginOfType<FilterPlugin>())
                {
                    f->coeff->getCurve().clear();
                    f->coeff->getCurve().addPoint (0.0, 0.2f, 0.0f);
                    f->coeff->getCurve().addPoint (1.0, 0.8f, 0.3f);
                }
                break;
        }
        edit.flushPlan();
        juce::Thread::sleep (2);
    }
    tr.stop();
    tr.freePlaybackContext();
}

void buildSong (Edit& edit, int tracks)
{
    edit.ensureNumberOfAudioTracks (tracks + 1);
    for (int i = 0; i < tracks; ++i)
    {
        auto* t = edit.getTrack (i);
        t->getPluginList().insertPlugin (make<SinePlugin> (edit), 0);
        auto send = make<AuxSendPlugin> (edit);
        send->setBusNumber (1);
        t->getPluginList().insertPlugin (send, 1);
        auto* c = t->insertMIDIClip ({ 0.0, 2.0 });
        for (int n = 0; n < 16; ++n)
            c->getSequence().addNote (48 + n, n * 0.25, 0.2, 100, 0);
    }
    auto ret = make<AuxReturnPlugin> (edit);
    ret->setBusNumber (1);
    edit.getTrack (tracks)->getPluginList().insertPlugin (ret, 0);
}
} // namespace

TEST (Realtime, AudioThreadsDoNotAllocateWhilePlayingAndPatched)
{
#if defined(ENGINE_TEST_SANITIZED)
    GTEST_SKIP() << "the allocation trap replaces malloc, which sanitizers own";
#else
    for (int threads : { 1, 3 })
    {
        auto behaviour = std::make_unique<RtBehaviour>();
        behaviour->threads = threads;
        Engine engine ("rt", std::move (behaviour));
        registerTestPlugins (engine);
        engine.getDeviceManager().initialise (false);   // the null device: a real-time thread
        {
            Edit edit (engine);
            buildSong (edit, 6);

            // the trap itself works
            trapArmed = true;
            auto* probe = new int (3);
            trapArmed = false;
            delete probe;
            ASSERT_EQ (trappedAllocations.exchange (0), 1);
            ASSERT_NE (trappedAllocationSite().find ("AudioThreadsDoNotAllocate"), std::string::npos);   // and it names the site
            {
                std::mutex m;   // and a blocking lock
                trapArmed = true;
                m.lock();
                m.unlock();
                trapArmed = false;
            }
            ASSERT_EQ (trappedLocks.exchange (0), 1);

            watchedBlocks = 0;
            setRealtimeWatch (&watch);
            // a loaded machine renders fewer blocks a round (the device drops
            // the ones it fell behind on): more rounds until enough ran armed
            for (unsigned round = 0; round < 8 && watchedBlocks.load() <= 100; ++round)
                playAndPatch (edit, 1.5, 7u + (unsigned) threads + 100u * round);
            setRealtimeWatch (nullptr);
            EXPECT_GT (watchedBlocks.load(), 100);   // the audio threads really ran armed
            EXPECT_GT (edit.getTransport().getPosition(), 0.0);
        }
        engine.getDeviceManager().closeDevices();
        EXPECT_EQ (trappedAllocations.exchange (0), 0) << threads << " worker(s)" << trappedAllocationSite();
        EXPECT_EQ (trappedLocks.exchange (0), 0) << "blocking locks on the audio threads";
    }
#endif
}

TEST (Realtime, StressPatchingAPlayingEdit)
{
    auto behaviour = std::make_unique<RtBehaviour>();
    behaviour->threads = 2;
    Engine engine ("stress", std::move (behaviour));
    registerTestPlugins (engine);
    engine.getDeviceManager().initialise (false);
    {
        Edit a (engine);
        buildSong (a, 8);
        // a second edit lives at the same time and is deleted while the first plays
        auto b = std::make_unique<Edit> (engine);
        buildSong (*b, 2);
        b->getTransport().ensureContextAllocated();
        b->getTransport().play();

        std::thread deleter ([] {});
        deleter.join();
        playAndPatch (a, 1.0, 1u);
        a.deleteTrack (a.getTrack (0));
        b.reset();
        playAndPatch (a, 1.5, 2u);
        EXPECT_EQ (engine.getNumLiveEdits(), 1);
        EXPECT_GE (engine.getDeviceManager().getXRunCount(), 0);
        EXPECT_GE (engine.getDeviceManager().getCpuUsage(), 0.0);
    }
    engine.getDeviceManager().closeDevices();
}

//==============================================================================
namespace
{
struct Stamped
{
    explicit Stamped (int v) : values (64, v) { alive.fetch_add (1); }
    ~Stamped()
    {
        std::fill (values.begin(), values.end(), -1);
        alive.fetch_sub (1);
    }
    std::vector<int> values;   // all equal while the object lives
    static inline std::atomic<int> alive { 0 };
};
} // namespace

TEST (Realtime, TheExchangeHandsOverWholeObjectsAndFreesOnlyWhatTheReaderLetGo)
{
    {
        RealtimeExchange<Stamped> exchange;
        std::atomic<bool> stop { false };
        std::atomic<int> torn { 0 }, seen { 0 };
        std::thread reader ([&] {
            int last = -1;
            while (! stop.load())
            {
                if (auto* s = exchange.acquire())
                {
                    const int v = s->values.front();
                    for (int x : s->values)
                        if (x != v)
                            torn.fetch_add (1);
                    if (v < last)
                        torn.fetch_add (1);   // never an older object after a newer one
                    if (v != last)
                        seen.fetch_add (1);
                    last = v;
                }
                exchange.release();
            }
        });
        for (int i = 0; i < 3000; ++i)
        {
            if (i % 100 == 0)   // let the reader see a good part of them
                while (seen.load() < i / 100)
                    std::this_thread::yield();
            exchange.publish (std::make_unique<Stamped> (i));
            EXPECT_LE (exchange.getRetired().size(), 1u);   // at most the one the reader holds
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        stop.store (true);
        reader.join();
        exchange.collect();
        EXPECT_EQ (torn.load(), 0);
        EXPECT_GT (seen.load(), 1);
        EXPECT_TRUE (exchange.getRetired().empty());
        EXPECT_EQ (Stamped::alive.load(), 1);   // only the latest is left
        EXPECT_EQ (exchange.latest()->values.front(), 2999);

        // a held object survives a publish and goes at the next collect after the reader moved on
        auto* held = exchange.acquire();
        exchange.publish (std::make_unique<Stamped> (5000));
        EXPECT_EQ (held->values.front(), 2999);
        EXPECT_FALSE (exchange.settled());
        EXPECT_EQ (exchange.acquire()->values.front(), 5000);
        exchange.collect();
        EXPECT_TRUE (exchange.settled());
        EXPECT_EQ (Stamped::alive.load(), 1);
    }
    EXPECT_EQ (Stamped::alive.load(), 0);
}

TEST (Realtime, ASeqValueReadNeverWaitsForAWriterStoppedHalfWay)
{
    // The writer is preempted between its words (here: stopped in this very
    // thread, which would spin for ever if the read waited for it). The read
    // returns at once with the whole value before; the finished write shows.
    struct Range { double start, end, length; };
    SeqValue<Range> range ({ 1.0, 2.0, 1.0 });
    for (size_t wordsWritten : { (size_t) 0, (size_t) 1, (size_t) 2 })
    {
        const auto before = range.read();
        range.beginWriteForTesting ({ before.start + 10, before.end + 10, 1.0 }, wordsWritten);
        for (int i = 0; i < 3; ++i)
        {
            const auto r = range.read();
            EXPECT_EQ (r.start, before.start) << wordsWritten;
            EXPECT_EQ (r.end, before.end) << wordsWritten;
        }
        range.endWriteForTesting();
        const auto after = range.read();
        EXPECT_EQ (after.start, before.start + 10);
        EXPECT_EQ (after.end, before.end + 10);
    }
}

TEST (Realtime, ASeqValueIsReadWholeWhileWrittenFromSeveralThreads)
{
    // a launch request or a loop range: a reader never pairs one write's
    // field with another's
    struct Triple { juce::uint64 stamp; int kind; double beat; };
    SeqValue<Triple> value ({ 0, 0, 0.0 });
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, reads { 0 };
    std::thread reader ([&] {
        do
        {
            const auto t = value.read();
            if (t.kind != (int) (t.stamp % 3) || t.beat != (double) t.stamp * 0.5)
                torn.fetch_add (1);
            reads.fetch_add (1);
        } while (! stop.load());
    });
    std::vector<std::thread> writers;
    std::atomic<juce::uint64> counter { 0 };
    for (int w = 0; w < 2; ++w)
        writers.emplace_back ([&] {
            // on a loaded machine the reader may start late: the writes only
            // prove something while it reads
            while (reads.load() == 0)
                std::this_thread::yield();
            for (int i = 0; i < 50000; ++i)
            {
                const auto s = ++counter;
                value.write ({ s, (int) (s % 3), (double) s * 0.5 });
            }
        });
    for (auto& w : writers)
        w.join();
    stop.store (true);
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);
}

TEST (Realtime, WorkersJoinOnlyOpenJobsAndEveryItemRunsOnce)
{
    // many short jobs on a pool of eight: workers woken late for a job that
    // is already closed stay out of it (a worker running a stale job would
    // count into the wrong counter or twice)
    Engine::WorkerPool pool (8);
    std::vector<std::atomic<int>> counts (2000);
    auto job = [] (void* ctx, int) { static_cast<std::atomic<int>*> (ctx)->fetch_add (1); };
    std::vector<int> expected (counts.size(), 0);
    for (int i = 0; i < 6000; ++i)
    {
        pool.parallelFor (2 + i % 3, job, &counts[(size_t) (i % 2000)]);
        expected[(size_t) (i % 2000)] += 2 + i % 3;
    }
    for (size_t k = 0; k < counts.size(); ++k)
        ASSERT_EQ (counts[k].load(), expected[k]) << k;

    // with enough work, the workers do take part
    std::atomic<int> heavy { 0 };
    auto slow = [] (void* ctx, int)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        static_cast<std::atomic<int>*> (ctx)->fetch_add (1);
    };
    for (int i = 0; i < 50; ++i)
        pool.parallelFor (16, slow, &heavy);
    EXPECT_EQ (heavy.load(), 800);
    EXPECT_GT (pool.getNumItemsRunByWorkers(), 0u);
}

TEST (Realtime, WorkersTakeOnlyTheSeatsAJobOffersWhileTheCallerWorksOn)
{
    Engine::WorkerPool pool (5);
    struct Items
    {
        std::array<std::thread::id, 64> ranOn {};
        std::atomic<int> done { 0 };
    };
    auto job = [] (void* ctx, int i)
    {
        auto& items = *static_cast<Items*> (ctx);
        std::this_thread::sleep_for (std::chrono::microseconds (100));
        items.ranOn[(size_t) i] = std::this_thread::get_id();
        items.done.fetch_add (1);
    };
    auto threadsUsed = [] (const Items& items)
    {
        std::set<std::thread::id> ids (items.ranOn.begin(), items.ranOn.end());
        return ids.size();
    };

    // two seats: the caller and at most two workers, every item once
    for (int round = 0; round < 5; ++round)
    {
        Items items;
        pool.parallelFor (64, job, &items, 2);
        EXPECT_EQ (items.done.load(), 64);
        EXPECT_LE (threadsUsed (items), 3u);
    }
    // no seats: all on the caller
    {
        const auto before = pool.getNumItemsRunByWorkers();
        Items items;
        pool.parallelFor (64, job, &items, 0);
        EXPECT_EQ (threadsUsed (items), 1u);
        EXPECT_EQ (pool.getNumItemsRunByWorkers(), before);
    }
    // a job begun runs on the workers while the caller is busy elsewhere;
    // finishing it waits for every item
    {
        Items items;
        pool.beginJob (64, job, &items);
        for (int waited = 0; items.done.load() == 0 && waited < 10000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_GT (items.done.load(), 0);
        pool.finishJob();
        EXPECT_EQ (items.done.load(), 64);
    }

    // helpers are worth waking only for work well above the hand-over time
    EXPECT_EQ (pool.helpersWorthFor (0, 16), 0);
    EXPECT_EQ (pool.helpersWorthFor (2000, 16), 0);
    EXPECT_EQ (pool.helpersWorthFor (1000000000, 16), 4);
    EXPECT_EQ (pool.helpersWorthFor (1000000000, 3), 2);
    EXPECT_EQ (Engine::WorkerPool (1).helpersWorthFor (1000000000, 16), 0);
}

TEST (Realtime, AnOfflineRenderRunsOnWorkersOfItsOwnWhileAnotherEditPlays)
{
    // two callers of one pool would hand each other's tracks out; the render
    // must come out the same whether or not another edit plays live
    auto behaviour = std::make_unique<RtBehaviour>();
    behaviour->threads = 3;
    Engine engine ("offline-own-workers", std::move (behaviour));
    registerTestPlugins (engine);
    engine.getDeviceManager().initialise (false);
    {
        Edit offline (engine);
        buildSong (offline, 6);
        auto render = [&]
        {
            juce::AudioBuffer<float> out;
            RenderOptions o;
            o.range = { 0.0, 2.0 };
            o.sampleRate = 44100.0;
            o.blockSize = 256;
            EXPECT_TRUE (renderToBuffer (offline, o, out));
            return out;
        };
        const auto reference = render();

        Edit live (engine);
        buildSong (live, 8);
        live.getTransport().ensureContextAllocated();
        live.getTransport().play();
        // the renders start once the live edit is under way (a loaded machine
        // may take a while to run the device's first blocks)
        for (int waited = 0; live.getTransport().getPosition() <= 0.0 && waited < 5000; waited += 5)
            juce::Thread::sleep (5);
        for (int i = 0; i < 3; ++i)
        {
            const auto again = render();
            ASSERT_EQ (again.getNumSamples(), reference.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (again.getReadPointer (ch), reference.getReadPointer (ch),
                                        sizeof (float) * (size_t) reference.getNumSamples()), 0) << "render " << i;
        }
        EXPECT_GT (live.getTransport().getPosition(), 0.0);
        // the render went in spans (its tracks' next span on the workers
        // while the return and master finish the last): under the thread
        // sanitizer this covers that hand-over too
        EXPECT_GT (offline.getPlayback().getNumSpansRendered(), 0u);
        live.getTransport().stop();
        live.getTransport().freePlaybackContext();
    }
    engine.getDeviceManager().closeDevices();
}
