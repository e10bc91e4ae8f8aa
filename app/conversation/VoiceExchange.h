#pragma once
// The speech-to-text exchange of voice mode, through files in the exchange
// folder: a slice of the take per utterance piece (voice_utt_<gen>.raw), one
// request at a time (voice_req.json, written through a temporary file and a
// rename) and the server's answer (voice_res.json, matched by "gen"). The
// wait for an answer runs on a worker thread and touches nothing but these
// files; when a final slice gets no answer it runs the transcriber once by
// itself. VoiceJobs decides on the message thread which answers still count.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace veskdaw
{

struct VoiceAnswer
{
    bool gotText = false;
    juce::String text;
    juce::String err;   // a "[voice] ..." line for a final slice, else empty
};

namespace voice
{
juce::File sliceFile (const juce::File& ipcDir, int gen);
// Copies bytes [from, to) of the take into the slice file of gen; an empty
// File when either file does not open.
juce::File sliceUtterance (const juce::File& take, const juce::File& ipcDir, juce::int64 from, juce::int64 to, int gen);
// The request line {"raw", "rate", "gen", "beam"}, moved onto voice_req.json.
bool writeRequest (const juce::File& ipcDir, const juce::File& slice, int gen, bool final);
// An answer object: text when "error" is empty, else (final only) the error.
VoiceAnswer readAnswer (const juce::var& obj, bool final);
// The last line of a one-shot run's output that starts with "{", read as an answer.
VoiceAnswer readOneShotOutput (const juce::String& output, bool final);

// The interpreter that runs the speech tool: root/.venv/bin/python when it
// exists, else python3.
juce::String interpreter (const juce::File& root);

struct WaitLimits
{
    int finalMs = 30000, partialMs = 6000;
    int finalPollMs = 100, partialPollMs = 60;
    int oneShotMs = 20000;
    // The one-shot transcriber listens to the whole language model ("--free")
    // instead of the producer's phrase list.
    bool freeDictation = false;
};

// The worker's whole job for one slice: waits for voice_res.json with this
// gen, leaves older answers for their own workers, gives up early when a
// newer one came; a final slice without an answer is transcribed once by
// `tool --raw slice`. Deletes the slice and its ".wav" sibling. abandon set:
// stops at once (the button is going).
VoiceAnswer awaitAnswer (const juce::File& ipcDir, const juce::File& root, const juce::File& slice, int gen,
                         bool final, const std::atomic<bool>& abandon, const WaitLimits& limits = {});
} // namespace voice

// The bookkeeping of the requests still out and of which answers may still
// change the prompt. Message thread.
class VoiceJobs
{
public:
    struct Delivery
    {
        bool dropped = true;        // a hard cancel came after this request
        juce::String status;        // an error line to show
        bool final = false;
        int gen = 0;
        juce::String finalText;     // final: the words (empty when none came)
        juce::String partialText;   // partial: the words to show (empty: nothing)
    };

    // A slice takes the next generation; a final one raises shownGen at once.
    int nextGen (bool final);
    // The request of gen went out.
    void sent (int gen);
    // Every answer still out is dropped when it arrives.
    void cancelAll();
    // An answer came back for gen, made under cancel generation cancelAtSend.
    Delivery deliver (int gen, int cancelAtSend, bool final, const VoiceAnswer&);
    // Voice mode went on: answers older than now no longer show as partials.
    void resetShown() { shownGen = genCounter.load(); inFlightGen = -1; }

    int pendingJobs = 0;
    int shownGen = 0;
    int inFlightGen = -1;
    std::atomic<int> genCounter { 0 }, cancelGen { 0 };
};

} // namespace veskdaw
