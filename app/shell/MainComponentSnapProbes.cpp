// MainComponent: the staging steps and probes of the snapshot mode's default
// capture run. Each stages a state the user reaches by hand (a zoom, the help
// overlay, folded groups, a moved automation point, a playing look) or reads
// the layout back as one line of labelled fields that scripts compare.

#include "MainComponent.h"

namespace
{
juce::String flag (bool v) { return v ? "1" : "0"; }
} // namespace

void MainComponent::snapZoom (double startBeat, double pixelsPerBeat)
{
    viewStart = startBeat;
    pxPerBeat = pixelsPerBeat;
    applyViewport();
}

void MainComponent::snapShowHelp (bool shown)
{
    helpShown = shown;
    repaint();
}

bool MainComponent::snapTrackColour (int track, const juce::String& colour)
{
    if (track < 0 || track >= (int) store.song.tracks.size())
        return false;
    store.song.tracks[(size_t) track].color = colour;
    rebuildLanes();
    return true;
}

void MainComponent::snapRowDensity (float density)
{
    rowScale = density;
    resized();
}

void MainComponent::snapScrollLanes (double fraction)
{
    if (! vScroll.isVisible())
        return;
    const double end = vScroll.getMaximumRangeLimit();
    vScroll.setCurrentRangeStart (fraction * (end - vScroll.getCurrentRangeSize()), juce::sendNotificationAsync);
}

juce::String MainComponent::snapOverflowCensus()
{
    const auto area = layout.lanesViewport;
    const int top = area.getY(), bottom = area.getBottom();
    int shown = 0, off = 0, banded = 0, bleed = 0, barBleed = 0;
    for (const auto& lane : lanes)
    {
        if (! lane->isVisible() || lane->getWidth() == 0)
        {
            ++off;
            continue;
        }
        ++shown;
        // The band the lane paints within: its first visible row and where
        // its visible part ends, both from the lane's top.
        const int offset = lane->bandTop, visible = lane->bandBottom;
        if (offset > 0 || visible < lane->getHeight())
            ++banded;
        bool out = lane->getY() + offset < top - 1 || lane->getY() + juce::jmin (lane->getHeight(), visible) > bottom + 1;
        // Its controls count too: each visible one lies inside the lane area.
        for (auto* child : lane->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
            {
                const auto b = child->getBounds().translated (lane->getX(), lane->getY());
                out = out || b.getY() < top - 1 || b.getBottom() > bottom + 1;
            }
        if (out)
            ++bleed;
    }
    for (const auto& bar : groupBars)
        if (bar->isVisible() && bar->getWidth() > 0 && (bar->getY() < top - 1 || bar->getBottom() > bottom + 1))
            ++barBleed;

    juce::String s;
    s << "lanes=" << (int) lanes.size() << " vis=" << shown << " off=" << off << " banded=" << banded
      << " bleed=" << bleed << " barbleed=" << barBleed << " hist=" << flag (historyPanel.isVisible())
      << " scale=" << juce::String (rowScale, 2);
    return s;
}

juce::String MainComponent::snapLaneCensus()
{
    int modeled = 0;
    for (const auto& lane : lanes)
        modeled += (lane->getTrack && lane->getTrack() != nullptr) ? 1 : 0;
    const auto& t = review->take();
    juce::String s;
    s << "lanes=" << (int) lanes.size() << " modeled=" << modeled << " auditioning=" << flag (t.auditionTake)
      << " streaming=" << flag (t.ghostShown);
    return s;
}

void MainComponent::snapAuditionOn()
{
    // The roll the ghost stage opened closes first, as the user would.
    closeRoll();
    if (! review->take().auditionTake)
        review->toggleAudition();
}

juce::String MainComponent::snapDeckLayout()
{
    return deck.layoutTruth();
}

void MainComponent::snapDeckEars (double peakDb, int clipCount, double lufs)
{
    deck.setEars (peakDb, clipCount, lufs);
    deck.repaint();
}

juce::String MainComponent::snapManyDump() const
{
    juce::String s;
    s << "groups=" << (int) groups.size();
    for (const auto& group : groups)
        s << " " << group.key << ":" << group.count << (foldedGroups.count (group.key) > 0 ? "(folded)" : "");
    int shown = 0;
    for (const auto& lane : lanes)
        shown += lane->getHeight() > 0 ? 1 : 0;
    s << " lanes=" << (int) lanes.size() << " vis=" << shown << " hidden=" << (int) lanes.size() - shown;
    return s;
}

void MainComponent::snapFoldAllGroups (bool folded)
{
    // The run saves nothing: the song's kept fold state stays as it was.
    for (const auto& group : groups)
    {
        if (folded)
            foldedGroups.insert (group.key);
        else
            foldedGroups.erase (group.key);
    }
    syncGroupBars();
    resized();
    refreshGhostGlass();
}

bool MainComponent::snapEditAutomation (int track, int autoLane, int point, double beat, double value)
{
    if (track < 0 || track >= (int) store.song.tracks.size() || track >= (int) lanes.size())
        return false;
    auto& automation = store.song.tracks[(size_t) track].automation;
    if (autoLane < 0 || autoLane >= (int) automation.size())
        return false;
    auto& points = automation[(size_t) autoLane].points;
    if (point < 0 || point >= (int) points.size())
        return false;
    points[(size_t) point].beat = beat;
    points[(size_t) point].v = value;
    auto& lane = *lanes[(size_t) track];
    lane.markDirty();
    lane.repaint();
    return true;
}

void MainComponent::snapAlive()
{
    const double end = store.song.totalBeats();
    for (size_t i = 0; i < lanes.size(); ++i)
    {
        auto& lane = *lanes[i];
        const float level = -4.0f - 5.0f * (float) (i % 5);
        lane.meterLevels.meterDb = level;
        lane.meterLevels.holdDb = level + 2.5f;
        lane.playheadBeat = juce::jmax (4.0, 0.35 * end);
        lane.repaint();
    }
    playBtn.setButtonText ("Stop");
    playBtn.beatPhase = [] { return 0.22f; };
    repaint();
}

void MainComponent::snapPromptText (const juce::String& text)
{
    setPromptText (text);
    // The editor reports its change later; the row grows now, as the
    // capture that follows must show it.
    if (auto& editor = promptBox.getEditor(); editor.onTextChange)
        editor.onTextChange();
}
