/*
 * Turns a song track's notes, audio clips and launcher slots into clips on an engine track. Notes
 * pass through the chance dice, the swing and the meter map, and timeline notes through the kit
 * layers too, before they replace a clip's sequence in start order. Audio files must get past
 * audioFileProblem before a clip is made from them; those that fail are reported and passed over
 * while the rest go on. Song positions are quarter beats, so each is turned into engine beats or
 * seconds on the way, which needs the Edit's tempo and meter to be set beforehand.
 */
#include "Clips.h"
#include <song/RunSettings.h>

#include "SongTime.h"
#include <engine/hosting/PayloadPaths.h>

#include <engine/model/AudioFileCache.h>
#include <engine/live/Launcher.h>
#include <engine/model/WaveClip.h>

#include <cmath>

namespace veskdaw
{

// Hashes pitch, list index and start into a fixed 24-bit roll, so the same song gives the same
// notes on each build. A chance of 0.5 keeps the note when the roll r is below 8388608, half of
// 16777216. The index gives two otherwise equal notes separate rolls, so reordering a list can
// change which notes sound.
bool chanceKeepsNote (const SongNote& note, int index)
{
    if (note.chance >= 0.999)
        return true;
    if (note.chance <= 0.001)
        return false;
    // The start becomes ticks of 1/480 quarter, so 1.5 gives 720. Going through a signed 64-bit
    // value lets a negative start wrap instead of being an undefined conversion.
    const auto t = (juce::uint32) (juce::int64) (note.start * 480.0);
    juce::uint32 h = ((juce::uint32) note.pitch * 0x9E3779B1u) ^ ((juce::uint32) index * 0x85EBCA77u) ^ (t * 0x9E37u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    const juce::uint32 r = (h ^ (h >> 15)) & 0xFFFFFFu;
    // r is at most 16777215, so the quotient stays below 1.
    return note.chance > (double) r / 16777216.0;
}

// Finds the nearest grid step and delays it if it is odd. With amount 0.6 on the 0.25 grid, a
// start of 0.25 is step 1 and moves by 0.1 * 2 * 0.25 = 0.05 to 0.30, while 0.5 is step 2 and
// stays.
double swungStart (const Song& song, double s)
{
    // Written as a negation so that a NaN amount also leaves the start alone.
    if (! (song.swing.amount > 0.5))
        return s;
    const double g = song.swing.grid == "8th" ? 0.5 : 0.25;
    const double k = std::round (s / g);
    // Starts further than 1e-6 from a grid step count as off the grid and are not swung. The
    // absolute value makes step -1 odd as well, since fmod would return -1 for it.
    if (std::abs (s - k * g) <= 1e-6 && std::fmod (std::abs (k), 2.0) == 1.0)
        return s + (song.swing.amount - 0.5) * 2.0 * g;
    return s;
}

int noteVelocity (double vel)
{
    // The floor of 1 matters because MIDI reads a note-on with velocity 0 as a note-off. A vel of
    // 0.5 gives 63.5, which rounds to 64.
    return juce::jlimit (1, 127, (int) std::round (vel * 127.0));
}

// Picks the first layer whose velHi reaches vel, so a pitch's layers must be stored with rising
// velHi. A pitch without layers is returned unchanged and leaves the counters alone.
int kitNoteFor (const KitLayerMap& layers, std::map<int, int>& roundRobin, int pitch, double vel)
{
    auto it = layers.find (pitch);
    if (it == layers.end() || it->second.empty())
        return pitch;
    // Starts from the last layer, so a vel above all the velHi values still gets a note.
    const KitLayer* layer = &it->second.back();
    for (auto& l : it->second)
        if (l.velHi >= vel)
        {
            layer = &l;
            break;
        }
    // The counter belongs to the pitch, not to the layer, so a change of layer carries the count
    // on. With three notes in the layer, count 4 picks index 1. A layer needs at least one note,
    // since its size is the divisor.
    const int c = roundRobin[pitch]++;
    return layer->notes[(size_t) (c % (int) layer->notes.size())];
}

void writeNotesToClip (engine::MidiClip& clip, const Song& song, const std::vector<SongNote>& notes,
                       const KitLayerMap* kitLayers)
{
    std::vector<engine::MidiList::Note> out;
    out.reserve (notes.size());
    std::map<int, int> roundRobin;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        // The index is the note's place in the song's list, counting dropped notes, so one note's
        // fate does not alter the roll of the next.
        if (! chanceKeepsNote (n, (int) i))
            continue;
        int p = n.pitch;
        // Runs after the dice and before the sort, so round robin advances for sounding notes
        // alone and in list order, not in time order.
        if (kitLayers != nullptr)
            p = kitNoteFor (*kitLayers, roundRobin, p, n.vel);
        const double s = swungStart (song, n.start);
        const double pos = engineBeatOf (song, s);
        engine::MidiList::Note note;
        note.noteNumber = juce::jlimit (0, 127, p);
        note.startBeat = pos;
        // The length is the distance between two mapped positions, so a note that crosses a meter
        // change keeps its right end. The end moves along with the swung start.
        note.lengthInBeats = engineBeatOf (song, s + n.len) - pos;
        note.velocity = noteVelocity (n.vel);
        note.colour = 0;
        out.push_back (note);
    }
    // Swing and free list order can leave starts out of sequence. The stable sort keeps notes with
    // equal starts in their list order.
    std::stable_sort (out.begin(), out.end(), [] (auto& a, auto& b) { return a.startBeat < b.startBeat; });
    clip.getSequence().setNotes (std::move (out));
}

engine::MidiClip* addTrackMidiClip (engine::AudioTrack& track, const Song& song, const SongTrack& st,
                                    const KitLayerMap* kitLayers, double endTime)
{
    if (st.notes.empty())
        return nullptr;
    // The clip starts at time 0, so beats inside it equal engine beats of the Edit and
    // writeNotesToClip needs no offset.
    auto* clip = track.insertMIDIClip ({ 0.0, endTime });
    if (clip == nullptr)
        return nullptr;
    writeNotesToClip (*clip, song, st.notes, kitLayers);
    return clip;
}

namespace
{
bool envSet (const char* name) { return veskdaw::runSettings().has (name); }

// An empty or unknown name gives a linear fade.
engine::AudioFadeCurve::Type fadeShape (const juce::String& curve)
{
    if (curve == "convex") return engine::AudioFadeCurve::convex;
    if (curve == "concave") return engine::AudioFadeCurve::concave;
    if (curve == "s") return engine::AudioFadeCurve::sCurve;
    return engine::AudioFadeCurve::linear;
}

// Follows the Edit's tempo from a source tempo: mode 4 for "fast", else 15.
void applyStretch (engine::WaveClip& clip, const juce::String& stretch, double sourceBpm)
{
    const double d = clip.getSourceLength();
    clip.setTimeStretchMode (stretch == "fast" ? 4 : 15);
    // Tells the engine how many beats the source holds: 4 seconds at 120 bpm are 8 beats. Auto
    // tempo is turned on after this count and the mode are in place.
    clip.getLoopInfo().setNumBeats (d * sourceBpm / 60.0);
    clip.setAutoTempo (true);
}

void applyFollow (engine::Clip& clip, const SongSlot& slot)
{
    engine::FollowAction action;
    if (slot.follow == "next") action = engine::FollowAction::trackNext;
    else if (slot.follow == "any") action = engine::FollowAction::trackAny;
    else if (slot.follow == "stop") action = engine::FollowAction::globalStop;
    else return; // the clip simply loops
    // The action comes after one pass of the loop. A followChance of 0.7 gives the action weight
    // 0.7 and playing the same clip again 0.3; at 1 or above the second action is not added.
    auto& fa = clip.getFollowActions();
    fa.durationType = engine::FollowActionDurationType::loops;
    fa.duration = 1.0;
    fa.clear();
    const float chance = (float) juce::jlimit (0.0, 1.0, slot.followChance);
    fa.addAction (action, chance);
    if (slot.followChance < 1.0)
        fa.addAction (engine::FollowAction::globalPlayAgain, 1.0f - chance);
}
} // namespace

// Checks in order of rising contact with the file: the path rules, existence, file kind, then the
// audio header, so that a FIFO or device is turned away before anything opens it. `file` is
// written even on failure, and `reason` means something only when the returned text is not empty.
juce::String audioFileProblem (const juce::String& text, juce::File& file, LeftOut::Reason& reason)
{
    const auto check = checkSongPath (text);
    file = check.file;
    if (check.status == SongPathCheck::refused)
    {
        reason = LeftOut::Reason::refused;
        return "refused: outside the payload and media folders";
    }
    if (check.status == SongPathCheck::empty || ! check.file.exists())
    {
        reason = LeftOut::Reason::missing;
        return "not found";
    }
    // Set once for both checks below; it also stays set on success.
    reason = LeftOut::Reason::unreadable;
    if (auto why = mediaFileProblem (check.file); why.isNotEmpty())
        return why;
    if (! engine::AudioFile (check.file).isValid())
        return "not an audio file this program reads";
    return {};
}

void addTrackAudioClips (engine::Edit& edit, engine::AudioTrack& track, const Song& song, const SongTrack& st,
                         engine::Edit::EditRole role, juce::String& errors, LeftOutList* leftOut)
{
    // Each clip left out goes both to the error text and, when a list is given, to the records.
    auto leave = [&] (LeftOut::Reason reason, const juce::String& text)
    {
        errors << st.name << ": " << text << "\n";
        if (leftOut != nullptr)
            leftOut->push_back ({ LeftOut::Kind::clip, reason, st.name, text });
    };
    const auto& clips = st.audioClips;
    const auto& tempo = edit.getTempoSequence();

    // crossfade extensions between overlapping neighbours (in start order)
    std::vector<double> extIn (clips.size(), 0.0), extOut (clips.size(), 0.0);
    // Neighbours are found through sorted indexes, so the clips keep the song's order and extIn
    // and extOut stay indexed by that order.
    std::vector<size_t> order (clips.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(), [&clips] (size_t a, size_t b) { return clips[a].startBeat < clips[b].startBeat; });
    for (size_t k = 1; k < order.size(); ++k)
    {
        const auto& P = clips[order[k - 1]];
        const auto& C = clips[order[k]];
        const double overlap = P.startBeat + P.lengthBeats - C.startBeat;
        // A clip from 0 to 5 followed by one from 4 to 8 overlaps by 1 beat, which becomes the
        // first one's fade-out and the second one's fade-in. Both must ask for a crossfade, and a
        // later clip no longer than the overlap, such as one lying wholly inside the earlier, gets
        // none.
        if (overlap > 0.01 && P.crossfade && C.crossfade && C.lengthBeats > overlap)
        {
            extOut[order[k - 1]] = juce::jmax (extOut[order[k - 1]], overlap);
            extIn[order[k]] = juce::jmax (extIn[order[k]], overlap);
        }
    }

    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        juce::File file;
        auto reason = LeftOut::Reason::missing;
        if (auto why = audioFileProblem (c.file, file, reason); why.isNotEmpty())
        {
            leave (reason, reason == LeftOut::Reason::missing ? "missing audio file " + c.file
                                                              : "audio clip " + c.file + " " + why);
            continue;
        }
        const double start = timeOfQuarter (song, tempo, c.startBeat);
        engine::WaveClip::Ptr probe;
        double length = 0.0;
        if (c.lengthBeats > 0.0)
            length = timeOfQuarter (song, tempo, c.startBeat + c.lengthBeats) - start;
        else
        {
            // Without a length in beats the clip runs to the end of its file. This temporary clip,
            // with a provisional length of 1 second, is made just to read the source length and is
            // not added to the track. A 4 second file with offset 0.5 gives 3.5.
            probe = new engine::WaveClip (track, file.getFileNameWithoutExtension(), file, { { start, start + 1.0 }, c.offsetSec });
            length = probe->getSourceLength() - c.offsetSec;
        }
        // At least 0.1 s long, even when the offset lies past the end of the source.
        const double end = start + juce::jmax (length, 0.1);
        const engine::ClipPosition pos { { start, end }, c.offsetSec };

        engine::WaveClip::Ptr clip = new engine::WaveClip (track, file.getFileNameWithoutExtension(), file, pos);
        if (! track.addClip (clip.get()))
        {
            leave (LeftOut::Reason::limit, "audio clip " + c.file + " left out: the engine holds at most "
                                               + juce::String (edit.engine.getEngineBehaviour().getEditLimits().maxClipsInTrack)
                                               + " clips a track");
            continue;
        }
        // Auto tempo starts off, so the clip plays at its own speed unless applyStretch turns it
        // on further down for a known source tempo.
        clip->setAutoTempo (false);
        clip->setAutoPitch (false);
        clip->setAutoCrossfade (false); // the crossfades are the fades worked out above
        clip->setPosition (pos);
        clip->setGainDB ((float) c.gainDb);

        // The longer of crossfade and written fade wins. On a tie the clip's own curve is used,
        // not the convex crossfade curve.
        const double fin = juce::jmax (extIn[i], c.fadeInBeats);
        const double fout = juce::jmax (extOut[i], c.fadeOutBeats);
        const auto shape = fadeShape (c.fadeCurve);
        if (fin > 0.0)
        {
            // Fades are set in seconds but written in quarter beats, so the span is added in
            // engine beats and turned back into time. That keeps it right across a tempo change;
            // in 4/4 at a steady 120 bpm, 2 beats give 1 second.
            clip->setFadeIn (tempo.toTime (tempo.toBeats (start) + engineBeatSpan (song, c.startBeat, fin)) - start);
            clip->setFadeInType (extIn[i] > c.fadeInBeats ? engine::AudioFadeCurve::convex : shape);
        }
        if (fout > 0.0)
        {
            // q is where the fade-out begins, since the meter there decides how many engine beats
            // it spans. A clip without a length in beats has no known end in quarters, so its
            // start is used.
            const double q = c.lengthBeats > 0.0 ? c.startBeat + c.lengthBeats - fout : c.startBeat;
            const double L = engineBeatSpan (song, q, fout);
            // Measured backwards from the clip's end, so a tempo change inside the fade is
            // counted.
            clip->setFadeOut (end - tempo.toTime (tempo.toBeats (end) - L));
            clip->setFadeOutType (extOut[i] > c.fadeOutBeats ? engine::AudioFadeCurve::convex : shape);
        }
        if (c.sourceBpm > 0.0)
            applyStretch (*clip, c.stretch, c.sourceBpm);
        if (envSet ("VESKDAW_CLIP_DEBUG"))
            std::fprintf (stderr, "[clipdbg] %s file=%s pos=[%.3f,%.3f] fadeIn=%.3fs fadeOut=%.3fs\n",
                          st.name.toRawUTF8(), c.file.toRawUTF8(), clip->getPosition().getStart(),
                          clip->getPosition().getEnd(), clip->getFadeIn(), clip->getFadeOut());
        if (role == engine::Edit::forRendering)
            clip->setUsesProxy (false);
    }
}

void addTrackSlots (engine::Edit& edit, engine::AudioTrack& track, const Song& song, const SongTrack& st,
                    juce::String* errors, LeftOutList* leftOut)
{
    auto leave = [&] (LeftOut::Reason reason, const juce::String& text, bool line)
    {
        if (line && errors != nullptr)
            *errors << st.name << ": " << text << "\n";
        if (leftOut != nullptr)
            leftOut->push_back ({ LeftOut::Kind::clip, reason, st.name, text });
    };
    auto& slots = track.getClipSlotList();
    const auto& tempo = edit.getTempoSequence();
    // Song slots beyond those the engine track has are not filled.
    const int count = juce::jmin ((int) st.slots.size(), slots.size());
    for (int k = 0; k < count; ++k)
    {
        const auto& slot = st.slots[(size_t) k];
        auto* cs = slots.getSlot (k);
        if (! slot.present || cs == nullptr)
            continue;
        // The song stores slot times in quarter beats; the clip, its notes and
        // its loop count engine beats, so a launched loop plays at the speed
        // of the same notes on the timeline whatever the meter.
        const double loopEnd = slotEngineBeat (song, slot.lengthBeats);
        // Slot clips start at time 0, so the time of loopEnd is also the clip's length in seconds.
        const double D = tempo.toTime (loopEnd);
        const auto name = slot.name.isNotEmpty() ? slot.name : st.name;

        if (slot.audioFile.isNotEmpty())
        {
            juce::File file;
            auto reason = LeftOut::Reason::missing;
            if (auto why = audioFileProblem (slot.audioFile, file, reason); why.isNotEmpty())
            {
                // The last argument holds back the error line for a file that is simply missing;
                // the record is made either way.
                leave (reason, "slot " + juce::String (k + 1) + " audio file " + slot.audioFile + " " + why,
                       reason != LeftOut::Reason::missing);
                continue;
            }
            const engine::ClipPosition pos { { 0.0, D }, slot.offsetSec };
            auto* clip = cs->insertWaveClip (name, file, pos);
            if (clip == nullptr)
                continue;
            clip->setAutoTempo (false);
            clip->setAutoPitch (false);
            clip->setPosition (pos);
            applyFollow (*clip, slot);
            if (slot.sourceBpm > 0.0)
                applyStretch (*clip, slot.stretch, slot.sourceBpm);
            clip->setLoopRangeBeats (0.0, loopEnd);
            continue;
        }

        // A present slot without an audio file gets a MIDI clip even when it has no notes, so it
        // can still be launched and loops in silence.
        auto* clip = cs->insertMIDIClip (name, { 0.0, D });
        if (clip == nullptr)
            continue;
        std::vector<engine::MidiList::Note> notes;
        for (size_t i = 0; i < slot.notes.size(); ++i)
        {
            const auto& n = slot.notes[i];
            if (! chanceKeepsNote (n, (int) i))
                continue;
            engine::MidiList::Note note;
            note.noteNumber = juce::jlimit (0, 127, n.pitch);
            // Odd grid steps are counted from the start of the slot here, not from the start of
            // the song.
            const double s = swungStart (song, n.start);
            note.startBeat = slotEngineBeat (song, s);
            note.lengthInBeats = slotEngineBeat (song, s + n.len) - note.startBeat;
            note.velocity = noteVelocity (n.vel);
            notes.push_back (note);
        }
        std::stable_sort (notes.begin(), notes.end(), [] (auto& a, auto& b) { return a.startBeat < b.startBeat; });
        clip->getSequence().setNotes (std::move (notes));
        clip->setLoopRangeBeats (0.0, loopEnd);
        applyFollow (*clip, slot);
    }
}

} // namespace veskdaw
