#pragma once
// The score's page geometry: the sheet, one column per distinct onset of each
// measure (shared by every staff), measure widths, the breaking of measures
// into systems and the stretching of full ones, the vertical place of every
// staff, the staff-label, note-head and tie lists, and the conversions
// between beats and page x. A pure function of the model and a few page
// values; painting and pointer handling only read it.
//
// Lengths are page pixels, y grows downward, page y 0 is the top of the
// unscrolled content. The staff space sp is `scale` pixels; a staff position
// p lies at top-line y + (8 - p) * sp / 2 and a note head is 1.25 sp wide,
// its column x being the head's left edge.

#include "score/Model.h"

#include <vector>

namespace score
{

struct Box
{
    float x = 0, y = 0, w = 0, h = 0;

    bool contains (float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct MeasGeo
{
    int sys = 0;
    float x = 0;
    float w = 0;
    std::vector<double> beats; // distinct onsets from the measure start, ascending
    std::vector<float> xs;     // head left edge of each onset
    float endX = 0;
};

struct SysGeo
{
    int first = 0;
    int count = 0;
    float y = 0;
    float height = 0;
    std::vector<float> staffY; // top-line y of each staff, model order
};

struct LabelHit
{
    Box label, mute, solo;
    int staff = 0;
    int sys = 0;
};

struct Hit
{
    Box box;
    SrcRef src;
    int staff = 0, measure = 0, voice = 0, element = 0, head = 0;
};

struct TiePair
{
    int staff = 0, voice = 0, fromMeasure = 0, fromElement = 0, toMeasure = 0, toElement = 0;
};

// What layout reads of the page besides the model.
struct PageParams
{
    float scale = 5.0f;      // staff space in pixels
    bool printMode = false;
    int fixedWidth = 0;      // layout width when above 0
    bool takeOnStand = false;
    int width = 0;           // component size
    int height = 0;
    double scrollY = 0.0;    // clamped into the new content by layout
};

class Layout
{
public:
    float scale = 5.0f;
    float paperW = 0, paperX = 0, contentX = 58;
    std::vector<MeasGeo> meas;
    std::vector<SysGeo> systems;
    std::vector<LabelHit> labelHits;
    std::vector<Hit> hits;
    std::vector<TiePair> ties;
    double totalHeight = 0.0;
    double scrollY = 0.0;
    double visibleHeight = 40.0; // V: the page view's height
    double scrollEnd = 1.0;      // the scrollbar's range is 0 .. scrollEnd

    // Rebuilds every member from the model; calls buildHitsAndTies last.
    void layout (const Model& model, const PageParams& page);
    // Appends the head boxes and tie pairs (layout has emptied both lists).
    void buildHitsAndTies (const Model& model);

    // x of a beat given from the start of measure m (m clamped to the measures).
    float beatToX (int measure, double beatInMeasure) const;
    // The absolute beat at x inside measure m's column; the inverse of beatToX.
    double xToBeat (int measure, float x) const;
    // Index of the measure that holds an absolute beat.
    int measureAtBeat (double beat) const;

    double measureStart (int measure) const;
    double measureLength (int measure) const;
    // The system's beat span [start, end): 0 and 4 with no staves.
    double systemStartBeat (int system) const;
    double systemEndBeat (int system) const;

    // The y of the beam line of e's beam at stemX, in system `system`: a
    // slope of at most one staff space, every stem at least 3.5 sp long.
    // 0 when e has no beam or the beam is out of range.
    float beamTipY (const Model& model, int system, int staff, int measure, const Element& e, float stemX) const;

    // Index of the first onset of measure m within 1e-4 beat of start, -1 when none.
    int onsetIndex (int measure, double start) const;
    // The stem x of an element standing at column x.
    float stemX (const Element& e, float x) const { return e.stemUp ? x + 1.25f * scale - 0.6f : x + 0.6f; }
    // The y of staff position p on a staff whose top line is at t.
    float posY (float t, int p) const { return t + (float) (8 - p) * scale * 0.5f; }

private:
    bool hasStaves = false;
    std::vector<double> starts, lengths;
};

} // namespace score
