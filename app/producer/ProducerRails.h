#pragma once
// The producer's two action rails with their patch cords as one group: the
// receipts become rail cards, candidates.json becomes a chip row in the chat,
// the rails follow the selection and the take, and the patch field draws a
// cord from each card's jack to its machine (or lets it hang free). The group
// owns the rails, the field and the readers; the window adds it to itself,
// gives it its rectangles and answers its Window.

#include "ActionRail.h"
#include "EventReader.h"
#include "Candidates.h"
#include "PatchCords.h"
#include "PatchCordsFeed.h"
#include "Receipts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace veskdaw
{

class ProducerRails
{
public:
    // What the rails need of the window: the song and the take the cards
    // point at, the chat for a chip row, the ask for a picked answer, and the
    // cords' far ends.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual const Song& song() = 0;       // the live song
        virtual const Song& railSong() = 0;   // what the cards point at: the take while one shows
        virtual juce::String songName() = 0;  // receipts and candidates of other songs are dropped
        // Whether a take streams in (shown, not yet pending), and whether one waits for its verdict.
        virtual bool streaming() = 0;
        virtual bool takePending() = 0;
        // A chip row for the chat, with its height.
        virtual void addChip (std::unique_ptr<juce::Component>, int height) = 0;
        // A candidate chip was picked: the answer text goes out as an ask.
        virtual void answer (const juce::String& text) = 0;
        // The cords' far ends: the machine port's area (in the parent), and the
        // views that place machines (the engine room, the mixer) fill the rest.
        virtual juce::Rectangle<int> portArea() = 0;
        virtual void cordEnds (CordEnds&) = 0;
        virtual std::optional<juce::Colour> trackColour (const juce::String& track) = 0;
        // The prompt box in the parent, while it shows (the prompt cord's end).
        virtual std::optional<juce::Rectangle<int>> promptArea() = 0;
    };

    // Where the layout puts the group.
    struct Areas
    {
        juce::Rectangle<int> left, right, field;
        bool railsVisible = false, fieldVisible = false;
        float railAlpha = 1.0f;
    };

    explicit ProducerRails (Window& w) : window (w) {}

    // The rails follow the producer: the ears of an analysis on the right
    // rail; the live cards kept or passed with the verdict, settled when a
    // run ends with no take to decide.
    void follow (const FollowEvents&);

    ActionRail left { ActionRail::left }, right { ActionRail::right };
    PatchField field;

    // The readers on their files (the receipts from their end), the rails and
    // the field as hidden children of `parent`.
    void open (juce::Component& parent, const juce::File& receiptsFile, const juce::File& candidatesFile);

    // New receipts as cards (song-level ones on the right rail).
    void pollReceipts();
    // A new candidates row as a chip row in the chat.
    void pollCandidates();
    // Every live card of both rails to 0 settled, 1 kept or 2 passed.
    void freeze (int verdict);
    // The live cards point at the shown song again.
    void retarget();
    void selectionChanged (const std::vector<int>& selectedTracks, bool masterOrBusSelected);
    void layout (const Areas&);
    void tick();
    // The cords as they run now, in the field.
    std::vector<PatchWire> buildCords();

    struct CardCounts
    {
        int live = 0, kept = 0;
    };
    CardCounts cardCounts() const;

private:
    Window& window;
    std::unique_ptr<ReceiptReader> receipts;
    std::unique_ptr<CandidateWatcher> candidates;
};

} // namespace veskdaw
