/*
 * Turns the recorder's counters and the song's tracks into the text of the recording readings,
 * without printing or changing either.
 */
#include "diagnostics/RecordRigs.h"

#include <live/TakeRecorder.h>
#include <song/Song.h>

#include <cstdio>
#include <vector>

namespace veskdaw
{

int firstAudioTrack (const Song& song)
{
    for (int i = 0; i < (int) song.tracks.size(); ++i)
        if (song.tracks[(size_t) i].source.kind == "audio")
            return i;
    return -1;
}

juce::String recordArmLine (int waveInputs, int lane)
{
    return "[recaudio] waveIns=" + juce::String (waveInputs) + " audioLane=" + juce::String (lane);
}

juce::String recordReportLine (const TakeRecorder& recorder, const Song& song)
{
    // Counts every clip on the audio tracks, including those that were there before the last take.
    int clips = 0;
    for (const auto& t : song.tracks)
        if (t.source.kind == "audio")
            clips += (int) t.audioClips.size();
    const auto& last = recorder.lastAudioTake;
    const char* format = "[recaudio] armed=%d added=%d file=%s bytes=%lld lenBeats=%.2f jsonClips=%d";
    const char* file = last.file.isEmpty() ? "-" : last.file.toRawUTF8();
    // The first call only measures the line in UTF-8 bytes, so a file name of any length fits; the
    // second needs one byte more for the closing zero.
    const int size = std::snprintf (nullptr, 0, format, recorder.armedInputs, recorder.audioTakesHarvested, file,
                                    (long long) last.bytes, last.lengthBeats, clips);
    // A negative size means the formatting failed, which gives an empty line.
    if (size < 0)
        return {};
    std::vector<char> text ((size_t) size + 1);
    std::snprintf (text.data(), text.size(), format, recorder.armedInputs, recorder.audioTakesHarvested, file,
                   (long long) last.bytes, last.lengthBeats, clips);
    return juce::String::fromUTF8 (text.data(), size);
}

} // namespace veskdaw
