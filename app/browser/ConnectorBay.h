#pragma once
// The connector bay: a panel over the whole window offering every import
// (left column) and export (right column) as a tile. A click on a tile hands
// its id to the window through onPick; a click outside the card, the close
// button or Escape calls onClose. The bay changes nothing itself.
//
// Its geometry is a window-free function of the bay's size (layoutFor), so
// the hit areas are known without painting.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

class ConnectorBay : public juce::Component
{
public:
    struct Tile
    {
        const char* id;
        const char* badge;
        const char* title;
        const char* blurb;
    };

    struct Hit
    {
        juce::Rectangle<float> area;
        juce::String id;
    };

    struct Layout
    {
        juce::Rectangle<float> card, inner, close;
        juce::Rectangle<float> importColumn, exportColumn;
        float titleBand = 0.0f, footerHeight = 0.0f;
        std::vector<Hit> hits; // close first, then the import and the export tiles
    };

    static const std::vector<Tile>& imports();
    static const std::vector<Tile>& exports();

    // The card, columns and hit areas for a bay of w x h px.
    static Layout layoutFor (float w, float h);
    // The tile rectangles of one column of n tiles below its 20 px heading.
    static std::vector<juce::Rectangle<float>> columnTiles (juce::Rectangle<float> column, int n);

    // The id under a point of the given layout (close or a tile), else empty.
    static juce::String hitAt (const Layout&, juce::Point<float>);

    ConnectorBay();

    std::function<void (const juce::String& id)> onPick;
    std::function<void()> onClose;

    // Shows the bay for a song, in front and with the keyboard focus.
    void open (const juce::String& songName);
    void setSongName (const juce::String& name) { songName = name; repaint(); }
    // The hovered id (snapshot probes set it to show a lit tile).
    void setHovered (const juce::String& id);
    const juce::String& hovered() const noexcept { return hoveredId; }
    const std::vector<Hit>& hits() const noexcept { return lastHits; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void paintColumn (juce::Graphics&, juce::Rectangle<float> area, const juce::String& heading,
                      const std::vector<Tile>& tiles, bool exportColumn);

    std::vector<Hit> lastHits;
    juce::Rectangle<float> cardArea;
    juce::String songName, hoveredId;
};

} // namespace veskdaw
