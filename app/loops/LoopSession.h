#pragma once
// The loop workflow on the song session, without the window: the loop cards'
// state (the producer's loop-lab variations), auditions of a loop song in
// place of the song (an Edit built from the loop becomes the live one until
// the next stop), the three placements (tiled tracks, launcher slots of a
// new scene, one lane; each one step of the edit runner, so one undo step,
// saved, the engine patched or rebuilt and the lanes rebuilt) and the crate.
//
// Cards: one per loop name ("Loop n  >"), then "-> Song", "Keep" and "X"
// when there is a loop. At most the auditioned card is lit. States: no
// cards; cards, none lit; card k lit and playing (a stop goes back to none
// lit, a click on another card to that one lit).
//
// What the window does for the loops (its common stop, which ends an
// audition through `endAudition`, the play button, the rail's crate shelf,
// the clip grid, the local time) comes through Window; the cards' buttons
// follow through Cards (the loop lab). The lines go to the song session.
// Message thread only.

#include "LoopCrate.h"
#include "LoopPlacement.h"

#include <session/ProducerSession.h>
#include <session/SongSession.h>

namespace veskdaw
{

class LoopSession
{
public:
    // What the window does for the loops.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The window's common stop: stops the transport and calls endAudition.
        virtual void stopPlayback() = 0;
        // The loop's Edit plays: the play button reads "Stop".
        virtual void playing() = 0;
        // The crate's contents changed (the rail's CRATE shelf follows).
        virtual void crateChanged() = 0;
        // A loop went into launcher slots: the clip grid shows.
        virtual void showLiveGrid() = 0;
        // The local time (the crate's stamps).
        virtual juce::Time now() = 0;
    };

    // The cards' buttons.
    class Cards
    {
    public:
        virtual ~Cards() = default;
        // The cards came or went (rebuild the buttons and lay out).
        virtual void cardsChanged() = 0;
        // Only their lighting changed.
        virtual void cardsLit() = 0;
    };

    LoopSession (SongSession&, Window&, Cards&);

    // Where loop songs are read ("songs") and kept ("songs/crate").
    juce::File songs, crate;
    // The engine the loops' Edits are built with; none: auditions do nothing.
    engine::Engine* engine = nullptr;
    // Attach an audition's Edit to the device and play it (off for tests).
    bool attachPlayback = true;

    // The producer's "loops" events land here.
    void listen (ProducerSession&);

    //==========================================================================
    // The cards' state.
    const juce::StringArray& names() const noexcept { return loopNames; }
    int auditioned() const noexcept { return auditionedLoop; }
    bool auditioning() const noexcept { return loopAuditioning; }
    // The text of the last loop-lab ask as it was sent.
    juce::String prompt;

    juce::StringArray cardTexts() const;
    static bool isLoopCard (const juce::String& text) { return text.startsWith ("Loop "); }
    bool cardLit (int card) const noexcept { return loopAuditioning && card == auditionedLoop; }
    // A card clicked (loop cards, then "-> Song", "Keep", "X").
    void clickCard (int card);

    // A "loops" event's items: every string item that is a plain file stem
    // (others are dropped: a name never reaches outside the songs folder).
    void setLoops (const juce::var& items);
    void setLoops (const juce::StringArray& names);
    juce::File loopFile (int index) const;

    //==========================================================================
    // Auditions. False when nothing plays (an unreadable file, no engine).
    bool auditionLoop (int index);
    bool auditionCrateFile (const juce::File&);
    // From the window's common stop: when a loop plays, the song's own Edit
    // comes back. True when it did.
    bool endAudition();

    //==========================================================================
    // Placements. False when nothing changed (the reason narrated).
    bool placeLoopFromFile (const juce::File&);
    bool loopToSlots (const juce::File&);
    bool placeLoopIntoTrack (int lane, const juce::File&, double beat);
    // The cards' actions: "-> Song", "Keep", "X".
    void placeLoop();
    void keepAuditioned();
    void dismissLoops();

    //==========================================================================
    // The crate.
    bool keepInCrate (int index);
    juce::Array<juce::File> crateFiles() const { return loops::listCrate (crate); }
    bool deleteFromCrate (const juce::File&);

    // The crate menu: a submenu per kept loop, each action an item whose id
    // is the loop's index * 8 + the action. A picked id runs its action on
    // the loop of `files` (the list the menu was made from); false for an
    // id that names no loop or no action.
    enum class CrateAction { audition = 1, place, toSlots, remove };
    static int crateItemId (int index, CrateAction a) { return index * 8 + (int) a; }
    bool crateMenuPick (int itemId, const juce::Array<juce::File>& files);

    //==========================================================================
    // The loop lab's constraint chips, in their order on the dock, and the
    // chip that gives way when one is switched on ("denser" against
    // "sparser", "drums only" against "melody only"; empty for none).
    static juce::StringArray labChips();
    static juce::String labChipRival (const juce::String& chip);

private:
    bool startAudition (const Song& loop);
    void say (const juce::String& line) const { song.activity (line); }
    void tell (const juce::String& line) const { song.status (line); }

    SongSession& song;
    Window& window;
    Cards& cards;
    juce::StringArray loopNames;
    int auditionedLoop = -1;
    bool loopAuditioning = false;
};

} // namespace veskdaw
