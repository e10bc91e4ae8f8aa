// Stretched clips off the hot path: the background render into the cache
// folder, live playback before the render is ready (short window, primed
// stretchers), the switch onto the cached file, and seeks that find their
// stretchers primed by the primer thread.

#include "MediaTestUtil.h"

#include "engine/model/StretchService.h"
#include "engine/model/WaveClip.h"

using namespace engine;
using namespace engine::testing;

namespace
{
constexpr int liveBlock = 256;

struct StretchFixture : public MediaFixture
{
    StretchService& service() { return engine.getStretchService(); }
    StretchStats& stats() { return StretchStats::get(); }

    juce::Array<juce::File> cacheFiles()
    {
        return service().getCacheFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
    }

    /** An edit with one clip of a 440 Hz sine (2 s, four beats at 120 BPM) played at `bpm`. */
    std::unique_ptr<Edit> stretchedEdit (double bpm)
    {
        if (! sine.existsAsFile())
            sine = writeSine ("sine.wav", 2.0, 440.0);
        auto e = newEdit (1);
        clip = insertWaveClip (*e->getTrack (0), "loop", sine, { { 0.25, 2.25 }, 0.0 });
        clip->getLoopInfo().setNumBeats (4.0);
        clip->setAutoTempo (true);
        e->getTempoSequence().setBpm (0, bpm);
        EXPECT_TRUE (clip->usesStretcher());
        return e;
    }

    /** Live playback driven by hand, block by block, as the device would. */
    static void startLive (Edit& e, double from)
    {
        e.getPlayback().setRenderFormat (testRate, 512);
        e.getTransport().setPosition (from);
        e.flushPlan();
        e.getTransport().play();
    }

    /** paceMs: a pause between blocks, as a device leaves between callbacks. */
    static juce::AudioBuffer<float> playLive (Edit& e, int blocks, int paceMs = 0)
    {
        juce::AudioBuffer<float> out (2, blocks * liveBlock);
        out.clear();
        for (int b = 0; b < blocks; ++b)
        {
            float* ch[2] = { out.getWritePointer (0, b * liveBlock), out.getWritePointer (1, b * liveBlock) };
            e.getPlayback().process (ch, 2, liveBlock);
            if (paceMs > 0)
                juce::Thread::sleep (paceMs);
        }
        return out;
    }

    /** The smallest RMS over windows of `window` samples in [start, start + num). */
    static double quietestWindow (const juce::AudioBuffer<float>& b, int start, int num, int window = 480)
    {
        jassert (start + num <= b.getNumSamples());
        double least = 1.0e9;
        for (int i = start; i + window <= start + num; i += window)
            least = juce::jmin (least, rmsOf (b, i, window));
        return least;
    }

    juce::File sine;
    WaveClip* clip = nullptr;
};

int samplesOf (double seconds) { return (int) std::llround (seconds * testRate); }
} // namespace

TEST_F (StretchFixture, CachedRenderEqualsTheOfflineRenderAndFollowsTheTempoMap)
{
    auto edit = stretchedEdit (90.0);
    const auto writtenBefore = stats().cacheRendersWritten.load();
    startLive (*edit, 0.0);   // compiling for live playback asks for the render
    ASSERT_TRUE (service().waitForRenders (30000));
    ASSERT_EQ (cacheFiles().size(), 1);
    EXPECT_EQ (stats().cacheRendersWritten.load(), writtenBefore + 1);
    edit->getTransport().stop();

    // The file holds the clip from its start to its end, stretched exactly as
    // an offline render (512-sample blocks from time 0) stretches it: within
    // 1e-6 (both come out of the same stretcher, fed the same way).
    auto cached = AudioFileCache::getInstance().load (cacheFiles()[0]);
    ASSERT_NE (cached, nullptr);
    const int start = (int) std::ceil (clip->getPosition().getStart() * testRate - 1.0e-6);
    const int length = (int) std::ceil (clip->getPosition().getEnd() * testRate - 1.0e-6) - start;
    ASSERT_EQ (cached->getNumSamples(), length);
    auto offline = render (*edit, 3.0);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            worst = juce::jmax (worst, std::abs (cached->samples.getSample (ch, i) - offline.getSample (ch, start + i)));
    EXPECT_LE (worst, 1.0e-6f);
    EXPECT_GT (rmsOf (offline, start + samplesOf (0.2), samplesOf (1.0)), 0.3);   // (and there is sound to compare)

    // Gain and fades are applied when playing, so they share the file; a new
    // tempo map makes a new file, and going back finds the first one again.
    clip->setGainDB (-6.0f);
    startLive (*edit, 0.0);
    ASSERT_TRUE (service().waitForRenders (30000));
    EXPECT_EQ (cacheFiles().size(), 1);
    edit->getTempoSequence().setBpm (0, 100.0);
    startLive (*edit, 0.0);
    ASSERT_TRUE (service().waitForRenders (30000));
    EXPECT_EQ (cacheFiles().size(), 2);
    edit->getTempoSequence().setBpm (0, 90.0);
    startLive (*edit, 0.0);
    ASSERT_TRUE (service().waitForRenders (30000));
    EXPECT_EQ (cacheFiles().size(), 2);
    EXPECT_EQ (stats().cacheRendersWritten.load(), writtenBefore + 2);
    edit->getTransport().stop();
}

TEST_F (StretchFixture, PlaysLiveUntilTheCacheIsReadyThenSwitchesWithoutAGap)
{
    auto edit = stretchedEdit (90.0);
    service().holdRenders (true);
    const auto primesOnAudio = stats().primesOnAudioThread.load();
    const auto missed = stats().missedStarts.load();
    const auto switches = stats().cacheSwitches.load();

    // before the render: the short-window stretcher plays, primed in the background
    startLive (*edit, 0.0);
    auto before = playLive (*edit, 120);   // 0.64 s: the clip starts at 1/3 s (half a beat at 90 BPM)
    const double clipStart = clip->getPosition().getStart();
    EXPECT_NEAR (clipStart, 1.0 / 3.0, 1.0e-9);
    EXPECT_TRUE (cacheFiles().isEmpty());
    EXPECT_GT (quietestWindow (before, samplesOf (clipStart + 0.01), samplesOf (0.25)), 0.25);
    EXPECT_NEAR (zeroCrossingHz (before, samplesOf (clipStart + 0.01), samplesOf (0.25), testRate), 440.0, 3.0);
    EXPECT_EQ (stats().cacheSwitches.load(), switches);

    // the render lands between two blocks: playback moves onto the file with no gap
    service().holdRenders (false);
    ASSERT_TRUE (service().waitForRenders (30000));
    auto after = playLive (*edit, 120);
    EXPECT_EQ (stats().cacheSwitches.load(), switches + 1);
    juce::AudioBuffer<float> joined (2, before.getNumSamples() + after.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        joined.copyFrom (ch, 0, before, ch, 0, before.getNumSamples());
        joined.copyFrom (ch, before.getNumSamples(), after, ch, 0, after.getNumSamples());
    }
    EXPECT_GT (quietestWindow (joined, samplesOf (clipStart + 0.01), samplesOf (0.9)), 0.25);
    EXPECT_NEAR (zeroCrossingHz (joined, samplesOf (0.5), samplesOf (0.6), testRate), 440.0, 3.0);

    // from then on it is the cached (full quality) render: the offline render's samples
    auto offline = render (*edit, 2.0);
    const int from = before.getNumSamples() + liveBlock;   // past the crossfade block
    for (int i : { 0, 100, 5000, 20000 })
        EXPECT_NEAR (joined.getSample (0, from + i), offline.getSample (0, from + i), 1.0e-6f) << i;

    EXPECT_EQ (stats().primesOnAudioThread.load(), primesOnAudio);
    EXPECT_EQ (stats().missedStarts.load(), missed);
    edit->getTransport().stop();
}

TEST_F (StretchFixture, FirstBlockAfterASeekOrStartPrimesNothingOnTheAudioThread)
{
    auto edit = stretchedEdit (80.0);
    service().holdRenders (true);   // stays on live stretching throughout
    const auto primesOnAudio = stats().primesOnAudioThread.load();
    const auto missed = stats().missedStarts.load();

    // a start in the middle of the clip, seeks while playing (forwards, back,
    // into the clip from before it), and a loop wrap inside the clip
    startLive (*edit, 1.0);
    auto first = playLive (*edit, 1);
    EXPECT_GT (rmsOf (first, 0, liveBlock), 0.3);
    playLive (*edit, 20);
    for (double to : { 2.0, 0.6, 0.1 })
    {
        const auto backgroundBefore = stats().primesInBackground.load();
        edit->getTransport().setPosition (to);
        if (to > clip->getPosition().getStart())   // (before the clip, the one primed for its start waits already)
        {
            EXPECT_GT (stats().primesInBackground.load(), backgroundBefore) << to;
        }
        auto block = playLive (*edit, 80);
        // (before the clip: silence, then the clip)
        const int into = juce::jmax (0, samplesOf (clip->getPosition().getStart() + 0.005 - to));
        ASSERT_LT (into, block.getNumSamples() - 480);
        EXPECT_GT (quietestWindow (block, into, block.getNumSamples() - into), 0.25) << to;
    }
    edit->getTransport().setLoopRange ({ 1.0, 1.5 });
    edit->getTransport().setLooping (true);
    service().primeNow();
    edit->getTransport().setPosition (1.2);
    auto looped = playLive (*edit, 200, 2);   // 1.07 s: two wraps
    EXPECT_GT (quietestWindow (looped, 0, looped.getNumSamples()), 0.25);

    EXPECT_EQ (stats().primesOnAudioThread.load(), primesOnAudio);
    EXPECT_EQ (stats().missedStarts.load(), missed);
    edit->getTransport().stop();
    service().holdRenders (false);
}

TEST_F (StretchFixture, AJumpNobodyPrimedForSoundsAtOnceUntilAStretcherTakesOver)
{
    auto edit = stretchedEdit (80.0);
    service().holdRenders (true);   // stays on live stretching throughout
    const auto primesOnAudio = stats().primesOnAudioThread.load();
    startLive (*edit, 0.5);
    playLive (*edit, 20);

    // a jump straight on the playback, which the primer hears of only from the
    // audio thread's first block there: the source plays unstretched from that
    // block on, and the stretcher primed a little ahead takes over (the test
    // lets the primer catch up after each block, so the hand-over comes where
    // it was asked for)
    const auto missed = stats().missedStarts.load();
    const auto plain = stats().plainBlocks.load();
    edit->getPlayback().requestedPosition.store (1.6);
    juce::AudioBuffer<float> jumped (2, 40 * liveBlock);
    juce::int64 plainAfter = 0;
    int lastPlain = -1;
    for (int b = 0; b < 40; ++b)
    {
        auto block = playLive (*edit, 1);
        for (int ch = 0; ch < 2; ++ch)
            jumped.copyFrom (ch, b * liveBlock, block, ch, 0, liveBlock);
        if (stats().plainBlocks.load() != plainAfter)
            lastPlain = b;
        plainAfter = stats().plainBlocks.load();
        service().primeNow();
    }
    EXPECT_GT (stats().missedStarts.load(), missed);
    EXPECT_EQ (lastPlain + 1, (int) (plainAfter - plain));   // plain blocks in one run from the jump
    EXPECT_GE (plainAfter - plain, 1);
    EXPECT_LE (plainAfter - plain, 12);                      // (about 50 ms of blocks, then the stretcher)
    EXPECT_GT (rmsOf (jumped, 0, liveBlock), 0.25);          // the first block after the jump sounds
    EXPECT_GT (quietestWindow (jumped, 0, jumped.getNumSamples()), 0.25);
    float steepest = 0.0f;                                   // and the hand-over is a crossfade, not a step
    for (int i = 1; i < jumped.getNumSamples(); ++i)
        steepest = juce::jmax (steepest, std::abs (jumped.getSample (0, i) - jumped.getSample (0, i - 1)));
    EXPECT_LT (steepest, 0.12f);
    EXPECT_NEAR (zeroCrossingHz (jumped, 20 * liveBlock, 20 * liveBlock, testRate), 440.0, 4.0);

    // a clip made anew while stopped is primed for the place play goes on from
    edit->getTransport().stop();
    clip->setGainDB (-3.0f);
    const auto missedBeforePlay = stats().missedStarts.load();
    edit->getTransport().play();
    auto resumed = playLive (*edit, 4);
    EXPECT_EQ (stats().missedStarts.load(), missedBeforePlay);
    EXPECT_GT (rmsOf (resumed, 0, liveBlock), 0.2);

    EXPECT_EQ (stats().primesOnAudioThread.load(), primesOnAudio);
    edit->getTransport().stop();
    service().holdRenders (false);
}

namespace
{
struct CacheUser : public StretchCacheReceiver
{
    void stretchCacheReady (const juce::File&) override {}
};

/** A cache file of `bytes` bytes last used `daysAgo` days ago. */
juce::File placeCacheFile (const juce::File& folder, const juce::String& key, int bytes, double daysAgo)
{
    auto f = folder.getChildFile (key + ".wav");
    juce::MemoryBlock data ((size_t) bytes, true);
    EXPECT_TRUE (f.replaceWithData (data.getData(), data.getSize()));
    const auto when = juce::Time::getCurrentTime() - juce::RelativeTime::days (daysAgo);
    f.setLastModificationTime (when);
    f.setLastAccessTime (when);
    return f;
}

/** HOME pointed at a temporary folder for the test's length. */
struct TemporaryHome
{
    TemporaryHome()
    {
        if (auto* h = std::getenv ("HOME"))
            oldHome = h;
        if (auto* x = std::getenv ("XDG_CACHE_HOME"))
            oldCache = x;
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CACHE_HOME");
    }
    ~TemporaryHome()
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (oldCache.isNotEmpty())
            setenv ("XDG_CACHE_HOME", oldCache.toRawUTF8(), 1);
        home.deleteRecursively();
    }
    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("veskdaw-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::String oldHome, oldCache;
};

juce::StringArray keysIn (const juce::File& folder)
{
    juce::StringArray keys;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        keys.add (f.getFileNameWithoutExtension());
    keys.sort (false);
    return keys;
}
} // namespace

TEST (StretchCacheBounds, OldFilesGoFirstAndFilesInUseStay)
{
    TemporaryHome home;
    const auto folder = defaultStretchCacheFolder ("veskdaw");
    ASSERT_TRUE (folder.isAChildOf (home.home));
    ASSERT_TRUE (folder.createDirectory());
    StretchService service (folder);
    auto user = std::make_shared<CacheUser>();

    // over the size limit: the least recently used go until the folder fits,
    // passing over the oldest one, which a playback still uses
    StretchCacheLimits limits;
    limits.maxBytes = 3500;
    service.setCacheLimits (limits);
    placeCacheFile (folder, "a", 1000, 9.0);
    service.noteCacheUse ("a", user);   // (marks it used now: made old again below)
    placeCacheFile (folder, "a", 1000, 9.0);
    placeCacheFile (folder, "b", 1000, 8.0);
    placeCacheFile (folder, "c", 1000, 7.0);
    placeCacheFile (folder, "d", 1000, 2.0);
    placeCacheFile (folder, "e", 1000, 1.0);
    auto other = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (other.replaceWithText (juce::String::repeatedString ("x", 5000)));
    EXPECT_EQ (service.trimCache(), 2);
    EXPECT_EQ (keysIn (folder), juce::StringArray ({ "a", "d", "e" }));
    EXPECT_TRUE (other.existsAsFile());   // (only cache files count and go)
    EXPECT_EQ (service.trimCache(), 0);

    // once nothing uses it, the oldest goes like any other
    user.reset();
    placeCacheFile (folder, "f", 1000, 0.5);
    EXPECT_EQ (service.trimCache(), 1);
    EXPECT_EQ (keysIn (folder), juce::StringArray ({ "d", "e", "f" }));

    // past the age limit a file goes however small the folder; used again, it stays
    limits.maxBytes = (juce::int64) 1 << 40;
    limits.maxAge = juce::RelativeTime::days (30);
    service.setCacheLimits (limits);
    placeCacheFile (folder, "g", 10, 40.0);
    placeCacheFile (folder, "h", 10, 35.0);
    user = std::make_shared<CacheUser>();
    service.noteCacheUse ("h", user);
    auto reused = placeCacheFile (folder, "i", 10, 50.0);
    reused.setLastAccessTime (juce::Time::getCurrentTime());
    EXPECT_EQ (service.trimCache(), 1);
    EXPECT_EQ (keysIn (folder), juce::StringArray ({ "d", "e", "f", "h", "i" }));
}

TEST_F (StretchFixture, ANewRenderTrimsTheFolderButKeepsItself)
{
    auto edit = stretchedEdit (90.0);
    ASSERT_TRUE (service().getCacheFolder().createDirectory());
    placeCacheFile (service().getCacheFolder(), "left-over", 4096, 3.0);
    StretchCacheLimits limits;
    limits.maxBytes = 1;   // smaller than any render
    service().setCacheLimits (limits);
    startLive (*edit, 0.0);
    ASSERT_TRUE (service().waitForRenders (30000));
    edit->getTransport().stop();
    const auto files = cacheFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_NE (files[0].getFileNameWithoutExtension(), "left-over");
    EXPECT_GT (files[0].getSize(), 1000);
    service().setCacheLimits ({});
}
