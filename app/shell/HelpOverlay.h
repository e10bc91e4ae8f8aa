#pragma once
// The "EVERY GESTURE" help card: every keymap action that is not an alias
// and every mouse gesture of a fixed table, grouped into three columns.
// HelpOverlay::build turns the keymap's actions into the rows and sizes
// (no window needed); HelpOverlay::paint draws them over the window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Keymap;

namespace veskdaw
{
struct HelpOverlay
{
    // One keymap action as the card reads it.
    struct Action
    {
        juce::String description;
        juce::String group;
        int section = 0;             // the column, 0 or 1
        juce::String keyLabel;
        bool alias = false;
    };

    // The keymap's actions in order: label, group, help column, key text, and
    // hidden actions (aliases) marked as such.
    static std::vector<Action> actionsFrom (const Keymap&);

    struct Gesture
    {
        int column;
        const char* group;
        const char* key;
        const char* description;
    };
    static const std::vector<Gesture>& gestures();

    struct Row
    {
        int column = 0;
        bool header = false;
        juce::String key;            // empty for a group header
        juce::String text;           // the group name of a header, else the description
        bool isHeader() const { return header; }
    };

    struct Model
    {
        std::vector<juce::String> groups; // in order of first appearance
        std::vector<Row> rows;
        float columnHeight[3] = { 0, 0, 0 };
        float hmax = 0;
        // sizes for a window of the given size
        int windowWidth = 0, windowHeight = 0;
        int columnWidth = 0;
        float scale = 1, fontFactor = 1;
        juce::Rectangle<float> card;
    };

    static Model build (const std::vector<Action>& actions, int windowWidth, int windowHeight);
    // Dims the whole graphics context and draws the card over it.
    static void paint (juce::Graphics&, const Model&);
    // Only the card and its rows, on a transparent context.
    static void renderCard (juce::Graphics&, const Model&);
};

// A component that paints the card over its whole bounds (for a window that
// shows it as a child, and for tests).
class HelpOverlayView : public juce::Component
{
public:
    std::vector<HelpOverlay::Action> actions;
    void paint (juce::Graphics& g) override;
};
} // namespace veskdaw
