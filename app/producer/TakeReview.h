#pragma once
// The review of a take the producer proposes: the one PendingTake record, the
// take files in songs/, KEEP (with the cherry-picks written back into the take
// file), PASS, audition, the live swap of a streamed ghost, and the refusal of
// hand edits that KEEP would silently discard. No window: the song session
// answers for the song, the producer session writes the requests, the window
// shows the rest (each through a small interface below) and reads the record
// and the control texts after each call.

#include "producer/RequestWriter.h"
#include "song/Song.h"
#include "song/SongDiff.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace veskdaw
{

// The pill the surgical badge shows for a producer's verdict.
struct BadgeLook
{
    enum class Tone { good, dim, warn };
    juce::String text;    // empty: no badge
    Tone tone = Tone::good;
    juce::String tooltip;
};

// The "surgical" object of a proposal event as a badge; an empty text for a
// void verdict, a clean one with nothing changed, or anything not an object.
BadgeLook badgeForVerdict (const juce::var& verdict);

// A changed track's chip: its text and its channel's colour, as the track
// gives it (its own colour text, else the palette slot) for the deck to paint.
struct TakeChip
{
    juce::String text;
    juce::String trackColour; // the track's "color", empty for none
    int colourIndex = 0;      // its palette slot when it has none
};

// What the proposal deck shows of the take.
struct DeckTake
{
    int added = 0, removed = 0, propChanges = 0;
    std::vector<TakeChip> chips; // at most 8
    juce::StringArray sectionNames;
};

struct PendingTake
{
    Song takeSong;
    SongDiff takeDiff;
    bool takePending = false;
    bool auditionTake = false;
    bool ghostShown = false;
    bool liveListen = false;
    bool liveSwapArmed = false;
    double lastSwapBeat = 0.0;
    bool decisionInFlight = false;
    juce::var surgicalVerdict;
    juce::StringArray takeItems;                            // kind + "|" + name
    std::vector<int> itemEntries;                           // per item its takeDiff entry, -1 for the settings
    std::set<int> droppedItems;                             // indices into takeItems
    std::map<juce::String, std::set<juce::String>> heldBackHunks; // the take's track name -> note keys
    juce::String historyPreviewSha;
    int ghostMode = 0;
};

// The name under which the held-back notes of a diff entry are kept: the
// take's name of its track (a renamed track holds its notes under the new name).
juce::String hunkTrackName (const PendingTake& take, const TrackDiff& entry);
// The held-back note keys of a diff entry; null when none.
const std::set<juce::String>* heldBackFor (const PendingTake& take, const TrackDiff* entry);

// The texts and states of the review controls (KEEP, PASS, Audition, Explain),
// the items bar and the deck's keeping sweep, as the hub should show them.
struct ReviewControls
{
    juce::String keepText { "KEEP" }, passText { "PASS" }, auditionText { "Audition: off" }, explainText { "Explain" };
    bool buttonsVisible = false;   // KEEP, PASS, Audition
    bool auditionVisible = false;  // also while streaming
    bool explainVisible = false;
    bool keepEnabled = true, passEnabled = true, auditionEnabled = true, explainEnabled = true;
    bool itemsBarVisible = false;
    bool deckKeeping = false;
};


class TakeReview
{
public:
    // What the review asks of the song it holds the take against: the song
    // and its name, the engine that plays it, the undo stack, the store's
    // read of the kept song and the narration. The song session answers it.
    class Session
    {
    public:
        virtual ~Session() = default;
        virtual const Song& currentSong() const = 0;
        virtual juce::String songName() const = 0;
        // The engine: a delta (false when refused) and a rebuild.
        virtual bool applyEngineDelta (const Song&, bool structural) = 0;
        virtual void rebuildEngine (const Song&) = 0;
        virtual void snapshot() = 0;                      // the current song onto the undo stack
        virtual void reloadAcceptedSong() = 0;            // the store reads the song file again
        virtual void activity (const juce::String&) = 0;  // a narration line
        virtual void status (const juce::String&) = 0;    // the status line
    };

    // Where KEEP and PASS go: the producer's request writer (type, members).
    class Requests
    {
    public:
        virtual ~Requests() = default;
        virtual RequestWriter::Outcome writeRequest (const juce::String& type, const RequestBody&) = 0;
    };

    // What the window shows and does for the review.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void stopPlayback() = 0;
        virtual void startPlayback() = 0;
        // The deck's PASS note box and its summary of the take.
        virtual bool rejectArmed() = 0;
        virtual juce::String rejectNote() = 0;
        virtual void armReject() = 0;
        virtual void deckTake (const DeckTake&) = 0;
        virtual void exitHistoryPreview() = 0;            // the time machine ends its preview
        virtual void historyPreviewDropped() = 0;         // the time machine forgets its mark
        // Views: lanes, roll, score ghosts, banner, deck mode and the chat
        // cards follow the record; the window refreshes them here.
        virtual void viewsChanged() = 0;
        virtual void controlsChanged() = 0;               // read controls()
        virtual void freezeCards (int verdict) = 0;       // 0 cleared, 1 kept, 2 passed
        virtual void flashGlass (bool kept) = 0;
        virtual void sendPrompt (const juce::String&) = 0; // puts the text in the prompt box and sends it
    };

    TakeReview (juce::File songsFolder, Session&, Requests&, Window&);

    const PendingTake& take() const { return pending; }
    const ReviewControls& controls() const { return ui; }
    const BadgeLook& badge() const { return badgeLook; }
    const DeckTake& deck() const { return deckState; }
    int ghostMode() const;

    // The take file of the current song with this extension (".json", ".wav", ".preview").
    juce::File takeFile (const juce::String& ext) const;

    // The producer's proposal: `surgical` is the event's verdict (void when none).
    // Opens songs/<name>.json; false (with "[ui] bad take file") when unreadable.
    bool onProposal (const juce::String& name, const juce::var& surgical = {});
    // The time machine stages an old version as the take.
    bool openHistoryPreview (const juce::String& sha, const juce::String& name);
    // A streamed ghost read by the event reader.
    void onGhost (const Song& ghost);
    // The producer's run ended while only a ghost was shown.
    void endStreaming();

    void refreshDeckTake();
    void toggleAudition();
    void clearProposal();

    // The live swap, once a UI tick while listening live to a ghost.
    // Returns true when the engine took the newer ghost.
    bool liveSwapTick (double positionBeats, bool playing);

    void decideProposal (bool keep, const juce::String& reason);
    void requestReject();
    // The Explain button: asks the producer to walk through the take without changing it.
    void explain (bool producerBusy);
    static constexpr const char* explainPrompt =
        "Do NOT change the take. Explain the pending take: what changed vs the base, why, and what to listen for - 6 lines max.";
    void toggleItem (int index);
    void toggleHunkFor (const juce::String& trackName, const TrackDiff* trackDiff, int index);

    // Events of the producer about the decision.
    void onAccepted();       // "accepted" for the current song
    void onDecisionError();  // an error while a decision is in flight

    // KEEP did not go through (the request could not be written, the producer
    // ended or timed out without a verdict): the review returns to the
    // pending take with KEEP and PASS enabled, and `why` is said in the chat
    // and on the status line. Nothing happens while no verdict is in flight.
    void verdictFailed (const juce::String& why);
    static constexpr const char* takeStillHere = " - the take is still here: KEEP again or PASS";
    // Saving the current song would race the producer's write of the kept take.
    bool savesAllowed() const { return ! pending.decisionInFlight; }

    // The load-time check of the song's take files; true when a take reopened.
    bool inspectTakeFilesOnLoad();

    // The "held_back" text of one key ("Bass: E4 @ b3.00"), empty for a bad key.
    static juce::String heldBackText (const juce::String& track, const juce::String& key, const Song& song);

    // Run by decideProposal; public for the hub's tests of the take file.
    void mergeDroppedItems();
    void dropTakeNotes();

private:
    void say (const juce::String& line) const;
    void setStatus (const juce::String& line) const;
    void controlsChanged() const;
    void viewsChanged();
    void engineTo (const Song& song) const;
    void buildItems();
    juce::String heldBackArray() const;
    juce::String itemsArray() const;
    juce::String heldBackNotesArray() const;

    juce::File songs;
    Session& session;
    Requests& requests;
    Window& window;
    PendingTake pending;
    ReviewControls ui;
    BadgeLook badgeLook;
    DeckTake deckState;
};

} // namespace veskdaw
