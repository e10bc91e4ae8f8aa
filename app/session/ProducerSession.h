#pragma once
// The producer road without the window: the ask built as data and written as
// one request, the producer's events dispatched by a table from kind to
// handlers, the streamed ghost files read into the take review, and the end of
// every verdict. A KEEP ends in the kept song, or with a line in the chat and
// the review back on the pending take (KEEP and PASS enabled): after a failed
// request write, a producer error, a "done" that brings no verdict, or no word
// from the producer within `verdictTimeoutMs` (the clock is injected).
//
// The session says its lines through the song session. The window adds
// handlers for the kinds only it can show (chat pills, ears, variants) and
// gives the exchange folder with what it shows of the session's work (its
// Window). Message thread only.

#include "session/SongSession.h"

#include <producer/AskContext.h>
#include <producer/EventReader.h>
#include <producer/RequestWriter.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace veskdaw
{

class ProducerSession : public TakeReview::Requests
{
public:
    // What the window shows of the session's work. It comes with the
    // exchange folder (`open`): a session with no folder open sends nothing
    // and so has nothing to show.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void busyChanged (bool busy) = 0; // Send reads Stop while busy
        // An ask was taken: the prompt box empties and keeps it in its history.
        virtual void askTaken (const juce::String& text) = 0;
        // The dock's narration: the user's line in the chat, an error card,
        // and the chat's working indicator switched on.
        virtual void userLine (const juce::String&) = 0;
        virtual void errorCard (const juce::String&) = 0;
        virtual void working() = 0;
        // The parts of an ask's context that the sessions do not hold: the
        // loop toggle and region, the lanes' view span, the context tray's
        // pins, and the selections (lanes, roll, live grid, browser).
        virtual void addContext (AskContext&) = 0;
    };

    // The clock of the run and verdict watches; none: the millisecond counter.
    using Clock = std::function<juce::uint32()>;

    // The producer dock's one-click verbs: label, verb word, tooltip, and
    // whether the verb changes the song (then it waits for the pending take's
    // verdict).
    struct VerbChip
    {
        const char* label;
        const char* verb;
        const char* tooltip;
        bool changesSong;
    };
    static const VerbChip kVerbChips[5];
    // The tone chips: label, colour word, tooltip.
    struct ColourChip
    {
        const char* label;
        const char* word;
        const char* tooltip;
    };
    static const ColourChip kColorChips[3];
    static inline const juce::String refusalLine = juce::String ("[ui] ") + resolveTakeFirst;

    using Handler = std::function<void (const ProducerEvent&)>;

    static constexpr juce::uint32 verdictTimeoutMs = 30000;

    explicit ProducerSession (SongSession&, Clock clock = {});

    // The exchange folder: request writer and event reader on it, what the
    // writer needs of the window, and the window that shows what the session
    // does with them (both outlive the session). The reader starts at the end
    // of what is already there.
    void open (juce::File exchangeDir, juce::File songsFolder, RequestHost&, Window&, bool autoLaunch);
    // The open exchange folder and the hand receipts file in it (empty
    // before `open`).
    juce::File exchange, receiptsFile;
    // The producer watches the folder's "ui_alive" file to know the window
    // still lives: its time is set to now (the file made when missing).
    void touchHeartbeat() const;

    std::unique_ptr<RequestWriter> requestWriter;
    // The take review's KEEP and PASS go out through the request writer
    // (failed before `open`).
    RequestWriter::Outcome writeRequest (const juce::String& type, const RequestBody& body) override;
    std::unique_ptr<EventReader> eventReader;
    RunState runState;
    juce::String lastPrompt;

    //==========================================================================
    // An ask's context: the live Edit's playhead and play state and the
    // song's track names from the song session, the rest from the window
    // (none before `open`).
    AskContext askContext() const;

    enum class AskOutcome { stopRequested, nothingToSend, sent, notSent };
    // While a run is under way: asks it to stop. Otherwise sends the ask as a
    // prompt (a revision while a take is pending).
    AskOutcome ask (const PromptAsk&, const juce::String& modelLabel = {});
    // A loop-lab round: a "loops" request for four two-bar variations of
    // `loopText` (the ask's text with its constraints), seeded from the bars
    // of the loop region when one is given (`seedBars` start and end bars).
    // No genre goes with it. Stops a running request as `ask` does.
    AskOutcome askLoops (const PromptAsk&, const juce::String& loopText, bool seeded = false,
                         double startBar = 0.0, double endBar = 0.0);
    // Only with a folder open.
    void setBusy (bool busy);
    // The producer went away: a run under way ends here with a line, and
    // Stop turns back into Send.
    void producerOffline();

    //==========================================================================
    // The dock. Each writes one request and narrates it; false when nothing
    // went out (refused while a take is pending, or the request was not written).
    // A verb request: "verb" with its word and an "args" object (JSON text).
    bool sendVerb (const juce::String& verb, const juce::String& argsJson);
    bool verbChip (int index);
    bool colourChip (int index);
    // The ruler's energy drag: the section made harder (amount > 0) or
    // softer by the amount (-1..1), as the zero-token verb "intensify".
    bool sectionEnergy (const juce::String& section, double amount);
    // Restyle to the genre box's genre (empty: "(auto)", refused with a hint).
    bool restyle (const juce::String& genre);
    // HUM: a wordless topline over the lead.
    bool hum();
    // MAKE: the selected track's audio into MIDI; `track` empty or without
    // audio gets the error card. `lossless`: the spectral capture.
    bool make (const juce::String& track, bool hasAudio, bool lossless);
    // MAKE A TRACK: a full take; the genre when one is picked.
    bool makeTrack (const juce::String& genre);

    //==========================================================================
    // Reads the new events and handles them; then the stuck-run and verdict clocks.
    void poll();
    void handle (const ProducerEvent&);
    // Adds a handler for a kind; the session's own runs first.
    void on (const juce::String& kind, Handler);

    //==========================================================================
    // KEEP (true) or PASS (false) of the pending take, watched to its end.
    void decide (bool keep, const juce::String& reason = {});
    bool verdictInFlight() const noexcept { return verdict != Verdict::none; }
    // The clocks on their own (poll runs them).
    void tick();

private:
    std::optional<AskOutcome> gateAsk (const PromptAsk&);
    enum class Verdict { none, queued, handed };

    juce::uint32 now() const;
    void say (const juce::String& line) const;
    void installOwnHandlers();
    void verdictFailed (const juce::String& why);
    void onGhostEvent (const ProducerEvent&);

    SongSession& song;
    Clock clock;
    Window* window = nullptr; // set by open, with the request writer
    juce::File songs;
    std::map<juce::String, std::vector<Handler>> handlers;

    Verdict verdict = Verdict::none;
    juce::uint32 verdictHeardAt = 0; // the verdict's hand-over or the producer's last word since
    int donesBeforeVerdict = 0;      // "done" of runs that were under way when KEEP went out
    bool runStatusShown = false;     // the status line shows the run's "working" or progress text
};

} // namespace veskdaw
