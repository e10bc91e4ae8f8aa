#pragma once
// What a change of the song touched, as a set of bits: the song session says
// it with every change and the window's panel groups each take the bits they
// show (the lanes repaint or are made anew, the ruler, the mix buttons).

namespace veskdaw
{

struct SongChange
{
    enum : int
    {
        lanesRefreshed = 1 << 0, // the same lanes paint the song again
        lanesRebuilt = 1 << 1,   // the lanes are made anew (tracks came or went)
        rulerChanged = 1 << 2,   // sections, tempo or meter points
        transportChanged = 1 << 3, // the tempo label and the title
        mixChanged = 1 << 4,     // faders, pans, mute and solo buttons, group bars, the mixer
    };
};

} // namespace veskdaw
