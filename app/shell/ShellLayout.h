#pragma once
// The main window's layout as one pure function: the window size and the
// state flags in, every child's rectangle (window coordinates) and
// visibility out. MainComponent::resized calls compute and applies the
// result; painting reads the recorded areas (the top bar's region, the
// composer, the add-track hit box). Inside the top bar, TopBarLayout places.
//
// Text widths that the pass needs (loop cards, attachment chips) come in as
// numbers, measured by the caller with theme::measure; the lab chips' group
// gives its height at a width and places its chips itself, and the jam
// controls' group (JamControlsLayout) takes its region in the live view and
// the producer's rows (AskRowsLayout) theirs above the prompt, the prompt
// row (PromptRowLayout) and the band over the lanes (LaneHeadLayout) theirs.

#include <arrange/ArrangementLayout.h>
#include <topbar/TopBarLayout.h>

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace veskdaw
{
struct ShellLayout
{
    using Rect = juce::Rectangle<int>;

    // The arrangement's lanes and groups, as ArrangementView gives them.
    using Lane = ArrangementLayout::LaneNeeds;
    using Group = ArrangementLayout::GroupNeeds;

    struct Input
    {
        int width = 0, height = 0;

        // top bar and chat column
        bool chatShown = false;      // agentBtn toggle
        bool labOn = false;          // labBtn toggle
        bool moreOpen = false;
        bool historyShown = false;
        float veilLevel = 0.0f;      // 0 agent mode off .. 1 on
        bool songPickerOpen = false;

        // proposal deck
        bool deckVisible = false;    // mode not 0, or its exit animation runs
        bool propItemsVisible = false;
        bool surgicalBadgeVisible = false;
        int surgicalBadgeWidth = 0;

        // chat column contents
        std::vector<int> loopCardTextWidths;
        // The lab chips' group: its height at a width (LabChips::heightFor);
        // none: no room is kept for it.
        std::function<int (int width)> labChipsHeight;
        int promptTextHeight = 28;
        std::vector<int> attachChipWidths;

        // work area
        bool filesOn = false, soundsOn = false;
        bool rackShown = false, tuneLabShown = false;
        bool pianoRollVisible = false, mixerVisible = false, scoreVisible = false, liveGridVisible = false;

        // live view
        int sceneNameCount = 0;
        int longestSlotList = 0;
        bool jamStripActive = false; // the jam strip holds blocks or the jam is live

        // arrangement
        std::vector<Lane> lanes;
        std::vector<Group> groups;
        float rowDensity = 1.0f;
        double vScrollStart = 0.0;

        int errorCards = 0;
        // The stage's live rail (song facts and sections) at the body's top
        // left in agent mode: its height, 0 for none.
        int liveRailHeight = 0;
    };

    using LaneSlot = ArrangementLayout::LaneSlot;

    struct Result
    {
        // the window's local bounds, and the full-window pieces
        Rect window;
        Rect connectorBay, songPicker;

        // The menu row above everything on narrow windows (empty from 1400
        // px on, where the menu sits in the top bar), and the top bar's
        // region (its top row and toolbar row) with the flags its layout
        // takes: TopBarLayout places what is inside.
        Rect menuBar, topBar;
        TopBarLayout::Flags topBarFlags;

        // proposal deck
        bool deckVisible = false;
        Rect deck;
        juce::Point<int> surgicalBadgeSize;

        // body and chat column
        Rect body, chatColumn;
        bool chatControlsVisible = false; // chat, prompt, send, mic, the producer's tools row
        bool moreControlsVisible = false; // the producer's "..." rows
        Rect agentChatArea, composerArea;
        bool factoryPortVisible = false, patchFieldVisible = false, railsVisible = false;
        Rect factoryPort, patchField, railLeft, railRight;
        float railAlpha = 0.0f;
        Rect stageRect;              // relative to the veil's origin; empty when cleared
        Rect stageVeil;
        float veilAmount = 0.0f;
        Rect veilChatRect;           // relative to the veil's origin
        bool historyVisible = false;
        Rect historyPanel;

        std::vector<Rect> loopCards;
        bool labChipsVisible = false;
        Rect labChips;               // the lab chips' group (it places its chips)
        // The prompt row at the column's foot: PromptRowLayout places "+",
        // the prompt box, the microphone and Send in it.
        Rect promptStrip;
        bool attachVisible = false;
        bool attachTrayVisible = false;
        Rect attachTray;
        // The producer's rows above the prompt (its tools row and, open, the
        // "..." rows): AskRowsLayout places inside them.
        Rect askRows;
        Rect contextTray, chat;
        bool chatWide = false;

        // work area
        bool browserVisible = false, presetsVisible = false;
        Rect browser, presets;
        bool rackVisible = false, tuneVisible = false;
        Rect rack, tunePanel;

        enum class View { pianoRoll, mixer, score, live, arrangement };
        View view = View::arrangement;
        // The roll's group places its back button and the roll in `roll`.
        Rect roll, mixer, scorePage, liveGrid;

        // The live view's top strip: the scene pads, and the jam controls'
        // group at its right (JamControlsLayout places inside it).
        bool padGridVisible = false, jamControlsVisible = false, jamStripVisible = false;
        Rect padGrid, jamControls, jamStrip;

        // The band over the lanes (the ruler's and the navigator's rows, the
        // lanes' width): LaneHeadLayout places the row density buttons, the
        // stats label and the navigator in it.
        Rect laneHead;
        Rect hearStrip;
        int hearStripLeftInset = 0;
        int rowHeight = 0;
        Rect addTrackHitBox;
        bool lanesShown = false;     // lanes, group bars, zoom buttons, ruler, navigator
        // The lanes, the ruler, the scroll bars, the group bars, the ghost
        // glass, the lanes' viewport and the work area, as ArrangementView
        // places them (shown: lanesShown).
        ArrangementLayout::Placement arrangement;

        Rect errorStack;
        // Where the stage veil draws its live rail (window coordinates); the
        // Files and Sounds rails start below it. Empty when it has no room.
        Rect liveRail;
    };

    static Result compute (const Input&);

    // The smallest window every panel still works in (the window's resize limit).
    static constexpr int minWidth = 1100, minHeight = 660;

    // The part of the window a named view of the snapshot mode shows its own
    // panel in (the rest is the chrome every view shares), from the last
    // layout; the piano roll and the time machine by their shown bounds.
    static Rect viewRegion (const Result&, const juce::String& view, Rect rollShown, Rect historyShown);

    // Wanted height of a note card in the chat for an agent chat area of
    // width qw (card with no notes and no difference: 46; dropped notes: +26).
    static int chatCardHeight (int chatAreaWidth, bool showsNothing, bool listsDropped);
};
} // namespace veskdaw
