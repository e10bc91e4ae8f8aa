/*
 * Launches clips from a track's slots in time with the transport, one slot per track at a time.
 * Play and stop calls post stamped requests to a LaunchHandle, while compile turns the slots into
 * a Compiled snapshot and publishes it. On the audio thread, process takes the requests, resolves
 * them to sample positions, sends notes and audio, and writes the status back to the handles.
 * AudioState outlives each snapshot, so a clip can play on while its track is recompiled.
 */
#include "Launcher.h"
#include "engine/model/Edit.h"
#include "engine/model/Engine.h"
#include "engine/model/Tempo.h"
#include "TrackFeed.h"
#include "engine/model/WaveClip.h"

#include <bitset>
#include <cmath>

namespace engine
{
//==============================================================================
namespace
{
// Shared by all handles, so stamps give the order of requests across slots and tracks. The first
// stamp is 1, which leaves 0 to mean that nothing was requested.
std::atomic<juce::uint64> requestCounter { 0 };

inline juce::int64 timeToSample (double t, double sr) noexcept
{
    // Rounds up to the first sample not before t. The small tolerance absorbs rounding error: a
    // product of 24000.0000001 stays 24000, while 24000.4 becomes 24001.
    return (juce::int64) std::ceil (t * sr - 1.0e-6);
}

inline juce::uint64 splitMix (juce::uint64 x) noexcept
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

/** Edit time of a fractional bar position (bars counted from 0). */
double timeOfBarPosition (const TempoSequence& tempo, double barPos) noexcept
{
    // In steady 4/4, position 2.5 is bar 2, which starts at beat 8, plus 0.5 * 4 beats, giving
    // beat 10. The signature is read at the bar's start, so the fraction scales with that bar's
    // own length.
    const double whole = std::floor (barPos);
    const double barStartBeat = tempo.barsAndBeatsToBeats ({ (int) whole, 0.0 });
    const int num = tempo.getTimeSigAt (barStartBeat).numerator;
    return tempo.toTime (barStartBeat + (barPos - whole) * num);
}
} // namespace

void LaunchHandle::post (int kind, std::optional<double> beat) noexcept
{
    // A beat of -1 means none was given, so real beats are held at 0 or above to keep the two
    // apart.
    request.write ({ ++requestCounter, kind, beat.has_value() ? juce::jmax (0.0, *beat) : -1.0 });
    // Shows the queued state before the audio thread has seen the request; process later
    // overwrites it with the real one. Stopping a handle that is not playing shows nothing queued.
    queuedNow.store (kind == playRequest ? 1 : (playingNow.load() ? 2 : 0));
    if (wakes != nullptr)
        wakes->wake();
}

void LaunchHandle::play (std::optional<double> beat) noexcept { post (playRequest, beat); }
void LaunchHandle::stop (std::optional<double> beat) noexcept { post (stopRequest, beat); }

std::optional<LaunchHandle::QueueState> LaunchHandle::getQueuedStatus() const noexcept
{
    switch (queuedNow.load())
    {
        case 1: return QueueState::playQueued;
        case 2: return QueueState::stopQueued;
        default: return std::nullopt;
    }
}

std::optional<LaunchHandle::BeatRange> LaunchHandle::getPlayedRange() const noexcept
{
    if (! playingNow.load())
        return std::nullopt;
    return range.read();
}

LaunchHandle::Request LaunchHandle::readRequest() const noexcept
{
    return request.read();
}

void LaunchHandle::setStatusFromAudioThread (bool isPlaying, int queued, double startBeat, double endBeat, int numPasses) noexcept
{
    // The playing flag is stored last, so getPlayedRange does not report a new start before its
    // range has been written.
    range.write ({ startBeat, endBeat });
    passes.store (numPasses);
    queuedNow.store (queued);
    playingNow.store (isPlaying);
}

//==============================================================================
double launchQTypeToBarFraction (LaunchQType t) noexcept
{
    switch (t)
    {
        case LaunchQType::none:      return 0.0;
        case LaunchQType::eightBars: return 8.0;
        case LaunchQType::fourBars:  return 4.0;
        case LaunchQType::twoBars:   return 2.0;
        case LaunchQType::bar:       return 1.0;
        case LaunchQType::half:      return 0.5;
        case LaunchQType::quarter:   return 0.25;
        case LaunchQType::eighth:    return 0.125;
        case LaunchQType::sixteenth: return 0.0625;
    }
    return 1.0;
}

LaunchQType launchQTypeFromInt (int v) noexcept
{
    // The check relies on sixteenth being the highest enumerator. Any integer outside the range
    // becomes one bar.
    return v >= 0 && v <= (int) LaunchQType::sixteenth ? (LaunchQType) v : LaunchQType::bar;
}

// Finds the grid line at or after a time, with the step given in bars. At 120 bpm in 4/4 with a
// fraction of 0.5, 3.3 s is bar position 1.65, so k is 3 and that line lies at 3.0 s. It has
// passed, so the result is bar 2.0, at 4.0 s.
double LaunchQuantisation::nextLaunchTime (const TempoSequence& tempo, double seconds, double fraction) noexcept
{
    if (fraction <= 0.0)
        return seconds;
    const double beat = tempo.toBeats (seconds);
    const auto bb = tempo.toBarsAndBeats (beat);
    const int num = juce::jmax (1, tempo.getTimeSigAt (beat).numerator);
    const double barPos = bb.bars + bb.beats / num;
    // The tolerance lets a position a hair below a grid line, such as 0.9999999999, count as being
    // on it.
    const double k = std::floor (barPos / fraction + 1.0e-9);
    const double tk = timeOfBarPosition (tempo, k * fraction);
    // Within a microsecond of the line the launch happens now instead of a full step later. The
    // result can lie just before the given time, which process corrects by raising the target to
    // the block start.
    if (seconds - tk <= 1.0e-6)
        return juce::jmin (tk, juce::jmax (seconds, tk));
    return juce::jmax (seconds, timeOfBarPosition (tempo, (k + 1.0) * fraction));
}

//==============================================================================
void SceneList::ensureNumberOfScenes (int n)
{
    // The list only grows, so asking for fewer scenes changes nothing and existing Scene pointers
    // stay valid.
    if (n <= (int) scenes.size())
        return;
    while ((int) scenes.size() < n)
        scenes.push_back (std::make_unique<Scene>());
    for (auto* t : edit.getTracks())
        t->getClipSlotList().ensureNumberOfSlots (n);
}

Scene* SceneList::getScene (int i) const noexcept
{
    return i >= 0 && i < (int) scenes.size() ? scenes[(size_t) i].get() : nullptr;
}

std::vector<Scene*> SceneList::getScenes() const
{
    std::vector<Scene*> r;
    for (auto& s : scenes)
        r.push_back (s.get());
    return r;
}

void SceneList::launchScene (int index)
{
    if (index < 0 || index >= getNumScenes())
        return;
    // Slots without a clip have no handle and are passed over. A track with nothing in this scene
    // still has its playing or queued clips in other scenes stopped.
    for (auto* t : edit.getTracks())
        for (auto* slot : t->getClipSlotList().getClipSlots())
            if (auto* h = slot->getLaunchHandle())
            {
                if (slot->getIndex() == index)
                    h->play();
                else if (h->getPlayingStatus() == LaunchHandle::PlayState::playing
                         || h->getQueuedStatus() == LaunchHandle::QueueState::playQueued)
                    h->stop();
            }
}

//==============================================================================
void ClipSlot::setClip (Clip::Ptr c)
{
    // A clip belonging to another track is ignored and the slot keeps its content. Null is
    // accepted and empties the slot.
    if (c != nullptr && &c->getTrack() != &track)
        return;
    // An existing handle is kept, so requests and status already tied to the clip carry over.
    if (c != nullptr && c->launchHandle == nullptr)
        c->launchHandle = std::make_shared<LaunchHandle> (&track.edit.engine.getDeviceManager());
    clip = std::move (c);
    track.changed();
}

MidiClip* ClipSlot::insertMIDIClip (const juce::String& name, TimeRange t)
{
    // The slot's own reference keeps the clip alive once c goes out of scope, so the returned
    // pointer is valid only while the clip is still held.
    auto c = juce::ReferenceCountedObjectPtr<MidiClip> (new MidiClip (track, name, { t, 0.0 }));
    setClip (c.get());
    return c.get();
}

WaveClip* ClipSlot::insertWaveClip (const juce::String& name, const juce::File& file, ClipPosition pos)
{
    auto c = juce::ReferenceCountedObjectPtr<WaveClip> (new WaveClip (track, name, file, pos));
    setClip (c.get());
    return c.get();
}

LaunchHandle* ClipSlot::getLaunchHandle() const noexcept
{
    return clip != nullptr ? clip->getLaunchHandle() : nullptr;
}

std::vector<ClipSlot*> ClipSlotList::getClipSlots()
{
    // Tracks catch up with the scene count whenever their slots are read, so a track added after
    // the scenes were made still gets its full set.
    ensureNumberOfSlots (track.edit.getSceneList().getNumScenes());
    std::vector<ClipSlot*> r;
    for (auto& s : slots)
        r.push_back (s.get());
    return r;
}

ClipSlot* ClipSlotList::getSlot (int i)
{
    ensureNumberOfSlots (track.edit.getSceneList().getNumScenes());
    return i >= 0 && i < (int) slots.size() ? slots[(size_t) i].get() : nullptr;
}

int ClipSlotList::size()
{
    ensureNumberOfSlots (track.edit.getSceneList().getNumScenes());
    return (int) slots.size();
}

void ClipSlotList::ensureNumberOfSlots (int n)
{
    // The size before the push becomes the new slot's index, so index and list position agree;
    // launchScene compares that index with the scene number.
    while ((int) slots.size() < n)
        slots.push_back (std::make_unique<ClipSlot> (track, (int) slots.size()));
}

//==============================================================================
struct LauncherPlayer::Compiled
{
    struct Event
    {
        juce::int64 sample;
        juce::uint8 bytes[3];
        int order;   // note-offs (0) before note-ons (1) at the same sample
    };

    struct Slot
    {
        std::shared_ptr<LaunchHandle> handle;     // null: empty slot
        juce::int64 loopLength = 1;               // samples of one pass
        std::vector<Event> midi;                  // clip-relative samples in [0, loopLength]
        std::shared_ptr<ClipPlayback> audio;      // wave clips
        std::vector<FollowActions::Action> actions;
        float totalWeight = 0.0f;
        FollowActionDurationType durationType = FollowActionDurationType::loops;
        int durationLoops = 1;
        juce::int64 durationSamples = 0;
        bool isPresent() const noexcept { return handle != nullptr; }
    };

    std::vector<Slot> slots;
    std::shared_ptr<const TempoSequence> tempo;
    double sampleRate = 44100.0;
    ClipLauncher* launcher = nullptr;
    // Mixed into the random seed, so tracks sharing one launcher seed draw different follow
    // actions.
    juce::uint64 trackSalt = 0;
    juce::uint64 serial = 0;   // tells compiled forms apart even when one reuses a freed one's address
};

struct LauncherPlayer::AudioState
{
    // A start or stop waiting for its moment. A negative beat means the launch quantisation
    // decides, and target means something only while resolved is true.
    struct Pending
    {
        bool active = false;
        int slot = -1;
        double beat = -1.0;
        bool resolved = false;
        juce::int64 target = 0;
    };

    juce::uint64 lastSerial = 0;
    int playing = -1;
    juce::int64 local = 0;      // position in the pass
    juce::int64 elapsed = 0;    // since the clip last started
    int passes = 0;
    double startBeat = 0.0;
    // Tells clip playback whether the next piece follows on from the last. A start, a new pass or
    // a new snapshot clears it.
    bool audioContiguous = false;
    Pending start, stop;
    // One bit per channel and note that has been switched on and not yet off. It lives outside the
    // snapshot, so notes can be released even after the events that began them are gone.
    std::array<std::bitset<128>, 16> sounding;
    juce::uint64 rng = 1;
    juce::uint32 seedGeneration = 0;
    bool wasPlaying = false;

    double nextRandom() noexcept   // [0, 1), splitmix64 over a Weyl sequence
    {
        rng += 0x9E3779B97F4A7C15ULL;
        auto z = rng;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // Keeps the top 53 bits and scales them by 2^-53, so the result is exact in a double and
        // stays below 1.
        return (double) (z >> 11) * (1.0 / 9007199254740992.0);
    }
};

LauncherPlayer::LauncherPlayer() : state (std::make_unique<AudioState>()) {}

LauncherPlayer::~LauncherPlayer() = default;

void LauncherPlayer::compile (AudioTrack& track, double sampleRate, int maxBlock)
{
    auto c = std::make_unique<Compiled>();
    c->serial = nextSerial++;
    // The snapshot gets its own copy of the tempo map, so later edits do not alter what the audio
    // thread reads. The callback is cleared because it belongs to the edit's sequence.
    auto tempo = std::make_shared<TempoSequence> (track.edit.tempoSequence);
    tempo->onChange = nullptr;
    c->tempo = tempo;
    c->sampleRate = sampleRate;
    c->launcher = &track.edit.getClipLauncher();
    c->trackSalt = splitMix ((juce::uint64) track.itemID);

    ClipCompileContext ctx { *tempo, sampleRate, maxBlock };
    for (auto* slot : track.getClipSlotList().getClipSlots())
    {
        Compiled::Slot s;
        auto* clip = slot->getClip();
        if (clip != nullptr && clip->launchHandle != nullptr)
        {
            // Shared ownership keeps the handle alive for the audio thread even if the clip is
            // deleted while this snapshot is in use.
            s.handle = clip->launchHandle;
            const auto pos = clip->getPosition();
            // At least one sample, because process moves forward by what is left of the pass and a
            // zero length would never advance.
            s.loopLength = juce::jmax ((juce::int64) 1, timeToSample (pos.getLength(), sampleRate));
            if (auto* mc = dynamic_cast<MidiClip*> (clip))
            {
                // notes from the clip's start; the pass ends at the clip's length,
                // or plays the clip's loop range when it has one
                double originBeat = tempo->toBeats (-pos.offset);
                if (mc->isLooping())
                {
                    // Shifts the content so that the loop start falls on the start of the pass.
                    // With no offset, a loop over beats 4 to 8 at 120 bpm puts the origin at -4; a
                    // note at beat 5 then plays 0.5 s in, and the pass lasts 2 s.
                    originBeat = tempo->toBeats (-pos.offset) - mc->getLoopStartBeat();
                    const auto from = tempo->toTime (originBeat + mc->getLoopStartBeat());
                    s.loopLength = juce::jmax ((juce::int64) 1,
                                              timeToSample (tempo->toTime (originBeat + mc->getLoopEndBeat()) - from, sampleRate));
                }
                const auto ch = juce::jlimit (1, 16, mc->getSequence().midiChannel);
                for (auto& n : mc->getSequence().getNotes())
                {
                    const auto on = timeToSample (tempo->toTime (originBeat + n.startBeat) + pos.offset, sampleRate);
                    auto off = timeToSample (tempo->toTime (originBeat + n.getEndBeat()) + pos.offset, sampleRate);
                    // Notes starting outside the pass are dropped whole; a note already sounding
                    // at the start of the pass is not cut in halfway.
                    if (on < 0 || on >= s.loopLength)
                        continue;
                    // Each note lasts at least one sample and ends no later than the pass. A
                    // note-off may therefore sit exactly at loopLength, which process handles when
                    // the pass wraps.
                    off = juce::jmin (juce::jmax (off, on + 1), s.loopLength);
                    s.midi.push_back ({ on, { (juce::uint8) (0x90 | (ch - 1)), (juce::uint8) n.noteNumber, (juce::uint8) n.velocity }, 1 });
                    s.midi.push_back ({ off, { (juce::uint8) (0x80 | (ch - 1)), (juce::uint8) n.noteNumber, 0 }, 0 });
                }
                // With note-offs first, a repeated note ends before it starts again; the other way
                // round, the off would silence the new note.
                std::stable_sort (s.midi.begin(), s.midi.end(), [] (const auto& x, const auto& y)
                {
                    return x.sample != y.sample ? x.sample < y.sample : x.order < y.order;
                });
            }
            else
            {
                // other clips play through their own playback (slot clips sit at time 0)
                s.audio = clip->createPlayback (ctx);
            }
            const auto& fa = clip->getFollowActions();
            for (auto& a : fa.actions)
                if (a.type != FollowAction::none && a.weight > 0.0f)
                    s.actions.push_back (a);
            s.totalWeight = fa.totalWeight();
            s.durationType = fa.durationType;
            // The same duration is read in two ways: as loops, 2.6 rounds to 3 passes; as beats, 4
            // at 120 bpm and 48 kHz is 96000 samples.
            s.durationLoops = juce::jmax (1, (int) std::lround (fa.duration));
            s.durationSamples = juce::jmax ((juce::int64) 1, timeToSample (tempo->toTime (juce::jmax (0.0, fa.duration)), sampleRate));
        }
        // Empty slots are added as well, so positions here match the track's slot indices, which
        // AudioState keeps across snapshots.
        c->slots.push_back (std::move (s));
    }

    compiled.publish (std::move (c));
}

void LauncherPlayer::collectGarbage()
{
    compiled.collect();
}

bool LauncherPlayer::isAtRest() noexcept
{
    auto& st = *state;
    if (st.playing >= 0)
        return false;
    for (auto& ch : st.sounding)
        if (ch.any())
            return false;
    bool waiting = false;
    if (auto* cp = compiled.acquire())
        for (auto& s : cp->slots)
            if (s.isPresent())
            {
                // This is the same test process uses to find new requests, so a freshly posted
                // launch counts as work to do. The stamp is only compared here, not consumed.
                const auto r = s.handle->readRequest();
                waiting = waiting || (r.stamp != 0 && r.stamp > s.handle->consumedStamp);
            }
    compiled.release();
    return ! waiting;
}

void LauncherPlayer::process (const TrackInputBlock& ib) noexcept
{
    // Each return path below pairs this acquire with a release, including the one where nothing
    // has been published.
    auto* cp = compiled.acquire();
    if (cp == nullptr)
    {
        compiled.release();
        return;
    }

    auto& c = *cp;
    auto& st = *state;
    const auto& b = ib.block;
    if (b.isRendering)
    {
        // launched clips belong to live playback, not to offline renders
        compiled.release();
        return;
    }
    const double sr = c.sampleRate;
    const int n = b.numSamples;
    const juce::int64 s0 = b.startSample;
    const int numSlots = (int) c.slots.size();
    auto& tempo = *c.tempo;

    // A new snapshot does not restart the clip: slot index and position carry over if the slot is
    // still filled. Audio is marked as not contiguous because the new snapshot has its own
    // playback objects.
    if (st.lastSerial != c.serial)
    {
        st.lastSerial = c.serial;
        if (st.playing >= numSlots || (st.playing >= 0 && ! c.slots[(size_t) st.playing].isPresent()))
            st.playing = -1;
        st.audioContiguous = false;
    }

    if (c.launcher != nullptr)
    {
        const auto gen = c.launcher->seedGeneration.load (std::memory_order_relaxed);
        // A changed generation restarts the random sequence from the launcher's seed, so setting
        // the same seed again repeats the same draws on this track.
        if (gen != st.seedGeneration)
        {
            st.seedGeneration = gen;
            st.rng = splitMix (c.launcher->seedValue.load() ^ c.trackSalt);
        }
    }

    // Notes are tracked even when there is no MIDI buffer to receive them. A note-on with velocity
    // 0 counts as a note-off, as MIDI defines it.
    auto emit = [&] (juce::uint8 s, juce::uint8 d1, juce::uint8 d2, int offset) noexcept
    {
        if (ib.midi != nullptr)
            ib.midi->add (juce::MidiMessage (s, d1, d2), offset);
        const int ch = s & 0x0f;
        if ((s & 0xf0) == 0x90 && d2 > 0)
            st.sounding[(size_t) ch].set (d1);
        else if ((s & 0xf0) == 0x80 || (s & 0xf0) == 0x90)
            st.sounding[(size_t) ch].reset (d1);
    };

    auto releaseSounding = [&] (int offset) noexcept
    {
        for (int ch = 0; ch < 16; ++ch)
            if (st.sounding[(size_t) ch].any())
                for (int note = 0; note < 128; ++note)
                    if (st.sounding[(size_t) ch].test ((size_t) note))
                        emit ((juce::uint8) (0x80 | ch), (juce::uint8) note, 0, offset);
    };

    auto beatAtSample = [&] (juce::int64 s) noexcept { return tempo.toBeats ((double) s / sr); };

    // Also used to relaunch the slot already playing: held notes are released first, then
    // position, elapsed time and pass count begin again at zero.
    auto startSlot = [&] (int slot, int offset) noexcept
    {
        releaseSounding (offset);
        st.playing = slot;
        st.local = 0;
        st.elapsed = 0;
        st.passes = 0;
        st.startBeat = beatAtSample (s0 + offset);
        st.audioContiguous = false;
    };

    auto stopPlaying = [&] (int offset) noexcept
    {
        releaseSounding (offset);
        st.playing = -1;
    };

    // transport stopped: launched clips stop, requests wait for the next start
    const bool rolling = b.isPlaying;

    // new requests, in the order they were made
    {
        // A fixed array avoids allocating on the audio thread. Requests beyond 64 are not marked
        // as consumed, so a later block picks them up.
        struct Req { juce::uint64 stamp; int slot; int kind; double beat; };
        std::array<Req, 64> reqs;
        int numReqs = 0;
        for (int i = 0; i < numSlots; ++i)
        {
            auto& s = c.slots[(size_t) i];
            if (! s.isPresent())
                continue;
            auto r = s.handle->readRequest();
            if (r.stamp != 0 && r.stamp > s.handle->consumedStamp && numReqs < (int) reqs.size())
            {
                s.handle->consumedStamp = r.stamp;
                reqs[(size_t) numReqs++] = { r.stamp, i, r.kind, r.beat };
            }
        }
        std::sort (reqs.begin(), reqs.begin() + numReqs, [] (const Req& x, const Req& y) { return x.stamp < y.stamp; });
        for (int k = 0; k < numReqs; ++k)
        {
            auto& r = reqs[(size_t) k];
            if (r.kind == LaunchHandle::playRequest)
            {
                // The newest play request wins: it replaces any waiting start and cancels a
                // waiting stop, since the start itself ends the current clip.
                st.start = { true, r.slot, r.beat, false, 0 };
                st.stop.active = false;
            }
            else if (r.kind == LaunchHandle::stopRequest)
            {
                // A stop withdraws a waiting start of the same slot, and is queued only if that
                // slot is the one playing.
                if (st.start.active && st.start.slot == r.slot)
                    st.start.active = false;
                if (st.playing == r.slot)
                    st.stop = { true, r.slot, r.beat, false, 0 };
            }
        }
    }

    if (! rolling)
    {
        if (st.playing >= 0)
            stopPlaying (0);
        // Waiting requests survive a stopped transport, but their sample targets belong to the old
        // position and must be worked out again once it rolls.
        st.start.resolved = st.stop.resolved = false;
        st.wasPlaying = false;
    }
    else
    {
        // After a jump or a fresh start the old targets no longer match the timeline, so both
        // requests are resolved again from this block.
        if (! b.isContiguousWithPreviousBlock || ! st.wasPlaying)
            st.start.resolved = st.stop.resolved = false;
        st.wasPlaying = true;

        const double fraction = c.launcher != nullptr ? c.launcher->quantisation.getBarFraction() : 1.0;
        auto resolve = [&] (AudioState::Pending& p) noexcept
        {
            if (! p.active || p.resolved)
                return;
            // A request without a beat, or whose beat has already passed, falls through to the
            // next quantisation line.
            juce::int64 target = -1;
            if (p.beat >= 0.0)
                target = timeToSample (tempo.toTime (p.beat), sr);
            if (target < s0)
                target = timeToSample (LaunchQuantisation::nextLaunchTime (tempo, (double) s0 / sr, fraction), sr);
            p.target = juce::jmax (target, s0);
            p.resolved = true;
        };
        resolve (st.start);
        resolve (st.stop);

        auto takeFollowAction = [&] (int offset) noexcept
        {
            auto& s = c.slots[(size_t) st.playing];
            // Picks an action in proportion to its weight. With weights 1 and 3, a draw of 0.5
            // gives r = 2: the first is skipped, r drops to 1, and the second is taken. If
            // rounding leaves no match, the last action stands; an empty list plays the clip
            // again.
            double r = st.nextRandom() * s.totalWeight;
            FollowAction chosen = s.actions.empty() ? FollowAction::globalPlayAgain : s.actions.back().type;
            for (auto& a : s.actions)
            {
                if (r < a.weight)
                {
                    chosen = a.type;
                    break;
                }
                r -= a.weight;
            }
            const int cur = st.playing;
            int target = cur;
            if (chosen == FollowAction::trackNext)
            {
                // Searches forward with wrap-around: from slot 3 of 4, slot 0 is tried first. If
                // no other slot is filled, target stays at the current one and the clip restarts.
                for (int k = 1; k < numSlots; ++k)
                    if (c.slots[(size_t) ((cur + k) % numSlots)].isPresent())
                    {
                        target = (cur + k) % numSlots;
                        break;
                    }
            }
            else if (chosen == FollowAction::trackAny)
            {
                int others = 0;
                for (int k = 0; k < numSlots; ++k)
                    others += (k != cur && c.slots[(size_t) k].isPresent()) ? 1 : 0;
                if (others > 0)
                {
                    // Chooses among the other filled slots: with three of them, a draw of 0.7
                    // gives pick 2, the third. The counter drops only on filled slots, because the
                    // earlier conditions short-circuit.
                    int pick = juce::jmin (others - 1, (int) (st.nextRandom() * others));
                    for (int k = 0; k < numSlots; ++k)
                        if (k != cur && c.slots[(size_t) k].isPresent() && pick-- == 0)
                        {
                            target = k;
                            break;
                        }
                }
            }
            if (chosen == FollowAction::globalStop)
                stopPlaying (offset);
            else
                startSlot (target, offset);
        };

        int pos = 0;
        // Each turn handles the events due at pos, then renders up to the nearest coming event.
        // The end is always at least one sample further on, so the loop finishes.
        for (;;)
        {
            if (pos >= n)
                break;
            const juce::int64 now = s0 + pos;

            // events at this sample: end of a pass, the follow-action duration,
            // a queued stop, a queued start
            if (st.playing >= 0)
            {
                auto& s = c.slots[(size_t) st.playing];
                bool actionDue = false;
                // Uses >= because a recompile can shorten the pass to below the current position.
                // Note-offs at loopLength are sent here, since rendering covers only samples
                // before the end of the pass.
                if (st.local >= s.loopLength)
                {
                    for (auto& e : s.midi)
                        if (e.sample >= s.loopLength)
                            emit (e.bytes[0], e.bytes[1], e.bytes[2], pos);
                    st.local = 0;
                    ++st.passes;
                    st.audioContiguous = false;
                    actionDue = s.totalWeight > 0.0f && s.durationType == FollowActionDurationType::loops
                                && st.passes >= s.durationLoops;
                }
                if (s.totalWeight > 0.0f && s.durationType == FollowActionDurationType::beats
                    && st.elapsed >= s.durationSamples)
                    actionDue = true;
                if (actionDue)
                    takeFollowAction (pos);
            }
            // The stop goes before the start. Launching a scene can queue a play for slot 0 and
            // then a stop for slot 1, both due at the same sample; in the other order the stop
            // would end the new clip.
            if (st.stop.active && st.stop.target <= now)
            {
                st.stop.active = false;
                if (st.playing >= 0)
                    stopPlaying (pos);
            }
            if (st.start.active && st.start.target <= now)
            {
                st.start.active = false;
                // The slot may have been emptied by a recompile since the request was made; the
                // start is then dropped.
                if (st.start.slot < numSlots && c.slots[(size_t) st.start.slot].isPresent())
                    startSlot (st.start.slot, pos);
            }

            // render up to the next event
            int end = n;
            // Splits the block at a waiting event. With a block starting at sample 1000 and a
            // start due at 1200, the first piece covers offsets 0 to 200, and the clip begins
            // exactly at offset 200.
            if (st.stop.active)
                end = (int) juce::jmin ((juce::int64) end, juce::jmax ((juce::int64) pos + 1, st.stop.target - s0));
            if (st.start.active)
                end = (int) juce::jmin ((juce::int64) end, juce::jmax ((juce::int64) pos + 1, st.start.target - s0));
            if (st.playing >= 0)
            {
                auto& s = c.slots[(size_t) st.playing];
                end = (int) juce::jmin ((juce::int64) end, pos + (s.loopLength - st.local));
                if (s.totalWeight > 0.0f && s.durationType == FollowActionDurationType::beats)
                    end = (int) juce::jmin ((juce::int64) end, pos + juce::jmax ((juce::int64) 1, s.durationSamples - st.elapsed));

                const int len = end - pos;
                const juce::int64 from = st.local, to = st.local + len;
                // Pieces cover from up to but not including to, so an event on the border of two
                // pieces is sent once, by the later one.
                auto it = std::lower_bound (s.midi.begin(), s.midi.end(), from,
                                            [] (const Compiled::Event& e, juce::int64 x) { return e.sample < x; });
                for (; it != s.midi.end() && it->sample < to; ++it)
                    emit (it->bytes[0], it->bytes[1], it->bytes[2], pos + (int) (it->sample - from));
                if (s.audio != nullptr && ib.audio != nullptr)
                {
                    // The position passed is the place within the pass, not on the timeline, so
                    // every pass reads the clip from its start again.
                    ClipBlock cb { from, len, sr, true, false, st.audioContiguous };
                    s.audio->addAudio (cb, *ib.audio, ib.startInBuffer + pos);
                    st.audioContiguous = true;
                }
                st.local += len;
                st.elapsed += len;
            }
            pos = end;
        }
    }

    // publish the status of every slot
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = c.slots[(size_t) i];
        if (! s.isPresent())
            continue;
        const bool isPlaying = st.playing == i;
        // The codes match getQueuedStatus: 1 for a queued play, 2 for a queued stop. A slot
        // waiting to be relaunched reports the play.
        int queued = 0;
        if (st.start.active && st.start.slot == i)
            queued = 1;
        else if (isPlaying && st.stop.active)
            queued = 2;
        double startBeat = 0.0, endBeat = 0.0;
        if (isPlaying)
        {
            startBeat = st.startBeat;
            // Elapsed time is not reset when a pass wraps, so the played range keeps growing over
            // repeats until the next launch.
            endBeat = st.startBeat + tempo.toBeats ((double) st.elapsed / sr);
        }
        s.handle->setStatusFromAudioThread (isPlaying, queued, startBeat, endBeat, isPlaying ? st.passes : 0);
    }

    compiled.release();
}

} // namespace engine
