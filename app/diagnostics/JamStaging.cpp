/*
 * Stages the jam's strip and dock for the snapshot mode and reads their state back as one line of
 * text. An offline jam is run by hand: startOfflineJam puts the player in before it toggles the
 * dock. Each pumpOfflineJam call then pulls a second through pullOneSecond, or nothing while no
 * first phrase has been timed.
 */
#include "diagnostics/JamStaging.h"

#include <jam/JamDock.h>
#include <jam/JamSession.h>
#include <jam/JamStrip.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace veskdaw
{

void stageJamStrip (JamStrip& s)
{
    s.model.reset();
    s.model.live = false;
    s.repaint();
    s.markFollow (1);
    s.addBlock (0, 0, 2, false);
    s.addBlock (1, 8, 1, false);
    s.addBlock (2, 12, 1, true);
    s.addPunch (4);
    double played = 0.0;
    // With blocks of 2 bars and 1 bar this gives 2 * 4 + 1 * 0.5 * 4 = 10 beats.
    if (! s.model.blocks.empty())
        played = s.model.blocks[0].bars * 4.0;
    if (s.model.blocks.size() >= 2)
        played += s.model.blocks[1].bars * 0.5 * 4.0;
    if (std::abs (played - s.model.playedBeats) > 0.01)
    {
        s.model.playedBeats = played;
        s.repaint();
    }
}

juce::String jamStateLine (const juce::String& jamButtonText, const JamSession& session, const JamStrip& strip)
{
    const auto kept = session.takeName();
    return "btn=" + jamButtonText + " running=" + juce::String (session.isRunning() ? 1 : 0)
           + " ending=" + juce::String (session.isEnding() ? 1 : 0) + " phrases="
           + juce::String ((int) session.phrases().size()) + " kept=" + (kept.isEmpty() ? juce::String ("-") : kept)
           + " " + strip.dump();
}

void pullOneSecond (juce::AudioSource& source)
{
    juce::AudioBuffer<float> scratch (2, 4410);
    for (int i = 0; i < 10; ++i)
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, 4410));
}

void startOfflineJam (JamDock& dock)
{
    dock.genreBox.setText ("house", juce::dontSendNotification);
    dock.setOfflinePlayer();
    dock.toggle();
}

void pumpOfflineJam (JamDock& dock)
{
    if (auto* p = dock.getPlayer(); p != nullptr && dock.getSession().firstPhraseMs() > 0.0)
        pullOneSecond (*p);
}

// Sent synchronously, the change has reached the box's listeners before this returns; text that
// matches no item leaves the selection as it was.
void pickItem (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
            box.setSelectedItemIndex (i, juce::sendNotificationSync);
}

} // namespace veskdaw
