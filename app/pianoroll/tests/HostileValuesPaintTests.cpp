// Songs, takes and pastes can carry any number. Whatever a song file holds,
// the lanes, the roll and the take cards paint it into an image without a
// crash or a hang, read through the song reader (which holds numbers inside
// the model's ranges) and also handed over raw.

#include "arrange/TrackLane.h"
#include "pianoroll/MidiCard.h"
#include "pianoroll/PianoRollEditor.h"
#include "song/SongDiff.h"
#include "song/SongFile.h"
#include "song/SongLimits.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace veskdaw;

namespace
{
juce::String hostileSong (const char* clipLength, const char* gain)
{
    return juce::String (R"({"bpm": 120, "lengthBars": 2.5e307, "tracks": [{"name": "Loop", "source": {"kind": "audio"},
        "gainDb": )") + gain + R"(, "notes": [{"start": 0, "len": 1e308, "pitch": 60}, {"start": 4, "len": 1, "pitch": 64}],
        "audioClips": [{"file": "songs/missing.wav", "startBeat": 0.5, "lengthBeats": )" + clipLength + R"(, "gainDb": )" + gain
           + R"(, "fadeInBeats": 1e308, "fadeOutBeats": 2}]}]})";
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

struct Painted
{
    juce::Image lane, roll, card;
};

Painted paintAll (Song& song, double ppb, double viewStart)
{
    Painted out;
    TrackLane::setInstantForTesting (0);
    TrackLane lane;
    lane.setSize (1018, 80);
    lane.trackIndex = 0;
    lane.set (&song.tracks[0], song.totalBeats());
    lane.setView (viewStart, ppb);
    out.lane = lane.createComponentSnapshot (lane.getLocalBounds());
    TrackLane::setInstantForTesting (-1);

    PianoRollEditor roll;
    roll.setSize (704, 400);
    roll.open (song, 0, false);
    out.roll = roll.createComponentSnapshot (roll.getLocalBounds());

    MidiCard card;
    card.setSize (310, 118);
    TrackDiff diff;
    diff.added = song.tracks[0].notes;
    card.retarget (song, 0, &diff, 1);
    out.card = card.createComponentSnapshot (card.getLocalBounds());
    return out;
}
} // namespace

TEST (HostileValues, LanesRollAndCardsPaintWhateverTheSongHolds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Song plain;
    ASSERT_TRUE (parseSongText (R"({"tracks": [{"name": "Loop", "notes": [{"start": 4, "len": 1, "pitch": 64}]}]})", plain));
    const auto empty = paintAll (plain, 100.0, 0.0);

    for (const char* length : { "1e8", "1e9", "1e308" })
        for (const char* gain : { "0", "3", "1e308" })
        {
            SCOPED_TRACE (juce::String (length) + " beats at " + gain + " dB");
            Song song;
            ASSERT_TRUE (parseSongText (hostileSong (length, gain), song));
            const auto& clip = song.tracks[0].audioClips.at (0);
            EXPECT_LE (clip.lengthBeats, songlimits::maxBeats);
            EXPECT_LE (clip.gainDb, songlimits::maxGainDb);
            EXPECT_TRUE (std::isfinite (song.totalBeats()));

            for (const double ppb : { 100.0, 4000.0 })
                for (const double start : { 0.0, songlimits::maxBeats - 8.0 })
                {
                    const auto painted = paintAll (song, ppb, start);
                    if (start == 0.0 && ppb == 100.0)
                    {
                        EXPECT_GT (differingPixels (painted.lane, empty.lane), 100); // the clip and the long note show
                    }
                }

            // The same values handed over raw, as a paste that skipped the reader would.
            Song raw = song;
            raw.lengthBars = 2.5e307;
            raw.tracks[0].notes[0].len = 1e308;
            raw.tracks[0].audioClips[0].lengthBeats = std::atof (length);
            raw.tracks[0].audioClips[0].gainDb = std::atof (gain);
            raw.tracks[0].audioClips[0].fadeInBeats = 1e308;
            paintAll (raw, 100.0, 0.0);
            paintAll (raw, 4000.0, 1.0e6);
        }
}
