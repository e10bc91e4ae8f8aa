#pragma once
// The effect rack: one chain of the current song (a track's inserts, a
// return bus's chain or the master chain) as a row of modules, each with a
// bypass dot, its name, move arrows, a remove cross and up to eight knobs
// bound to the live plugin's parameters and to the entry's song keys; and,
// while the master chain shows, the master check card.
//
// The panel reads the song and never writes it: every chain edit leaves as
// one `ChainEdit` through `onChainEdit`, every knob move through `onKnob`
// and its end through `onKnobEnd`, and the hub carries them through the
// edit runner (one undo step each, saved, the engine patched). Edits asked
// from a module's own mouse handler are posted to the message loop, since
// the refresh that follows replaces the module; a posted edit whose panel
// is gone does nothing. Modules find their plugin through `pluginAt`, which
// the hub answers from the engine's effect map, gaps kept.

#include "MasterVerdict.h"
#include "RackChain.h"

#include <engine/model/Plugin.h>

#include <commands/FrameTick.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace veskdaw::rack
{

class FxRackPanel : public juce::Component
{
public:
    FxRackPanel();
    ~FxRackPanel() override;

    //==========================================================================
    // State the hub writes.
    const Song* song = nullptr;
    // The last verdict of the master check and the busy flags (MasterJobs).
    juce::var verdict;
    bool checking = false, mastering = false;

    // Callbacks the hub installs. Unset ones leave their controls inert and
    // their menu items disabled.
    std::function<bool (const ChainEdit&)> onChainEdit;           // true: the song changed
    std::function<bool (int module, const juce::String& key, float songValue)> onKnob; // false: refused
    std::function<void()> onKnobEnd;
    std::function<engine::Plugin* (int entry)> pluginAt;
    std::function<bool (const SongFx&)> isQuarantined;
    std::function<void (const SongFx&)> onRetry;                  // a quarantined module's note was clicked
    std::function<void (int entry)> onOpenFace;                   // the face of module i (double-click, menu)
    std::function<void()> onClose, onCheck, onAuto, onPointChanged;
    std::function<void (const juce::String&)> onAskAgent;
    std::function<juce::StringArray()> listFaustFx, listVst3Inserts, listClapInserts;

    //==========================================================================
    Target target() const noexcept { return shown; }
    int lastTrack() const noexcept { return lastTrackIndex; }
    int pointed() const noexcept { return pointedIndex; }

    // Shows a chain: the owner held at 0 and up, the pointer cleared, the
    // modules rebuilt.
    void open (Target);
    // Rebuilds the modules from the target chain.
    void refreshTarget();

    // Chain edits. addFx runs at once; the others are posted.
    void addFx (const SongFx&);
    void removeFx (int i);
    void moveFx (int i, int delta);
    void moveFxTo (int from, int to);
    void toggleBypass (int i);
    void replaceFx (int i, const SongFx&);
    // Runs an edit now (what the posted edits run).
    bool runEdit (const ChainEdit&);
    // Posts an edit; it runs only while this panel exists.
    void postEdit (const ChainEdit&);

    void togglePoint (int i);
    void clearPoint();
    void updateDragInsert (int contentX);
    void showAddMenu();
    juce::PopupMenu addMenu (int firstId, std::vector<AddItem>& items) const;

    juce::String targetName() const { return rack::targetName (song, shown); }
    juce::String pointedLabel() const { return rack::pointedLabel (song, shown, pointedIndex); }
    juce::String pointedSelectionJson() const { return rack::pointedSelectionJson (song, shown, pointedIndex); }
    // The ask button of the master check card.
    void askAgent();

    // For tests, the benchmark and the snapshot census.
    class Module;
    int moduleCount() const noexcept { return (int) modules.size(); }
    Module* module (int i) const { return i >= 0 && i < (int) modules.size() ? modules[(size_t) i].get() : nullptr; }
    int knobCount() const;
    int dragSource() const noexcept { return dragFrom; }
    int dragSlot() const noexcept { return dragInsert; }
    // The hit of a header or card control at a point ("" none).
    juce::String hitAt (juce::Point<float>) const;
    juce::String census() const;
    void syncKnobs();

    // The master check card's list as painted: one line per check (its name
    // and values boxes, each text wrapped into rows that fit the box's width),
    // then the first failed check's hint, in the list window between the badge
    // row and the ask button. A list taller than its window scrolls (the mouse
    // wheel over the card); no line is ever left out. Panel coordinates, the
    // scroll applied; empty without a valid verdict or off the master chain.
    struct VerdictLayout
    {
        struct Text
        {
            juce::Rectangle<int> box;
            juce::StringArray rows; // one row of text a row height each
            juce::Font font;
        };
        struct Line
        {
            Text name, values;
        };
        juce::Rectangle<int> card, list;
        std::vector<Line> lines;
        Text hint;                    // rows empty without a hint
        juce::Rectangle<float> ask;   // empty on a pass
        int rowHeight = 13, hintRowHeight = 11;
        int contentHeight = 0, scroll = 0, scrollMax = 0;
    };
    VerdictLayout verdictLayout() const;
    // The card's list scrolled to `pixels` from its top (clamped).
    void scrollVerdict (int pixels);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    //==========================================================================
    class RackKnob : public juce::Slider
    {
    public:
        RackKnob (FxRackPanel&, int entry, engine::AutomatableParameter*, juce::Colour, juce::String songKey);
        void paint (juce::Graphics&) override;
        void valueChanged() override;
        void stoppedDragging() override;

        engine::AutomatableParameter* const param;
        const juce::Colour colour;
        const juce::String key; // "" : the knob moves the engine only

    private:
        FxRackPanel& panel;
        const int entry;
    };

    class Module : public juce::Component
    {
    public:
        Module (FxRackPanel&, int index);
        ~Module() override;

        const int index;
        bool vst3 = false, hosted = false, quarantined = false;
        juce::String name;
        std::vector<std::unique_ptr<RackKnob>> knobs;
        bool livePlugin = false;

        struct Header
        {
            juce::Rectangle<float> bypass, remove, left, right, grip;
        };
        static Header headerFor (int width);
        juce::Rectangle<int> noteArea() const;
        juce::PopupMenu contextMenu (std::vector<AddItem>& items) const;
        void runContextMenu (int result, const std::vector<AddItem>& items);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        const SongFx* entry() const;
        FxRackPanel& panel;
        bool dragging = false;
    };

private:
    struct Hit
    {
        juce::Rectangle<float> area;
        juce::String id;
        int arg = 0;
    };
    struct RackViewport : juce::Viewport
    {
        std::function<void()> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }
    };

    // One step (8 a second): knobs follow their parameters, the busy chip.
    void step();
    FrameTick::Steps steps { 8 };
    FrameTick::Subscription frameTick;
    void paintVerdict (juce::Graphics&, juce::Rectangle<int> area);
    juce::Rectangle<int> verdictArea() const;
    VerdictLayout verdictLayoutIn (juce::Rectangle<int> area) const;
    void chip (juce::Graphics&, juce::Rectangle<int>& row, const juce::String& text, juce::Colour colour, bool selected,
               const juce::String& id, int arg);
    void switchTo (Target);
    void pointChanged (int newIndex);
    void postKnobEnd();

    Target shown;
    int lastTrackIndex = 0;
    int pointedIndex = -1;
    int dragFrom = -1, dragInsert = -1;
    std::vector<Hit> hits;
    juce::Point<float> hoverPoint { -1.0f, -1.0f };
    RackViewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<Module>> modules;
    int contentExtent = 2;
    int verdictScroll = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FxRackPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRackPanel)
};

} // namespace veskdaw::rack
