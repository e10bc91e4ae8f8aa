#pragma once
// The time machine pane: the song's versions, newest first, as cards on a
// storyline rail under a NOW card for the working state, with day
// separators, a scope choice (this song / all songs), lane chips that filter
// to the versions that touched one lane and, once statistics are in, a graph
// band of the versions over time. A click, a graph dot or Up/Down stage a
// version through onPick; NOW, Up from the newest card, Escape and the close
// mark leave it. The panel owns no file and runs no process: the hub fills
// it with setRows and answers its three callbacks. Message thread.

#include "conversation/SongHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace veskdaw
{

class HistoryPanel : public juce::Component
{
public:
    using Row = HistoryRow;
    using Strip = HistoryStrip;
    using Pt = HistoryPt;

    struct Item
    {
        int type = 0;   // 0 the NOW card, 1 a day separator, 2 a version card
        int row = -1;
        int y = 0, h = 0;
        juce::String label;
    };
    struct GDot
    {
        int row = -1;
        float x = 0, y = 0;
        bool marker = false;
    };

    HistoryPanel();

    std::function<void (const juce::String& sha, const juce::String& path)> onPick;
    std::function<void (bool allSongs)> onScope;
    std::function<void()> onClose;

    void setRows (std::vector<Row> rows, const juce::String& songName, bool allSongs, const juce::String& summary,
                  const juce::StringArray& lanes);
    void setFilter (const juce::String& lane);
    void scrollToSha (const juce::String& sha);
    void setSelectedSha (const juce::String& sha) { selectedSha = sha; repaint(); }
    void tick();

    // Read access (the hub, the snapshot census, tests).
    const std::vector<Row>& getRows() const noexcept { return rows; }
    const std::vector<Item>& getItems() const noexcept { return items; }
    const juce::String& getSelectedSha() const noexcept { return selectedSha; }
    const juce::String& getFilter() const noexcept { return filterLane; }
    bool isAllSongs() const noexcept { return allSongs; }
    float getScrollY() const noexcept { return scrollY; }
    int getContentHeight() const noexcept { return contentHeight; }
    bool graphShown() const;
    int listTop() const;

    void rebuildLayout();
    int itemAt (juce::Point<int>) const;
    std::vector<GDot> graphDots() const;
    int visibleChips() const;
    int chipW (int index) const;
    juce::String dayLabel (juce::int64 epoch) const;
    juce::String cleanSubject (const Row&) const;
    juce::Image stripImage (const Row&, int w, int h);
    // The local day number of an epoch (seconds), or -1 for none.
    static juce::int64 localDay (juce::int64 epoch);
    // "now" for the day labels (tests set it); 0 = the clock.
    juce::int64 nowEpoch = 0;

    void paint (juce::Graphics&) override;
    void resized() override { rebuildLayout(); }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    bool passesFilter (const Row&) const;
    bool isGraphRow (const Row&) const;
    int visibleHeight() const;
    void clampScroll();
    int considered() const;
    int chipX (int index) const;
    juce::Colour kindColour (int kind) const;
    juce::Colour laneColour (const juce::String& name) const;
    int nearestDot (juce::Point<float>) const;
    void pick (int row);

    void paintHeader (juce::Graphics&);
    void paintChips (juce::Graphics&);
    void paintGraph (juce::Graphics&);
    void paintList (juce::Graphics&);
    void segAt (juce::Graphics&, juce::Rectangle<float>, const juce::String&, juce::Colour, bool active);
    void paintEmpty (juce::Graphics&, juce::Rectangle<float>);
    void paintNow (juce::Graphics&, juce::Rectangle<float>);
    void paintSep (juce::Graphics&, juce::Rectangle<float>, const juce::String&);
    void paintCard (juce::Graphics&, juce::Rectangle<float>, int itemIndex);
    void paintDiffBars (juce::Graphics&, juce::Rectangle<float>, const Row&);
    void paintStrip (juce::Graphics&, juce::Rectangle<float>, const Row&, bool selected, bool hovered);

    std::vector<Row> rows;
    std::vector<Item> items;
    std::map<juce::String, juce::Image> stripCache;
    juce::StringArray lanes;
    juce::String songName, summary, filterLane, selectedSha;
    bool allSongs = false;
    int contentHeight = 0;
    int hoverItem = -1, hoverDot = -1;
    float scrollY = 0.0f;
    float anim = 0.0f;
};

} // namespace veskdaw
