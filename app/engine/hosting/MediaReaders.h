#pragma once
// The readers of the JSON media files a song names: the spectral voice's
// capture and the sampler's kit. Both texts come from outside the program,
// so they go through the song reader's parser (with its depth limit) and
// every number is converted without undefined corners. Plain records out;
// no engine types, so the fuzzer builds them with juce_core alone.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

// A captured performance ------------------------------------------------------
struct CaptureEnv
{
    std::vector<float> times, values;
};

struct CaptureNote
{
    double start = 0.0, len = 0.25;
    int pitch = 60;
    float vel = 0.8f, peak = 0.1f;
    CaptureEnv bend, gain;
};
using CaptureNoteList = std::vector<CaptureNote>;

// The notes of one lane ("partials" when empty) of a capture file's text:
// {"tracks": {"<lane>": [ {start, len, pitch, vel, sp: {peak, bend: [[t, v]...],
// gain: [[t, v]...]}} ... ]}}. Anything else gives no notes.
CaptureNoteList parseCaptureText (const juce::String& json, const juce::String& lane);
CaptureNoteList parseCaptureVar (const juce::var& root, const juce::String& lane);

// A sampler kit ---------------------------------------------------------------
struct KitFileSample
{
    juce::String file;
    float gainDb = 0.0f;
    int keyNote = 60, minNote = 0, maxNote = 127;
};

struct KitFileLayer
{
    double velHi = 1.01;          // 0..1.01
    float gainDb = 0.0f;
    juce::StringArray files;      // the file, then its round-robin alternatives
};

struct KitFileGroup
{
    int note = -1;                // the song's note number (0..127)
    std::vector<KitFileLayer> layers;
};

struct KitFile
{
    bool openEnded = false;
    std::vector<KitFileSample> samples;
    std::vector<KitFileGroup> velLayers;
};

// A kit.json value: {"samples": [...], "openEnded": b, "velLayers": [...]}.
// False when it holds no "samples" list.
bool parseKitVar (const juce::var& root, KitFile& out);
bool parseKitText (const juce::String& json, KitFile& out);

} // namespace veskdaw
