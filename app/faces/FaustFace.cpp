/*
 * Builds a control panel for a plugin from its automatable parameters alone: one rotary knob per
 * parameter, one of them possibly enlarged as the hero, the rest sorted into named sections by
 * words in their names. A turned knob sets the engine parameter first and then reports through
 * onKnobMoved and onKnobReleased; in the other direction a frame tick copies engine values back
 * into the knobs without notifying. The constructor computes the height, resized places the knobs
 * and paint draws the headings, each with its own copy of the same row arithmetic, so a change to
 * one spacing has to be made in all three.
 */
#include "FaustFace.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace faces
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Returns the position of the first word in the list that occurs anywhere in the name, so list
// order is priority and not the order within the name. The name must already be lower case,
// because the match is case sensitive.
int firstKeyword (const juce::String& lower, std::initializer_list<const char*> words)
{
    int i = 0;
    for (auto* w : words)
    {
        if (lower.contains (w))
            return i;
        ++i;
    }
    return -1;
}

// Five knobs to a row of 100, plus 18 for the heading and 20 for the gap below: 7 knobs make 2
// rows and 238.
int sectionHeight (size_t n) { return 100 * (int) ((n + 4) / 5) + 38; }
} // namespace

// Scores how well a parameter suits the hero place for this kind of skin. The first keyword gives
// 100 and each later one 10 less: for "bass", "Filter Freq" matches the second word and scores 90.
// No match gives 0, which the constructor never accepts, so a "sampler" face has no hero.
int heroScore (const juce::String& kind, const juce::String& paramName)
{
    const auto n = paramName.toLowerCase();
    int i = -1;
    if (kind == "bass") i = firstKeyword (n, { "cutoff", "freq", "drive", "decay" });
    else if (kind == "drum") i = firstKeyword (n, { "punch", "decay", "tune", "snap" });
    else if (kind == "pad") i = firstKeyword (n, { "attack", "motion", "rate", "width" });
    else if (kind == "effect") i = firstKeyword (n, { "mix", "wet", "drive", "amount", "cutoff" });
    else if (kind == "keys") i = firstKeyword (n, { "tone", "bright", "drawbar", "bell" });
    else if (kind == "eq") i = firstKeyword (n, { "gain", "freq", "q" });
    else if (kind == "dynamics") i = firstKeyword (n, { "threshold", "ratio", "attack", "release" });
    else if (kind == "utility") i = firstKeyword (n, { "level", "gain", "pan" });
    else if (kind == "sampler") i = -1;
    else i = firstKeyword (n, { "cutoff", "tone", "decay", "bright" });
    return i < 0 ? 0 : 100 - 10 * i;
}

//==============================================================================
FaceKnob::FaceKnob (engine::AutomatableParameter& p, const Skin& s) : param (p), skin (s)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from twelve o'clock, so the travel is 270 degrees from lower left to
    // lower right. paint uses the same two angles.
    setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    const auto& r = p.getValueRange();
    // An interval of 0 leaves the value continuous, without steps.
    setRange (r.start, r.end, 0.0);
    const double now = p.getCurrentValue();
    // Double-click returns to the value the parameter had when this face was built, not to a
    // default of the plugin.
    setDoubleClickReturnValue (true, now);
    // Silent, so that merely opening a face does not run valueChanged.
    setValue (now, juce::dontSendNotification);
    // The name is also the lookup key of findKnob and the caption that paint draws.
    setName (p.getParameterName());
}

void FaceKnob::valueChanged()
{
    // The engine is set before the listener runs, so the sound follows the knob whether or not
    // anyone is listening.
    param.setParameter ((float) getValue(), juce::sendNotification);
    if (onMoved)
        onMoved (*this);
    // a double-click return or a wheel step is a whole gesture of its own
    if (! dragging && onReleased)
        onReleased (*this);
}

void FaceKnob::startedDragging() { dragging = true; }

// Ends a drag with a single release, however many valueChanged calls came between. It also fires
// when the drag moved nothing, so the listener must accept a release without a move.
void FaceKnob::stoppedDragging()
{
    dragging = false;
    if (onReleased)
        onReleased (*this);
}

juce::String FaceKnob::valueText (double value, double span)
{
    // Narrow ranges show two decimals; wider ones show six significant digits, so with a span of
    // 19980 the value 440.1234 reads "440.123".
    if (std::abs (span) <= 20.0)
        return juce::String (value, 2);
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.6g", value);
    return buf;
}

void FaceKnob::paint (juce::Graphics& g)
{
    const float x = 0.0f, y = 0.0f, w = (float) getWidth();
    // The dial's size comes from the width alone. A section knob 74 wide has r = 28 and the
    // minimum ring width of 3.5; the hero at 112 has r = 47 and a ring of about 5.2.
    const float d = juce::jmax (0.0f, w - 18.0f), r = d / 2.0f;
    const float cx = x + 9.0f + r, cy = y + 9.0f + d / 2.0f;
    const float t = juce::jmax (3.5f, 0.11f * r);
    const auto dial = juce::Rectangle<float> (x + 9.0f, y + 9.0f, d, d);
    const float norm = (float) valueToProportionOfLength (getValue());

    g.setColour (theme::inset);
    g.fillEllipse (dial.expanded (3.0f));
    const auto body = dial.reduced (t + 3.0f);
    g.setGradientFill (juce::ColourGradient (theme::panelHi.brighter (0.12f), 0.0f, dial.getY(), theme::panel.darker (0.25f),
                                             0.0f, dial.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawEllipse (body, 1.0f);
    g.setColour (theme::inset.brighter (0.35f));
    g.drawEllipse (dial.reduced (0.45f * r), 1.0f);

    const juce::PathStrokeType arcStroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, 1.25f * pi, 2.75f * pi, true);
    g.setColour (theme::grid);
    g.strokePath (track, arcStroke);
    // Very near the minimum no arc is drawn, since its rounded ends would still show as a dot.
    if (norm > 0.004f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r, r, 0.0f, 1.25f * pi, 1.25f * pi + 1.5f * pi * norm, true);
        g.setGradientFill (juce::ColourGradient (skin.secondary, dial.getX(), dial.getBottom(), skin.primary, dial.getRight(),
                                                 dial.getY(), false));
        g.strokePath (arc, arcStroke);
    }

    const float angle = 1.25f * pi + 1.5f * pi * norm;
    // Maps a distance from the centre to a point along the knob's angle. Sine gives x and minus
    // cosine gives y because the angle starts at the top and y grows downwards; at norm 0.5 the
    // angle is 2 pi, straight up.
    auto along = [cx, cy, angle] (float dist) {
        return juce::Point<float> (cx + dist * std::sin (angle), cy - dist * std::cos (angle));
    };
    const auto tip = along (r - 1.8f * t);
    // At the layout's sizes only the hero passes this test; section knobs show just the dot at the
    // tip.
    if (r > 30.0f)
    {
        g.setColour (theme::text.withAlpha (0.85f));
        g.drawLine ({ along (0.35f * r), tip }, juce::jmax (2.2f, 0.45f * t));
    }
    g.setColour (skin.primary.withAlpha (0.35f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * t, 2.0f * t).withCentre (tip));
    g.setColour (theme::text);
    g.fillEllipse (juce::Rectangle<float> (0.9f * t, 0.9f * t).withCentre (tip));

    g.setFont (theme::ui (9.5f, 1));
    g.setColour (theme::textDim);
    // Both captions lie below the dial: at width 74 the name takes 70 to 82 and the value 82 to
    // 93, inside the 100 high cell that resized gives.
    g.drawText (getName(), juce::Rectangle<float> (x, y + w - 4.0f, w, 12.0f), juce::Justification::centred, true);
    g.setFont (theme::mono (9.0f));
    g.setColour (skin.primary.brighter (0.15f));
    g.drawText (valueText (getValue(), std::abs (getMaximum() - getMinimum())), juce::Rectangle<float> (x, y + w + 8.0f, w, 11.0f),
                juce::Justification::centred, true);
}

//==============================================================================
const juce::StringArray& FaustFace::sectionOrder()
{
    static const juce::StringArray order { "ENVELOPE", "TONE", "MOTION", "SPACE / DRIVE", "CHARACTER" };
    return order;
}

// The tests run in a fixed order and the first hit wins, so "Filter Attack" is filed under
// ENVELOPE although "filter" is a TONE word, and "LFO Depth" under MOTION before "depth" is tried.
// Names without a known word fall to CHARACTER. Every returned name must also be in sectionOrder,
// or its knobs would get no place.
juce::String FaustFace::sectionFor (const juce::String& paramName)
{
    const auto n = paramName.toLowerCase();
    if (firstKeyword (n, { "attack", "decay", "sustain", "release", "env", "hold", "punch", "tail", "drop" }) >= 0)
        return "ENVELOPE";
    if (firstKeyword (n, { "cutoff", "res", "bright", "tone", "filter", "formant", "color", "colour", "harm", "timbre",
                           "damp", "sizzle", "snap", "shelf", "freq", " q" }) >= 0)
        return "TONE";
    if (firstKeyword (n, { "lfo", "rate", "speed", "wow", "flutter", "vib", "trem", "motion", "detune", "spread",
                           "wobble", "glide" }) >= 0)
        return "MOTION";
    if (firstKeyword (n, { "mix", "wet", "room", "size", "feedback", "time", "delay", "drive", "level", "sat", "width",
                           "depth", "ceiling", "amount" }) >= 0)
        return "SPACE / DRIVE";
    return "CHARACTER";
}

FaustFace::FaustFace (engine::Plugin& plugin, const juce::String& t, const juce::String& o, const juce::String& b)
    : skin (skinFor (t)), title (t), owner (o), badge (b)
{
    const auto params = plugin.getAutomatableParameters();
    engine::AutomatableParameter* hero = nullptr;
    int best = 0;
    for (auto* p : params)
        if (p != nullptr)
        {
            const int s = heroScore (skin.kind, p->getParameterName());
            // Strictly greater, so the first parameter wins a tie and a score of 0 wins nothing.
            if (s > best)
            {
                best = s;
                hero = p;
            }
        }

    for (auto* p : params)
    {
        if (p == nullptr)
            continue;
        auto knob = std::make_unique<FaceKnob> (*p, skin);
        knob->onMoved = [this] (FaceKnob& k) {
            if (onKnobMoved)
                onKnobMoved (k.parameter(), (float) k.getValue());
        };
        knob->onReleased = [this] (FaceKnob&) {
            if (onKnobReleased)
                onKnobReleased();
        };
        addAndMakeVisible (*knob);
        auto* raw = knob.get();
        knobs.push_back (std::move (knob));
        // The count already includes this knob, so the hero is set apart only among the first 24
        // knobs; later than that it is filed in a section like the others. Each knob ends up
        // either as the hero or in exactly one section.
        if (p == hero && knobs.size() <= 24)
            heroKnob = raw;
        else
            sections[sectionFor (p->getParameterName())].push_back (raw);
    }

    // The 228 is the 78 of a face without a hero plus the 150 hero strip. With a hero and 7 knobs
    // in one section the height is 228 + 238 = 466, which leaves 12 free at the bottom.
    int height = heroKnob != nullptr ? 228 : 78;
    for (auto& name : sectionOrder())
        if (auto it = sections.find (name); it != sections.end() && ! it->second.empty())
            height += sectionHeight (it->second.size());
    if (knobs.empty())
        height += 60;
    // Setting the size calls resized, so the sections and the hero must be filled in by now. The
    // width is five columns of 74 plus 12 on either side.
    setSize (394, height);
    // Knobs follow automation and outside changes on the watch beat.
    veskdaw::FrameTick::Client c;
    c.frame = [this] (int frames) {
        if (steps.take (frames) > 0)
            refreshFromParams();
    };
    c.watches = true;
    frameTick = veskdaw::FrameTick::join (std::move (c));
}

FaustFace::~FaustFace()
{
    // The tick goes first because its callback walks the knobs. The hero and section entries are
    // plain pointers into knobs, so they are dropped before the knobs they point to.
    frameTick.reset();
    heroKnob = nullptr;
    sections.clear();
    while (! knobs.empty())
        knobs.pop_back();
}

// The match is exact and case sensitive; of several parameters with one name, the first is
// returned.
FaceKnob* FaustFace::findKnob (const juce::String& paramName) const
{
    for (auto& k : knobs)
        if (k->getName() == paramName)
            return k.get();
    return nullptr;
}

std::map<juce::String, int> FaustFace::sectionCounts() const
{
    std::map<juce::String, int> out;
    for (auto& [name, list] : sections)
        if (! list.empty())
            out[name] = (int) list.size();
    return out;
}

juce::String FaustFace::sectionCensus() const
{
    juce::String s;
    // Listed alphabetically, unlike sectionOrder. Blanks inside a name are replaced so that a
    // blank only separates entries, as in "SPACE_-_DRIVE=3 TONE=2 hero=Cutoff". The hero is not
    // part of any section's count.
    for (auto& name : juce::StringArray { "CHARACTER", "ENVELOPE", "MOTION", "SPACE / DRIVE", "TONE" })
        if (auto it = sections.find (name); it != sections.end() && ! it->second.empty())
            s << name.replaceCharacter (' ', '_').replaceCharacter ('/', '-') << "=" << (int) it->second.size() << " ";
    if (heroKnob != nullptr)
        s << "hero=" << heroKnob->getName().replaceCharacter (' ', '_');
    return s.trim();
}

void FaustFace::refreshFromParams()
{
    // A knob under the mouse is left alone, so automation does not pull it from the user's hand.
    // The others are set silently; a notification would run valueChanged and report automation as
    // the user's own move.
    for (auto& k : knobs)
        if (! k->isMouseButtonDown())
            k->setValue (k->parameter().getCurrentValue(), juce::dontSendNotification);
}

int FaustFace::heroStripHeight() const
{
    // The top 66 are taken by the header and its margin. A face 100 high leaves 34 for the strip;
    // from 216 upwards it gets the full 150.
    const int R = juce::jmax (getHeight(), 66) - 66;
    return heroKnob != nullptr ? juce::jmin (R, 150) : 0;
}

void FaustFace::resized()
{
    const int x = 0, y = 0, w = getWidth();
    const int left = x + 12;
    int top = y + 66;
    // R is the height still free below top. Each step takes no more than R, so in a face that is
    // too short the lower knobs shrink to nothing instead of getting a negative height.
    int R = juce::jmax (getHeight(), 66) - 66;
    if (heroKnob != nullptr)
    {
        const int H = juce::jmin (R, 150);
        heroKnob->setBounds (x + 14, y + 68, 112, juce::jmax (H, 4) - 4);
        top += H;
        R -= H;
    }
    juce::ignoreUnused (w);
    for (auto& name : sectionOrder())
    {
        auto it = sections.find (name);
        if (it == sections.end() || it->second.empty())
            continue;
        const int header = juce::jmin (18, R);
        top += header;
        R -= header;
        const auto& list = it->second;
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Moves down a row before the 6th, 11th and so on: knob index 7 lands in the second
            // row, column 2, at x = 12 + 148 = 160. The last row's height is added after the loop.
            if (i > 0 && i % 5 == 0)
            {
                const int step = juce::jmin (100, R);
                top += step;
                R -= step;
            }
            const int col = (int) (i % 5);
            list[i]->setBounds (left + 74 * col, top, 74, juce::jmin (100, juce::jmax (0, R)));
        }
        const int last = juce::jmin (100, R);
        top += last;
        R -= last;
        const int gap = juce::jmin (20, juce::jmax (0, R));
        top += gap;
        R -= gap;
    }
}

void FaustFace::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = 0.0f, y = 0.0f, w = bounds.getWidth();
    paintBackdrop (g, bounds, skin, 54.0f);

    const juce::Rectangle<float> header (x, y, w, 54.0f);
    g.setColour (theme::panel.darker (0.08f));
    g.fillRect (header);
    g.setGradientFill (juce::ColourGradient (skin.secondary.darker (0.25f).withAlpha (0.85f), x, y,
                                             skin.primary.withAlpha (0.12f), x + w, y + 54.0f, false));
    g.fillRect (header);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawHorizontalLine (0, x, x + w);
    g.setColour (theme::line);
    g.drawHorizontalLine (54, x, x + w);

    {
        const float hue = skin.primary.getHue();
        juce::Path wave;
        for (float px = 14.0f; px < w - 14.0f; px += 2.0f)
        {
            // The ripple stays between 45.5 and 49, inside the header. The hue shifts the slower
            // sine, so skins of different hues get different outlines.
            const float py = 49.0f - 3.5f * std::abs (std::sin (0.055f * px))
                                         * (0.4f + 0.6f * std::abs (std::sin (6.0f * hue + 0.011f * px)));
            if (wave.isEmpty()) wave.startNewSubPath (px, py); else wave.lineTo (px, py);
        }
        g.setColour (skin.primary.withAlpha (0.16f));
        g.strokePath (wave, juce::PathStrokeType (1.3f));
    }

    g.setFont (theme::ui (19.0f, 1));
    g.setColour (theme::text);
    g.drawText (title, juce::Rectangle<float> (16.0f, 6.0f, w - 120.0f, 26.0f), juce::Justification::centredLeft, true);
    g.setFont (theme::mono (9.5f));
    g.setColour (theme::textDim);
    g.drawText (badge + " - " + juce::String ((int) knobs.size()) + " live params - track: " + owner,
                juce::Rectangle<float> (16.0f, 32.0f, w - 120.0f, 12.0f), juce::Justification::centredLeft, false);

    {
        const auto chipFont = theme::ui (9.0f, 1);
        const float tw = theme::measure (chipFont, skin.kind);
        // The chip is as wide as its text plus 16, which keeps its right edge 14 from the border
        // for any kind.
        const juce::Rectangle<float> chip (x + w - tw - 30.0f, y + 18.0f, tw + 16.0f, 18.0f);
        g.setColour (skin.primary.withAlpha (0.16f));
        g.fillRoundedRectangle (chip, 9.0f);
        g.setColour (skin.primary.withAlpha (0.33f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 9.0f, 1.0f);
        g.setFont (chipFont);
        g.setColour (skin.primary.brighter (0.2f));
        g.drawText (skin.kind, chip, juce::Justification::centred, false);
    }

    const float W = juce::jmax (0.0f, w - 24.0f);
    float top = y + 66.0f;
    float R = (float) juce::jmax (getHeight(), 66) - 66.0f;
    if (heroKnob != nullptr)
    {
        const float H = (float) heroStripHeight();
        // The caption gets only what the strip has beyond 52: all 16 at the full 150, 8 at 60, and
        // none at 52 or less. The hint below takes from what remains.
        const float capH = juce::jmin (16.0f, juce::jmax (H, 52.0f) - 52.0f);
        g.setFont (theme::ui (11.0f, 1));
        g.setColour (skin.primary.withAlpha (0.85f));
        const juce::Rectangle<float> cap (x + 170.0f, y + 92.0f, juce::jmax (w - 24.0f, 158.0f) - 158.0f, capH);
        g.drawText ("THE " + heroKnob->getName().toUpperCase(), cap, juce::Justification::centredLeft, true);
        g.setFont (theme::ui (10.0f));
        g.setColour (theme::textDim);
        const float left = juce::jmax (0.0f, H - 52.0f - capH);
        g.drawText ("this voice's money knob - grab it first", cap.withY (cap.getBottom()).withHeight (juce::jmin (14.0f, left)),
                    juce::Justification::centredLeft, true);
        g.setColour (theme::line);
        g.drawHorizontalLine ((int) (y + 64.0f + H), x + 12.0f, x + 12.0f + W);
        top += H;
        R -= H;
    }
    for (auto& name : sectionOrder())
    {
        auto it = sections.find (name);
        if (it == sections.end() || it->second.empty())
            continue;
        const float headerH = juce::jmin (18.0f, R);
        const auto font = theme::ui (9.0f, 1);
        g.setFont (font);
        g.setColour (skin.primary.withAlpha (0.75f));
        g.drawText (name, juce::Rectangle<float> (x + 12.0f, top, W, headerH), juce::Justification::bottomLeft, false);
        g.setColour (theme::line);
        g.drawHorizontalLine ((int) (top + headerH - 4.0f), x + 12.0f + theme::measure (font, name) + 8.0f, x + 12.0f + W);
        // Matches one section of resized: rows of 100 plus the gap of 20, so 7 knobs take 220
        // below the heading. If the two differed, headings would drift away from their knobs.
        const float body = juce::jmin (R - headerH, (float) (100 * (int) ((it->second.size() + 4) / 5) + 20));
        top += headerH + body;
        R -= headerH + body;
    }
    if (knobs.empty())
    {
        g.setFont (theme::ui (12.0f));
        g.setColour (theme::textMute);
        g.drawText ("this voice exposes no control zones", getLocalBounds(), juce::Justification::centred, false);
    }
}
} // namespace faces
