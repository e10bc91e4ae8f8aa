#include "ScoreDock.h"

#include <score/Spelling.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

namespace veskdaw
{

ScoreDock::ScoreDock (Song& s, Host h) : song (s), host (std::move (h))
{
    page.song = &song;
    page.onExport = [this] (const juce::String& kind) { exportAs (kind); };
}

void ScoreDock::clearSelection()
{
    if (! page.takeOnStand)
    {
        page.selectedKeys.clear();
        page.mirrorSelection();
    }
}

void ScoreDock::show (bool on)
{
    shown = on;
    page.song = &song;
    if (on)
    {
        host.closeOtherViews();
        page.setVisible (true);
        ghostSync();
        clearSelection();
        page.layoutDirty = true;
        page.repaint();
    }
    else
        page.setVisible (false);
    host.relayout();
}

void ScoreDock::ghostSync()
{
    const auto take = host.take();
    if (take.song != nullptr && take.diff != nullptr)
    {
        auto marks = score::ghostMarks (*take.diff);
        page.setGhosts (take.song, std::move (marks.added), std::move (marks.removed));
    }
    else
        page.setGhosts (nullptr, {}, {});
}

void ScoreDock::tick()
{
    if (! page.isVisible())
        return;
    const auto take = host.take();
    const bool onShow = take.song != nullptr && take.diff != nullptr;
    const auto seen = onShow ? score::ghostSignature (*take.song, *take.diff, take.auditioned) : juce::String();
    if (seen != takeSeen || onShow != page.takeOnStand)
    {
        takeSeen = seen;
        ghostSync();
    }
}

void ScoreDock::songReplaced()
{
    if (! page.isVisible())
        return;
    clearSelection();
    page.layoutDirty = true;
    page.repaint();
}

void ScoreDock::exportAs (const juce::String& kind)
{
    if (kind == "pdf")
    {
        host.saveNow();
        const auto file = veskdawRoot().getChildFile ("songs").getChildFile (safeFileStem (host.songName()) + "_score.pdf");
        if (page.exportPdf (file))
            host.narrate (1, "score PDF -> " + file.getFileName());
        else
            host.narrate (2, "score PDF failed");
        return;
    }
    // MIDI and MusicXML go out through the connector exports, as the
    // Connectors menu's items do.
    if (kind == "midi")
        host.exportMidi();
    else
        host.exportMusicXml();
}

} // namespace veskdaw
