#pragma once
// The loop lab as the window shows it: the loop session (cards' state,
// auditions, placements, the crate) with the dock of its buttons, chips and
// cards. It sends the lab's asks to the producer, rebuilds and lights the
// cards when the session says so, flips the Lab toggle and opens the crate
// menu; what it needs of the window (the common stop, the play button, the
// rail's crate shelf, the clip grid, the local time, the layout, the
// prompt's hint and the deferred calls) goes through Window.

#include "LoopDock.h"
#include "LoopSession.h"

#include <producer/AskContext.h>

#include <functional>

namespace veskdaw
{

class LoopLab : private LoopSession::Cards
{
public:
    // What the lab needs of the window: the loop session's (the common
    // stop, the play button, the rail's crate shelf, the clip grid, the
    // local time) and its own.
    class Window : public LoopSession::Window
    {
    public:
        // The cards came or went, or the Lab toggle flipped: lay out and repaint.
        virtual void relayout() = 0;
        // The Lab toggle flipped (the prompt's hint follows).
        virtual void labChanged (bool on) = 0;
        // Runs a function on the message thread after the current handler.
        virtual void later (std::function<void()>) = 0;
    };

    LoopLab (SongSession&, ProducerSession&, Window&);
    ~LoopLab() override;

    LoopSession session;
    LoopDock dock;

    // The dock's widgets join `parent`; the cards and the crate menu appear on it.
    void addTo (juce::Component& parent);

    bool labOn() const { return dock.labOn(); }
    void toggleLab();

    // A prompt sent while the lab is on: the producer is asked for loop
    // variations, seeded with the bars of the loop region [startBeat, endBeat)
    // of the song the transport shows when `seeded`.
    void ask (const PromptAsk&, const Song& shown, bool seeded, double startBeat, double endBeat);

    // The crate menu: a submenu of actions per kept loop.
    void showCrate();

    // The window's common stop: a loop audition gives the song's Edit back.
    void afterStop() { session.endAudition(); }

    // The snapshot mode's lab: the Lab toggle on (as clicked), the cards of
    // `names`, the loop card at `lit` lit and the others dark. The loop
    // cards shown.
    int snapLoops (const juce::StringArray& names, int lit);

private:
    // The session's cards: rebuilt and laid out, or lit again.
    void cardsChanged() override { rebuildCards(); }
    void cardsLit() override { dock.lightCards(); }
    void rebuildCards();

    SongSession& song;
    ProducerSession& producer;
    Window& window;
    juce::Component* parent = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopLab)
};

} // namespace veskdaw
