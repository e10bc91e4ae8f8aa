// The keyboard self-test's checks of the drop protocol, the face frame and
// the live view's grid and pads. The grids and the frame are their own, over
// a copy of the song: the user's song and the window's panels are left as
// they are.

#include "diagnostics/KeyboardSelfTest.h"

#include <arrange/LiveGrid.h>
#include <arrange/ScenePads.h>
#include <faces/Chrome.h>
#include <faces/Skin.h>

namespace veskdaw
{

void checkDrops (CheckLog& log, KeyboardCheckHost& host)
{
    // A browser sound dropped on a lane swaps its source, on the empty
    // canvas below the ruler it mints a track.
    auto& song = host.testSong();
    if (song.tracks.empty())
        song.tracks.emplace_back();
    host.testRebuildLanes();
    if (host.keysDropOnLane ("INSTRUMENTS\nbass_warm", { 260, 10 }))
        log.check ("drop a sound ON a lane = the track's source swaps (drop protocol)",
                   ! song.tracks.empty() && song.tracks[0].source.id == "bass_warm" && song.tracks[0].source.kind == "faust");
    const auto tracks = song.tracks.size();
    host.keysDropOnCanvas ("INSTRUMENTS\nbrass_stab", { 200, 30 });
    log.check ("drop on the empty canvas = a NEW track minted (drop protocol)",
               song.tracks.size() == tracks + 1 && song.tracks.back().source.id == "brass_stab");
}

void checkFaceFrame (CheckLog& log)
{
    // A face taller than the window allows scrolls inside a capped frame.
    auto* tall = new juce::Component();
    tall->setSize (394, 5000);
    faces::Chrome frame (tall, true, faces::skinFor ("keytest"), "rig", {});
    log.check ("tall face caps the window (760 body + chrome)", frame.getHeight() < 795);
    log.check ("capped face SCROLLS - all 5000px of knobs stay reachable",
               frame.scrolls() && frame.getContent() != nullptr && frame.getContent()->getHeight() == 5000);
}

void checkGridEdgesAndPads (CheckLog& log, const Song& current)
{
    // A small grid over 14 rows: the edges scroll it.
    Song copy = current;
    copy.tracks.resize (14);
    LiveGrid grid;
    grid.song = &copy;
    grid.setBounds (0, 0, 520, 320);
    grid.scrollX = grid.scrollY = 0;
    const int w = grid.getWidth(), h = grid.getHeight();
    const bool right = grid.edgeAutoScroll ({ w - 6, h / 2 });
    log.check ("right edge pulls scenes into view", right && grid.scrollX > 0);
    const bool bottom = grid.edgeAutoScroll ({ 240, h - 6 });
    log.check ("bottom edge pulls rows into view", bottom && grid.scrollY > 0);

    // 20 scenes on a 400-px strip: pages of 8.
    PadGrid pads;
    pads.onPadCount = [] { return 20; };
    pads.setBounds (0, 0, 400, 56);
    log.check ("20 scenes fold into 3 pad pages", pads.paging().pages() == 3);
    pads.page = 1;
    log.check ("page 2 pad 1 = scene 9 (absolute)", pads.padAt ({ 10, 28 }) == 8);
}

} // namespace veskdaw
