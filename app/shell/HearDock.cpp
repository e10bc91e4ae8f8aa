#include "HearDock.h"

#include <producer/TakeReview.h>

#include <cmath>

namespace veskdaw
{

HearDock::HearDock()
{
    strip.onSeekFraction = [this] (double f) { seek (f); };
}

void HearDock::showSong()
{
    const auto name = host.songName();
    if (name.isEmpty())
        return;
    strip.clear (name);
    const auto source = hearSourceFor (root, name, host.songFile(), renders);
    if (source.wav != juce::File())
        strip.loadWav (source.wav, host.songBpm(), name, root);
    else if (source.render != juce::File())
        strip.loadRender (source.render, host.songBpm(), name, root);
}

void HearDock::seek (double fraction)
{
    const double beat = std::max (0.0, host.shownBeats() * juce::jlimit (0.0, 1.0, fraction));
    if (host.seek (beat))
        host.status ("-> bar " + juce::String ((int) std::floor (host.shownBarAt (beat)) + 1));
}

void HearDock::layout (juce::Rectangle<int> area, int cornerWidth, bool lanesShown)
{
    strip.cornerWidth = cornerWidth;
    strip.setBounds (lanesShown ? area : juce::Rectangle<int>());
    strip.setVisible (lanesShown && ! area.isEmpty());
}

void HearDock::follow (const TakeReview* review, double beat, bool playing, double viewTotal, double viewStart,
                       double viewEnd)
{
    if (review != nullptr)
    {
        const auto& take = review->take();
        if (take.takePending)
        {
            const auto wav = review->takeFile (".wav");
            const auto written = wav.existsAsFile() ? wav.getLastModificationTime().toMilliseconds() : (juce::int64) 0;
            if (written != 0 && written != takeWritten)
            {
                takeWritten = written;
                strip.loadWav (wav, take.takeSong.bpm, "TAKE - " + host.songName(), root);
            }
        }
        else if (takeWritten != 0)
        {
            takeWritten = 0;
            showSong();
        }
    }

    const double end = host.shownBeats();
    strip.setPlayheadNorm (playing && end > 0.5 ? juce::jlimit (0.0, 1.0, beat / end) : -1.0);
    if (viewTotal > 0.0 && viewEnd > viewStart)
    {
        const double s = juce::jlimit (0.0, 1.0, viewStart / viewTotal);
        const double t = juce::jlimit (0.0, 1.0, viewEnd / viewTotal);
        if (t - s >= 0.999)
            strip.setViewWindow (-1.0, -1.0);
        else
            strip.setViewWindow (s, t);
    }
}

} // namespace veskdaw
