#pragma once
// The listening strip's worker: renders a song file to a WAV file and
// analyses a WAV file into a heat map, onsets, a length and a tempo, by two
// tool scripts of the payload run through the program's process class
//
//   <python> <root>/tools/render_cache.py render <song.json> <out.wav>
//   <python> <root>/tools/hear.py <file.wav> --json [--bpm <tempo>]
//
// on a thread of its own. Every new job and every clear moves a generation
// counter on and kills the tool that runs; a result of an older generation is
// dropped. The owner is told of a fresh analysis on the worker's thread.
//
// Window-free; the strip paints what analysis() gives.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace veskdaw
{
class Subprocess;

struct HearAnalysis
{
    double durS = 0.0;
    double bpm = 0.0;
    std::vector<std::vector<int>> grid;   // rows; row 0 is drawn at the bottom
    std::vector<int> onsets;              // one per column; above 4 marks an onset

    bool empty() const noexcept { return grid.empty(); }
};

// The analysis in a tool's output: the text from its first "{" to the end,
// through the bounded JSON reader. False (nothing changed) when there is no
// JSON object or it has no "grid" array.
bool parseHearAnswer (const juce::String& output, HearAnalysis& into);

// What the strip shows for a song: the first existing of
// <root>/songs/<song>_master.wav and <root>/songs/<song>.wav; else the song
// file to render, unless the song's name begins with "_" or renders are off
// (the snapshot mode). Both empty: clear only.
struct HearSource
{
    juce::File wav;
    juce::File render;
};
HearSource hearSourceFor (const juce::File& root, const juce::String& songName, const juce::File& songFile,
                          bool rendersAllowed);

class HearWorker : private juce::Thread
{
public:
    HearWorker();
    ~HearWorker() override;

    // Called on the worker's thread when a new analysis is in place.
    std::function<void()> onAnalysis;
    // The interpreter; unset: <root>/.venv/bin/python when it exists, else python3.
    std::function<juce::String (const juce::File& root)> interpreter;
    // Time limits of the tools (the render may take long on a big song).
    int renderLimitMs = 600000;
    int analyseLimitMs = 20000;

    // Forgets the analysis and any waiting job; kills the running tool.
    void clear();
    // A job for the worker; a missing file is ignored (false). The analysis
    // shown stays until the new one replaces it.
    bool loadWav (const juce::File& wav, double bpm, const juce::File& root);
    bool loadRender (const juce::File& songFile, double bpm, const juce::File& root);

    HearAnalysis analysis() const;
    juce::uint64 generation() const;
    // The file the renders are written to (deleted with the worker).
    juce::File renderTarget() const { return tempRender; }
    // True while a job waits or a tool runs.
    bool busy() const;

private:
    void run() override;
    bool start (const juce::File& wav, const juce::File& song, double bpm, const juce::File& root);
    // Runs argv under the generation check; the output, or false when the
    // start failed, the generation moved or the thread must end.
    bool runTool (const juce::StringArray& argv, juce::uint64 gen, int limitMs, juce::String& output);

    mutable juce::CriticalSection lock;
    Subprocess* runningTool = nullptr;
    juce::File pendingWav, pendingSong, root;
    double pendingBpm = 0.0;
    juce::uint64 gen = 0;
    bool working = false;
    HearAnalysis shown;
    const juce::File tempRender;
};

} // namespace veskdaw
