#pragma once
// The tune pass over the first audio clip of one track, and the live retune
// switch. The pass runs tools/retune.py (an argv, through the program's
// process class, with a deadline) on the clip's untuned file; one-shot polls
// every 500 ms drain its output while it runs and read its progress lines.
// When it leaves both the tuned file and its report, the clip is pointed at
// the tuned file and remembers where it came from in its `tuning` - one edit
// through the edit runner, so one undo restores the untuned clip.
//
// A result belongs to the song and the track it started on: after a song
// switch, or an edit of that track (renamed, moved, removed, its clips
// changed) while it ran, the result is dropped with a notice and the song
// is left alone. Destroying the job kills a pass still running.

#include "edits/EditRunner.h"
#include "live/ToolAnswer.h"
#include "live/ToolRun.h"

namespace veskdaw::tune
{

// What the pass's settings mean on the command line and in the panel.
struct Style
{
    const char* name;      // the tool's --style value
    const char* label;     // the panel's chip
    float strength;        // the chip's strength preset
    float retuneMs;        // the live effect's retune time
};
const Style& styleAt (int index);   // 0..3, held to the range
constexpr int kStyleCount = 4;

// The file stem of a source: its name without extension in lower case,
// keeping only a-z, 0-9 and "_".
juce::String tunedStem (const juce::File& source);

// The identity of a track for the staleness test: its index, name and the
// fields of its audio clips that a tune result depends on.
juce::String trackFingerprint (const Song& song, int track);

class TuneJob
{
public:
    static constexpr int kPollMs = 500;

    struct Hooks
    {
        std::function<bool()> saveNow;
        std::function<const Song*()> song;          // the current song (null: none)
        std::function<int()> selectedTrack;
        // The loop region in beats; start < 0 or end <= start: none.
        std::function<std::pair<double, double>()> loop;
        // Runs one edit through the edit runner; true when it changed the song.
        std::function<bool (EditKind, const EditFn&)> runEdit;
        // The running flag, the progress or the report changed.
        std::function<void()> changed;
        // A result was applied: the panel's target state is read again.
        std::function<void()> refreshTarget;
    };

    // `host` outlives the jobs.
    TuneJob (ToolHost& host, Hooks hooks);

    // The panel's TUNE: style by name ("transparent", "natural", "hard",
    // "klarvo"), strength 0..1, the outside estimator, a guide track's name
    // ("" for the chord grid), and whether only the loop region is tuned.
    void runTune (const juce::String& style, float strength, bool wetEars, const juce::String& guideTrack,
                  bool regionOnly);
    void pollTune();

    // The live switch: every "fx_retune" of the target track removed and,
    // when on, one appended with the amount and retune time - one edit.
    bool setLiveTune (bool on, float amount, float retuneMs);

    bool running() const noexcept { return isRunning; }
    // The last finished pass's report (void before the first), and the
    // progress of the running pass (percent, stage).
    const juce::var& report() const noexcept { return lastReport; }
    int progress() const noexcept { return progressPct; }
    const juce::String& stage() const noexcept { return progressStage; }
    const juce::File& outputFile() const noexcept { return output; }
    const juce::File& reportFile() const noexcept { return reportPath; }
    // The argv of the last start (tests read it).
    const juce::StringArray& lastCommand() const noexcept { return argv; }

    int deadlineMs = 20 * 60 * 1000;

private:
    void changed();
    void readProgress();
    bool stale();
    void fail (const juce::String& detail);

    ToolHost& host;
    Hooks hooks;
    ToolRun run;
    bool isRunning = false;
    int lane = -1;
    juce::String style, sourceText, trackName, fingerprint;
    juce::File songFile, output, reportPath;
    juce::StringArray argv;
    juce::var lastReport;
    int progressPct = 0;
    juce::String progressStage;
};

} // namespace veskdaw::tune
