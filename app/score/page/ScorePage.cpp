#include "score/page/ScorePage.h"

#include "commands/look/Theme.h"
#include "score/Spelling.h"
#include "score/page/ScorePdf.h"
#include "song/AtomicFile.h"
#include "song/JsonDom.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

namespace
{
constexpr int toolbarH = 34;
constexpr float minScale = 3.2f, maxScale = 10.0f;

double roundAway (double v) { return v < 0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5); }

std::vector<int> staffTracks (const score::Staff& s)
{
    if (! s.tracks.empty())
        return s.tracks;
    return { s.track };
}
} // namespace

ScorePage::ScorePage()
{
    setWantsKeyboardFocus (true);
    setOpaque (true);
    addAndMakeVisible (scrollbar);
    scrollbar.setAutoHide (false);
    scrollbar.addListener (this);

    const auto editor = [this] (juce::TextEditor& ed, const juce::String& hint) {
        ed.setFont (theme::ui (12, 0));
        ed.setTextToShowWhenEmpty (hint, theme::textMute);
        ed.setSelectAllWhenFocused (true);
        addAndMakeVisible (ed);
    };
    editor (vibeEditor, "vibe: cinematic bloom...");
    editor (instrumentEditor, "instruments: banjo lead...");

    composeBtn.setComponentID ("primary");
    composeBtn.setTooltip ("produce the song FROM these notes: the agent keeps them as written and builds around them");
    composeBtn.onClick = [this] { compose(); };
    midiBtn.setTooltip ("download the score as a Standard MIDI File");
    xmlBtn.setTooltip ("download the score as MusicXML (opens in any notation app)");
    pdfBtn.setTooltip ("print the engraved score to a PDF (A4 pages)");
    const auto exporter = [this] (juce::TextButton& b, const char* kind) {
        b.onClick = [this, kind] {
            if (onExport)
                onExport (kind);
        };
    };
    exporter (midiBtn, "midi");
    exporter (xmlBtn, "xml");
    exporter (pdfBtn, "pdf");
    for (auto* b : { &composeBtn, &midiBtn, &xmlBtn, &pdfBtn })
        addAndMakeVisible (b);

    loadPrefs();
    // Frames only while the page shows a playing song.
    FrameTick::Client c;
    c.moving = [this] { return isShowing() && isPlaying && isPlaying(); };
    c.frame = [this] (int frames) {
        for (int i = steps.take (frames); i > 0; --i)
            followStep();
    };
    frameTick = FrameTick::join (std::move (c));
}

ScorePage::~ScorePage()
{
    frameTick.reset();
    scrollbar.removeListener (this);
}

// ---- preferences -------------------------------------------------------------

juce::File ScorePage::prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/score_prefs.json");
}

void ScorePage::loadPrefs()
{
    const auto file = prefsFile();
    if (! file.existsAsFile() || file.getSize() > 65536)
        return;
    const auto text = file.loadFileAsString().toStdString();
    json::Document doc;
    if (! doc.parse (text.data(), text.size(), 16) || doc.node (0).type != json::Type::Object)
        return;
    if (auto p = doc.find (0, "paper"); p != 0 && doc.node (p).type == json::Type::Bool)
        paper = doc.node (p).boolValue;
    if (auto s = doc.find (0, "scale"); s != 0 && (doc.node (s).type == json::Type::Int || doc.node (s).type == json::Type::Double))
    {
        const double v = doc.node (s).number();
        if (std::isfinite (v))
            scale = (float) juce::jlimit ((double) minScale, (double) maxScale, v);
    }
}

void ScorePage::savePrefs() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("paper", paper);
    o->setProperty ("scale", (double) scale);
    const auto text = juce::JSON::toString (juce::var (o.get()), true, 15) + "\r\n";
    writeTextAtomically (prefsFile(), text);
}

// ---- model and layout ----------------------------------------------------------

void ScorePage::syncPainter()
{
    painter.song = song;
    painter.scale = scale;
    painter.paper = paper;
    painter.takeOnStand = takeOnStand;
    painter.width = getWidth();
    painter.height = getHeight();
    painter.scrollY = scrollY;
    painter.focusTrack = focusTrack;
    painter.selectedKeys = selectedKeys;
    painter.hoverKey = hoverKey;
    painter.getPlayhead = getPlayhead;
    painter.isPlaying = isPlaying;
    painter.titleText = titleText;
    painter.trackColour = trackColour;
    painter.loopRange = loopRange;
    painter.isMuted = isMuted;
    painter.isSoloed = isSoloed;
}

void ScorePage::rebuildIfNeeded()
{
    if (! layoutDirty || song == nullptr)
        return;
    layoutDirty = false;
    score::Options o;
    o.grid = displayGrid;
    o.mergeDrums = mergeDrums;
    if (takeOnStand && standSong != nullptr)
    {
        o.stand = standSong;
        o.ghostAdded = &ghostAdded;
        o.ghostRemoved = &ghostRemoved;
    }
    auto m = score::buildModel (*song, o);
    if (focusTrack != -2)
    {
        std::vector<score::Staff> kept;
        for (const auto& s : m.staves)
            if ((focusTrack == -1 && s.drums && s.track == -1) || s.track == focusTrack)
                kept.push_back (s);
        if (kept.empty())
            focusTrack = -2;
        else
        {
            m.staves = std::move (kept);
            m.lyricStaff = -1;
            for (int i = 0; i < (int) m.staves.size(); ++i)
            {
                const auto n = m.staves[(size_t) i].name.toLowerCase();
                if (n.contains ("vocal") || n.contains ("vox") || n.contains ("voice") || n.contains ("sing"))
                {
                    m.lyricStaff = i;
                    break;
                }
            }
        }
    }
    painter.model = std::move (m);
    syncPainter();
    painter.layout();
    scrollY = painter.scrollY;
    syncScrollbar();
}

double ScorePage::maxScroll() const
{
    return std::max (0.0, geo().totalHeight - toolbarH - visibleHeight());
}

void ScorePage::syncScrollbar()
{
    scrollbar.setRangeLimits (0.0, std::max (geo().totalHeight - toolbarH, visibleHeight()), juce::dontSendNotification);
    scrollbar.setCurrentRange (scrollY, visibleHeight(), juce::dontSendNotification);
}

void ScorePage::scrollToBeat (double b)
{
    const auto& g = geo();
    if (g.systems.empty() || g.meas.empty())
        return;
    const int m = juce::jlimit (0, (int) g.meas.size() - 1, g.measureAtBeat (b));
    const int sys = juce::jlimit (0, (int) g.systems.size() - 1, g.meas[(size_t) m].sys);
    const auto& s = g.systems[(size_t) sys];
    const double V = visibleHeight();
    const double T = s.y - scrollY;
    if (T >= 40 && T + s.height <= getHeight() - 40)
        return;
    scrollY = juce::jlimit (0.0, maxScroll(), s.y - toolbarH - 0.22 * V);
    syncScrollbar();
    repaint();
}

// ---- timer, scrolling and zoom -------------------------------------------------------

void ScorePage::followStep()
{
    if (! isShowing() || ! isPlaying || ! isPlaying())
        return;
    const auto& g = geo();
    const bool hold = juce::Time::getMillisecondCounter() < userScrollUntil || gesture.dragNotes || gesture.marquee;
    const double beat = getPlayhead ? getPlayhead() : -1.0;
    if (! hold && ! g.systems.empty() && ! g.meas.empty() && beat >= 0)
    {
        const int m = juce::jlimit (0, (int) g.meas.size() - 1, g.measureAtBeat (beat));
        const auto& s = g.systems[(size_t) juce::jlimit (0, (int) g.systems.size() - 1, g.meas[(size_t) m].sys)];
        const double V = visibleHeight();
        const double T = s.y - scrollY;
        if (T < toolbarH + 0.08 * V || T + s.height > toolbarH + 0.88 * V)
        {
            const double target = juce::jlimit (0.0, maxScroll(), s.y - toolbarH - 0.18 * V);
            scrollY += (target - scrollY) * 0.22;
            if (std::abs (target - scrollY) < 0.8)
                scrollY = target;
            scrollbar.setCurrentRange (scrollY, V, juce::dontSendNotification);
        }
    }
    repaint();
}

void ScorePage::scrollBarMoved (juce::ScrollBar*, double newStart)
{
    userScrollUntil = juce::Time::getMillisecondCounter() + 1800;
    scrollY = newStart;
    repaint();
}

void ScorePage::zoomBy (double factor)
{
    const float next = (float) juce::jlimit ((double) minScale, (double) maxScale, scale * factor);
    if (std::abs (next - scale) < 0.0001f)
        return;
    scale = next;
    layoutDirty = true;
    savePrefs();
    repaint();
}

void ScorePage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (e.mods.isCommandDown())
    {
        const float old = scale;
        const float next = (float) juce::jlimit ((double) minScale, (double) maxScale, scale * (w.deltaY > 0 ? 1.12 : 0.89));
        if (std::abs (next - old) < 0.0001f)
            return;
        const double y = e.position.y;
        scrollY = std::max (0.0, (scrollY + y) * next / old - y);
        scale = next;
        layoutDirty = true;
        savePrefs();
        repaint();
        return;
    }
    userScrollUntil = juce::Time::getMillisecondCounter() + 1800;
    scrollY = juce::jlimit (0.0, maxScroll(), scrollY - w.deltaY * 120.0);
    scrollbar.setCurrentRange (scrollY, visibleHeight(), juce::dontSendNotification);
    repaint();
}

void ScorePage::visibilityChanged()
{
    if (! isVisible())
        return;
    layoutDirty = true;
    if (isShowing())
        grabKeyboardFocus();
}

void ScorePage::parentSizeChanged() { layoutDirty = true; }

void ScorePage::resized()
{
    layoutDirty = true;
    scrollbar.setBounds (getWidth() - 12, toolbarH, 12, std::max (0, getHeight() - toolbarH - 22));
    // Right-hand zone of the toolbar: editors and buttons; the chips get the rest.
    auto row = getLocalBounds().withHeight (toolbarH).reduced (4, 5);
    for (auto* b : { &pdfBtn, &xmlBtn, &midiBtn, &composeBtn })
        b->setBounds (row.removeFromRight (b == &composeBtn ? 84 : 44).reduced (2, 0));
    // The chips keep room for their whole row (about 600 px, the zoom chips last):
    // the two editors share what is left, up to 180 px each.
    const int editW = juce::jlimit (0, 180, (row.getWidth() - 620) / 2);
    instrumentEditor.setBounds (row.removeFromRight (editW).reduced (2, 0));
    vibeEditor.setBounds (row.removeFromRight (editW).reduced (2, 0));
    instrumentEditor.setVisible (editW > 40);
    vibeEditor.setVisible (editW > 40);
    chipArea = row;
}

// ---- painting --------------------------------------------------------------------

void ScorePage::paint (juce::Graphics& g)
{
    rebuildIfNeeded();
    syncPainter();
    painter.paintPage (g);
    paintOverlays (g);
    paintToolbar (g);
}

void ScorePage::paintToolbar (juce::Graphics& g)
{
    const auto bar = getLocalBounds().withHeight (std::min (getHeight(), toolbarH));
    g.setColour (theme::panel.withAlpha (0.85f));
    g.fillRect (bar);
    g.setColour (theme::line);
    g.fillRect (bar.getX(), bar.getBottom() - 1, bar.getWidth(), 1);

    chips.clear();
    float x = (float) chipArea.getX() + 2.0f;
    const float limit = (float) chipArea.getRight() - 4.0f;
    const bool music = ScorePainter::bravura() != nullptr;
    const auto near = [] (double a, double b) { return std::abs (a - b) < 1e-9; };
    struct Def { juce::String label; int id; bool active; float w; juce::juce_wchar glyph; };
    std::vector<Def> defs = {
        { "AUTO", 100, displayGrid <= 0, 0, 0 }, { "8", 101, near (displayGrid, 0.5), 24, 0 },
        { "16", 102, near (displayGrid, 0.25), 26, 0 }, { "32", 103, near (displayGrid, 0.125), 26, 0 },
        { {}, -1, false, 8, 0 },
        { "1", 201, insertDen == 1, 26, 0xECA2 }, { "2", 202, insertDen == 2, 26, 0xECA3 },
        { "4", 204, insertDen == 4, 26, 0xECA5 }, { "8", 208, insertDen == 8, 26, 0xECA7 },
        { "16", 216, insertDen == 16, 26, 0xECA9 }, { "32", 232, insertDen == 32, 26, 0xECAB },
        { ".", 300, insertDotted, 22, 0 }, { "3", 301, insertTriplet, 22, 0 },
        { {}, -1, false, 8, 0 },
        { paper ? "LIGHT" : "DARK", 404, true, 0, 0 }, { "KIT", 400, mergeDrums, 0, 0 },
        { "?", 500, helpShown, 20, 0 }, { scopeTrack < 0 ? "SONG" : "TRACK", 401, scopeTrack >= 0, 0, 0 },
        { "-", 402, false, 20, 0 }, { "+", 403, false, 20, 0 },
    };
    const auto font = theme::caps (8.5f);
    for (const auto& d : defs)
    {
        if (d.id < 0)
        {
            x += d.w;
            continue;
        }
        const float w = d.w > 0 ? d.w : ScorePainter::textW (font, d.label) + 16.0f;
        if (x + w > limit)
            continue;
        const juce::Rectangle<float> r (x, 5.0f, w, 24.0f);
        g.setColour (d.active ? theme::accent.withAlpha (0.22f) : theme::panelHi.withAlpha (0.75f));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (d.active ? theme::accent.withAlpha (0.8f) : theme::line);
        g.drawRoundedRectangle (x + 0.5f, 5.5f, std::max (w - 1.0f, 0.0f), 23.0f, 5.0f, 1.0f);
        g.setColour (d.active ? theme::text : theme::textDim);
        if (d.glyph != 0 && music)
            painter.drawGlyph (g, d.glyph, x + (w - painter.glyphWidth (d.glyph, 4.6f)) * 0.5f, 23.0f, 4.6f);
        else
        {
            g.setFont (font);
            g.drawText (d.label, r, juce::Justification::centred, false);
        }
        chips.push_back ({ r, d.label, d.id, d.active });
        x += w + 4.0f;
    }
}

void ScorePage::paintOverlays (juce::Graphics& g)
{
    {
        // In page coordinates, clipped to the page view.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, toolbarH, getWidth(), std::max (0, getHeight() - toolbarH - 22));
        g.addTransform (juce::AffineTransform::translation (0.0f, (float) -scrollY));
        paintHoverPreview (g);
        paintStepCaret (g);
    }
    paintReadout (g);
    if (gesture.marquee && gesture.start.getDistanceFrom (gesture.current) > 3.0f)
    {
        const auto r = juce::Rectangle<float> (gesture.start, gesture.current);
        g.setColour (theme::accent.withAlpha (0.15f));
        g.fillRect (r);
        g.setColour (theme::accent.withAlpha (0.7f));
        g.drawRect (r, 1.0f);
    }
    paintPill (g);
    paintHoverBubble (g);
    paintHelp (g);
}

void ScorePage::paintHoverPreview (juce::Graphics& g)
{
    const auto& t = hoverInsert;
    const auto& gm = geo();
    if (! t.ok || hoverKey.isNotEmpty() || takeOnStand || stepMode || helpShown || gesture.dragNotes || gesture.marquee
        || t.system < 0 || t.system >= (int) gm.systems.size() || t.staff >= (int) gm.systems[(size_t) t.system].staffY.size())
        return;
    const float sp = gm.scale;
    const float x = gm.beatToX (t.measure, t.beat - gm.measureStart (t.measure));
    const float top = gm.systems[(size_t) t.system].staffY[(size_t) t.staff];
    const auto& pal = painter.pal();
    g.setColour (pal.accent.withAlpha (0.28f));
    for (int p = 10; p <= t.pos; p += 2)
        g.fillRect (x - 0.45f * sp, gm.posY (top, p), 2.15f * sp, 1.0f);
    for (int p = -2; p >= t.pos; p -= 2)
        g.fillRect (x - 0.45f * sp, gm.posY (top, p), 2.15f * sp, 1.0f);
    const float y = gm.posY (top, t.pos);
    g.setColour (pal.accent.withAlpha (0.42f));
    if (ScorePainter::bravura() != nullptr)
        painter.drawGlyph (g, insertDen == 1 ? 0xE0A2 : insertDen == 2 ? 0xE0A3 : 0xE0A4, x, y, sp);
    else
        g.fillEllipse (x, y - 0.62f * sp, 1.25f * sp, 1.24f * sp);
}

void ScorePage::paintStepCaret (juce::Graphics& g)
{
    const auto& gm = geo();
    if (! stepMode || gm.systems.empty() || gm.meas.empty())
        return;
    const int m = juce::jlimit (0, (int) gm.meas.size() - 1, gm.measureAtBeat (stepBeat));
    const auto& s = gm.systems[(size_t) gm.meas[(size_t) m].sys];
    if (s.staffY.empty())
        return;
    int staff = 0;
    for (int i = 0; i < (int) model().staves.size() && i < (int) s.staffY.size(); ++i)
    {
        const auto tracks = staffTracks (model().staves[(size_t) i]);
        if (std::find (tracks.begin(), tracks.end(), entryTrack) != tracks.end())
        {
            staff = i;
            break;
        }
    }
    const float sp = gm.scale;
    const float x = gm.beatToX (m, stepBeat - gm.measureStart (m));
    const float top = s.staffY[(size_t) staff] - 1.4f * sp, bottom = s.staffY[(size_t) staff] + 5.4f * sp;
    const auto accent = painter.pal().accent;
    const float dashes[] = { 4.0f, 3.0f };
    g.setColour (accent.withAlpha (0.85f));
    g.drawDashedLine ({ x, top, x, bottom }, dashes, 2, 1.6f);
    const juce::Rectangle<float> tag (x + 3.0f, top - 13.0f, 40.0f, 12.0f);
    g.setColour (accent.withAlpha (0.18f));
    g.fillRoundedRectangle (tag, 3.0f);
    g.setColour (accent);
    g.setFont (theme::caps (6.5f));
    g.drawText ("STEP", tag, juce::Justification::centred, false);
}

std::pair<juce::String, juce::String> ScorePage::readoutTexts() const
{
    juce::String left, right;
    if (! selectedKeys.empty())
    {
        left = describeNote (selectedKeys.begin()->second);
        if (selectedKeys.size() > 1)
            left = juce::String ((int) selectedKeys.size()) + " notes  -  " + left;
    }
    else if (hoverKey.isNotEmpty() && hoverRef.track >= 0)
        left = describeNote (hoverRef);
    else if (hoverInsert.ok)
    {
        left << "add here: " << hoverInsert.label << "  -  " << posLabel (hoverInsert.beat) << "  -  1/" << insertDen;
        if (insertDotted)
            left << ".";
        if (insertTriplet)
            left << " triplet";
    }
    else if (stepMode && song != nullptr)
        left = "STEP at " + posLabel (stepBeat) + "  -  "
               + (entryTrack >= 0 && entryTrack < (int) song->tracks.size() ? song->tracks[(size_t) entryTrack].name : juce::String ("?"));
    else if (song != nullptr)
        left << (int) model().staves.size() << " staves  -  " << model().measureCount << " bars  -  " << model().key.text;

    if (takeOnStand)
        right = "TAKE ON THE STAND - read-only - verdict in the deck - click = seek";
    else if (stepMode)
        right = "A-G add - R rest - 1-6 length - . dot - t triplet - Backspace - Esc";
    else if (! selectedKeys.empty())
        right = "drag move - Alt chromatic - Shift vel - Ctrl octave - Ctrl C/X/V/D - Del";
    else
        right = "dbl-click add - drag select - click seek - N step - ? keys";
    return { left, right };
}

void ScorePage::paintReadout (juce::Graphics& g)
{
    const auto strip = getLocalBounds().removeFromBottom (std::min (getHeight(), 22));
    g.setColour (theme::panel.withAlpha (0.92f));
    g.fillRect (strip);
    g.setColour (theme::line);
    g.fillRect (strip.getX(), strip.getY(), strip.getWidth(), 1);
    const auto [left, right] = readoutTexts();
    const auto inner = strip.reduced (10, 0);
    g.setColour (theme::textDim);
    g.setFont (theme::ui (10.0f, 0));
    g.drawText (left, inner.withWidth (std::max (0, inner.getWidth() - getWidth() / 2)), juce::Justification::centredLeft, true);
    g.setColour (theme::textMute);
    g.setFont (theme::caps (7.0f));
    g.drawText (right, inner, juce::Justification::centredRight, true);
}

std::vector<std::pair<juce::String, juce::String>> ScorePage::pillPrompts() const
{
    static const std::vector<std::pair<juce::String, juce::String>> mel {
        { "HARMONIZE", "Harmonize the selected notes: add chord-tone harmony under the selected melody on the same track. Keep every selected note exactly as written." },
        { "COUNTER", "Write a counter-melody that answers the selected phrase, on a NEW track in a complementary register. Do not change the selected notes." },
        { "VARY", "Recompose the selected notes as a variation: keep the harmony and groove skeleton, refresh the contour and rhythm, land in the same bars on the same track." },
        { "CONTINUE", "Continue the music from the end of the selection for 8 bars in the same style, developing the selected motif. Do not change existing notes." },
    };
    static const std::vector<std::pair<juce::String, juce::String>> drm {
        { "VARY", "Vary the selected drum bars: same pulse, new detail - ghost notes, hat variation, small displacements. Keep the kick anchors." },
        { "FILL", "Write a drum fill in the last bar of the selection that leads into what follows. Keep everything else as written." },
        { "COUNTER", "Add a counter-rhythm percussion line against the selected drums on a NEW track: a complementary subdivision that locks with the groove." },
    };
    if (selectedKeys.empty())
        return {};
    return trackIsDrum (selectedKeys.begin()->second.track) ? drm : mel;
}

void ScorePage::paintPill (juce::Graphics& g)
{
    pills.clear();
    if (selectedKeys.empty() || takeOnStand || stepMode || helpShown)
        return;
    juce::Rectangle<float> u;
    for (const auto& h : geo().hits)
        if (h.box.w > 0 && h.box.h > 0 && selectedKeys.count (key (h.src)) != 0)
        {
            const juce::Rectangle<float> b (h.box.x, h.box.y - (float) scrollY, h.box.w, h.box.h);
            u = u.isEmpty() ? b : u.getUnion (b);
        }
    if (u.isEmpty() || u.getBottom() < (float) toolbarH || u.getY() > (float) getHeight() - 22.0f)
        return;
    const auto table = pillPrompts();
    const auto font = theme::caps (7.5f);
    float W = 8.0f;
    for (const auto& [label, prompt] : table)
        W += ScorePainter::textW (font, label) + 18.0f;
    const float x = juce::jlimit (8.0f, std::max (8.0f, (float) getWidth() - W - 18.0f), u.getCentreX() - W / 2.0f);
    const float y = u.getY() - 34.0f >= 40.0f ? u.getY() - 34.0f : std::min (u.getBottom() + 8.0f, (float) getHeight() - 50.0f);
    const juce::Rectangle<float> pill (x, y, W + 8.0f, 26.0f);
    g.setColour (theme::panel.withAlpha (0.94f));
    g.fillRoundedRectangle (pill, 13.0f);
    g.setColour (theme::accent.withAlpha (0.45f));
    g.drawRoundedRectangle (pill, 13.0f, 1.0f);
    float cx = x + 8.0f;
    g.setFont (font);
    for (const auto& [label, prompt] : table)
    {
        const juce::Rectangle<float> r (cx, y + 4.0f, ScorePainter::textW (font, label) + 14.0f, 18.0f);
        g.setColour (theme::accent.withAlpha (0.14f));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (theme::text);
        g.drawText (label, r, juce::Justification::centred, false);
        pills.push_back ({ r, label, prompt });
        cx = r.getRight() + 4.0f;
    }
}

void ScorePage::paintHoverBubble (juce::Graphics& g)
{
    const auto& t = hoverInsert;
    if (! t.ok || t.label.isEmpty() || hoverKey.isNotEmpty() || takeOnStand || stepMode || helpShown || gesture.dragNotes
        || gesture.marquee)
        return;
    const auto font = theme::mono (9.0f, 0);
    auto r = juce::Rectangle<float> (mousePos.x + 16.0f, mousePos.y - 24.0f, ScorePainter::textW (font, t.label) + 14.0f, 17.0f);
    r = r.constrainedWithin (getLocalBounds().toFloat().reduced (4.0f));
    g.setColour (theme::panel.withAlpha (0.95f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (theme::accent.withAlpha (0.5f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    g.setColour (theme::text);
    g.setFont (font);
    g.drawText (t.label, r, juce::Justification::centred, false);
}

void ScorePage::paintHelp (juce::Graphics& g)
{
    if (! helpShown)
        return;
    static const char* const rows[16][2] = {
        { "click note", "select (Ctrl adds) - it sounds" }, { "drag", "move / transpose (Alt = chromatic)" },
        { "right-edge drag", "length" }, { "dbl-click", "insert note (kit staff: nearest role)" },
        { "right-click", "delete" }, { "drag empty", "select many" },
        { "click empty", "seek the transport" }, { "wheel", "scroll - Ctrl+wheel = zoom" },
        { "Up/Down", "step - Alt semi - Ctrl oct - Shift vel" }, { "Left/Right", "nudge by grid (Alt = length)" },
        { "Ctrl A/C/X/V/D", "all / copy / cut / paste / duplicate" }, { "Del", "delete selection" },
        { "N", "step entry: A-G, R rest, 1-6 length" }, { "staff name", "click = select staff, dbl = FOCUS" },
        { "M / S dots", "mute / solo the staff's tracks" }, { "Esc", "exit step / clear / release focus" },
    };
    const auto& pal = painter.pal();
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (getLocalBounds());
    const auto card = juce::Rectangle<float> (680.0f, 356.0f).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (pal.sheet);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (pal.edge);
    g.drawRoundedRectangle (card, 10.0f, 1.2f);
    g.setColour (pal.ink);
    g.setFont (theme::ui (14.0f, 1));
    g.drawText ("THE SCORE - keys and hands", juce::Rectangle<float> (card.getX() + 24.0f, card.getY() + 14.0f, 400.0f, 20.0f),
                juce::Justification::centredLeft, false);
    for (int i = 0; i < 16; ++i)
    {
        const float x = card.getX() + 24.0f + (float) (i / 8) * 322.0f, y = card.getY() + 52.0f + (float) (i % 8) * 19.0f;
        g.setColour (pal.ink.withAlpha (0.95f));
        g.setFont (theme::mono (9.0f, 0));
        g.drawText (rows[i][0], juce::Rectangle<float> (x, y, 118.0f, 15.0f), juce::Justification::centredLeft, true);
        g.setColour (pal.ink.withAlpha (0.65f));
        g.setFont (theme::ui (10.0f, 0));
        g.drawText (rows[i][1], juce::Rectangle<float> (x + 122.0f, y, 196.0f, 15.0f), juce::Justification::centredLeft, true);
    }
    g.setColour (pal.ink.withAlpha (0.5f));
    g.setFont (theme::caps (7.0f));
    g.drawText ("any click or key closes this card", juce::Rectangle<float> (card.getX(), card.getY() + 330.0f, 680.0f, 14.0f),
                juce::Justification::centred, false);
}

// ---- toolbar and staff labels ---------------------------------------------------------

void ScorePage::toolbarClick (juce::Point<float> pos)
{
    const auto it = std::find_if (chips.begin(), chips.end(), [pos] (const Chip& c) { return c.r.contains (pos); });
    if (it == chips.end())
        return;
    const int id = it->id;
    if (id >= 100 && id <= 103)
        displayGrid = id == 100 ? 0.0 : id == 101 ? 0.5 : id == 102 ? 0.25 : 0.125;
    else if (id >= 200 && id <= 299)
        insertDen = id - 200;
    else if (id == 300)
        insertDotted = ! insertDotted;
    else if (id == 301)
        insertTriplet = ! insertTriplet;
    else if (id == 404)
    {
        paper = ! paper;
        savePrefs();
    }
    else if (id == 400)
        mergeDrums = ! mergeDrums;
    else if (id == 500)
        helpShown = ! helpShown;
    else if (id == 401)
        cycleScope();
    else if (id == 402 || id == 403)
    {
        const float next = (float) juce::jlimit ((double) minScale, (double) maxScale, scale * (id == 402 ? 0.89 : 1.12));
        if (std::abs (next - scale) >= 0.0001f)
        {
            scale = next;
            savePrefs();
        }
    }
    if (id != 500)
        layoutDirty = true;
    repaint();
}

void ScorePage::cycleScope()
{
    if (song == nullptr)
        return;
    std::vector<int> list;
    for (const auto& s : model().staves)
        list.push_back (s.track >= 0 ? s.track : (s.tracks.empty() ? -1 : s.tracks.front()));
    if (scopeTrack < 0 && ! list.empty())
    {
        scopeTrack = list.front();
        return;
    }
    const auto it = std::find (list.begin(), list.end(), scopeTrack);
    scopeTrack = (it != list.end() && std::next (it) != list.end()) ? *std::next (it) : -1;
}

void ScorePage::toggleStaffFlag (int staff, bool mute)
{
    if (song == nullptr || staff < 0 || staff >= (int) model().staves.size())
        return;
    const auto tracks = staffTracks (model().staves[(size_t) staff]);
    if (mute)
    {
        if (! setMuted)
            return;
        bool state = true;
        if (isMuted)
            state = ! std::all_of (tracks.begin(), tracks.end(), [this] (int t) { return isMuted (t); });
        for (int t : tracks)
            if (t >= 0)
                setMuted (t, state);
    }
    else
    {
        if (! setSoloed)
            return;
        bool state = true;
        if (isSoloed)
            state = ! std::any_of (tracks.begin(), tracks.end(), [this] (int t) { return isSoloed (t); });
        for (int t : tracks)
            if (t >= 0)
                setSoloed (t, state);
    }
    repaint();
}

void ScorePage::toggleFocus (int staff)
{
    if (staff < 0 || staff >= (int) model().staves.size())
        return;
    const auto& s = model().staves[(size_t) staff];
    const int t = s.track < 0 ? -1 : s.track;
    if (t == focusTrack)
    {
        focusTrack = -2;
        scopeTrack = -1;
    }
    else
    {
        focusTrack = t;
        scopeTrack = t >= 0 ? t : (s.tracks.empty() ? -1 : s.tracks.front());
    }
    layoutDirty = true;
    repaint();
}

void ScorePage::selectStaffNotes (int staff)
{
    if (song == nullptr || staff < 0 || staff >= (int) model().staves.size())
        return;
    const auto& s = model().staves[(size_t) staff];
    selectedKeys.clear();
    for (int t : staffTracks (s))
        if (t >= 0 && t < (int) song->tracks.size())
            for (int i = 0; i < (int) song->tracks[(size_t) t].notes.size(); ++i)
                selectedKeys[key ({ t, i })] = { t, i };
    if (! s.drums && s.track >= 0)
        entryTrack = s.track;
    mirrorSelection();
    repaint();
}

// ---- hub side ----------------------------------------------------------------------

void ScorePage::setGhosts (const Song* stand, score::GhostAddedMap added, score::GhostRemovedMap removed)
{
    standSong = stand;
    ghostAdded = std::move (added);
    ghostRemoved = std::move (removed);
    const bool was = takeOnStand;
    takeOnStand = stand != nullptr;
    if (takeOnStand && ! was)
    {
        selectedKeys.clear();
        mirrorSelection();
        stepMode = false;
    }
    layoutDirty = true;
    repaint();
}

void ScorePage::mirrorSelection()
{
    if (! onSelection)
        return;
    std::map<int, std::set<size_t>> out;
    for (const auto& [k, src] : selectedKeys)
        if (src.track >= 0 && src.note >= 0)
            out[src.track].insert ((size_t) src.note);
    onSelection (out);
}

void ScorePage::compose()
{
    if (! onPrompt || song == nullptr)
        return;
    juce::String prompt ("Compose the full production FROM the score exactly as written: keep every existing note "
                         "(pitches, rhythms, lengths) as the arrangement's melodic/rhythmic truth and build the sound "
                         "design, groove detail, dynamics and mix around them.");
    if (scopeTrack >= 0 && scopeTrack < (int) song->tracks.size())
    {
        prompt << " Scope: rework ONLY the track '" << song->tracks[(size_t) scopeTrack].name
               << "' around the written notes; leave every other track's notes untouched.";
        if (onSelection)
        {
            std::map<int, std::set<size_t>> all;
            auto& set = all[scopeTrack];
            for (size_t i = 0; i < song->tracks[(size_t) scopeTrack].notes.size(); ++i)
                set.insert (i);
            onSelection (all);
        }
    }
    if (const auto v = vibeEditor.getText().trim(); v.isNotEmpty())
        prompt << " Vibe: " << v << ".";
    if (const auto i = instrumentEditor.getText().trim(); i.isNotEmpty())
        prompt << " Instrumentation: " << i << ".";
    onPrompt (prompt);
}

// ---- notes -------------------------------------------------------------------------

double ScorePage::gridStep() const
{
    double g = 4.0 / std::max (1, insertDen);
    if (insertDotted)
        g *= 1.5;
    if (insertTriplet)
        g *= 2.0 / 3.0;
    return juce::jlimit (1.0 / 12.0, 6.0, g);
}

bool ScorePage::trackIsDrum (int track) const
{
    if (song == nullptr || track < 0 || track >= (int) song->tracks.size())
        return false;
    return score::roleForTrack (song->tracks[(size_t) track]) != score::rolePitched;
}

SongNote* ScorePage::noteFor (const score::SrcRef& src) const
{
    if (song == nullptr || src.track < 0 || src.track >= (int) song->tracks.size())
        return nullptr;
    auto& t = song->tracks[(size_t) src.track];
    if (t.locked || src.note < 0 || src.note >= (int) t.notes.size())
        return nullptr;
    return &t.notes[(size_t) src.note];
}

int ScorePage::insertNote (int track, double start, double len, int pitch, double vel)
{
    if (song == nullptr || track < 0 || track >= (int) song->tracks.size() || song->tracks[(size_t) track].locked)
        return -1;
    SongNote n;
    n.start = std::max (0.0, start);
    n.len = len;
    n.pitch = juce::jlimit (0, 127, pitch);
    n.vel = vel;
    n.chance = 1.0;
    auto& notes = song->tracks[(size_t) track].notes;
    notes.push_back (n);
    return (int) notes.size() - 1;
}

void ScorePage::edited()
{
    layoutDirty = true;
    if (onEdited)
        onEdited();
    repaint();
}

void ScorePage::deleteNotes (std::vector<score::SrcRef> refs)
{
    if (song == nullptr)
        return;
    std::sort (refs.begin(), refs.end(), [] (const score::SrcRef& a, const score::SrcRef& b) {
        return a.track != b.track ? a.track < b.track : a.note > b.note;
    });
    refs.erase (std::unique (refs.begin(), refs.end()), refs.end());
    for (const auto& r : refs)
        if (noteFor (r) != nullptr)
        {
            auto& notes = song->tracks[(size_t) r.track].notes;
            notes.erase (notes.begin() + r.note);
        }
    selectedKeys.clear();
    mirrorSelection();
    edited();
}

void ScorePage::auditionBlip (int track, int pitch, double vel, int ms)
{
    if (! onAudition)
        return;
    if (auditioning && onAuditionStop)
        onAuditionStop();
    onAudition (track, pitch, (float) vel);
    auditioning = true;
    if (ms > 0)
    {
        juce::Component::SafePointer<ScorePage> self (this);
        juce::Timer::callAfterDelay (ms, [self] {
            if (self != nullptr && self->auditioning)
            {
                self->auditioning = false;
                if (self->onAuditionStop)
                    self->onAuditionStop();
            }
        });
    }
}

// ---- pointer -----------------------------------------------------------------------

const score::Hit* ScorePage::hitAt (juce::Point<float> pos) const
{
    const float py = pos.y + (float) scrollY;
    for (const auto& h : geo().hits)
        if (h.box.contains (pos.x, py))
            return &h;
    return nullptr;
}

const score::LabelHit* ScorePage::labelAt (juce::Point<float> pos) const
{
    const float py = pos.y + (float) scrollY;
    for (const auto& l : geo().labelHits)
        if (l.label.contains (pos.x, py) || l.mute.contains (pos.x, py) || l.solo.contains (pos.x, py))
            return &l;
    return nullptr;
}

bool ScorePage::placeAt (juce::Point<float> pos, int& system, int& staff, double& beat, int& staffPos) const
{
    const auto& g = geo();
    const float py = pos.y + (float) scrollY;
    for (int k = 0; k < (int) g.systems.size(); ++k)
    {
        const auto& s = g.systems[(size_t) k];
        if (py < s.y || py >= s.y + s.height || s.staffY.empty())
            continue;
        int best = 0;
        float bestD = 1e9f;
        for (int i = 0; i < (int) s.staffY.size(); ++i)
        {
            const float d = std::abs (py - (s.staffY[(size_t) i] + 2.0f * g.scale));
            if (d < bestD)
            {
                bestD = d;
                best = i;
            }
        }
        for (int m = s.first; m < s.first + s.count && m < (int) g.meas.size(); ++m)
        {
            const auto& mg = g.meas[(size_t) m];
            if (pos.x >= mg.x && pos.x < mg.x + mg.w)
            {
                system = k;
                staff = best;
                beat = g.xToBeat (m, pos.x);
                staffPos = 8 - juce::roundToInt ((py - s.staffY[(size_t) best]) / (0.5f * g.scale));
                return true;
            }
        }
    }
    return false;
}

int ScorePage::pitchAtPosition (int staff, int pos) const
{
    const auto& s = model().staves[(size_t) staff];
    return score::pitchAtPosition (pos, s.clef, model().key);
}

void ScorePage::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    mousePos = e.position;
    // A double click on a staff's name focuses the staff (its first click selected the staff's notes).
    if (e.getNumberOfClicks() >= 2 && ! helpShown && e.position.y >= toolbarH)
        if (const auto* l = labelAt (e.position); l != nullptr && l->label.contains (e.position.x, e.position.y + (float) scrollY))
        {
            toggleFocus (l->staff);
            return;
        }
    const bool onNothing = hitAt (e.position) == nullptr && e.position.y >= toolbarH && labelAt (e.position) == nullptr;
    const bool wasHelp = helpShown;
    const bool onPill = std::any_of (pills.begin(), pills.end(), [&] (const PillChip& c) { return c.r.contains (e.position); });
    press (e.position, e.mods.isPopupMenu(), e.mods.isShiftDown(), e.mods.isCommandDown());
    if (! wasHelp && ! onPill && ! e.mods.isPopupMenu() && (e.mods.isAltDown() || e.getNumberOfClicks() >= 2) && ! takeOnStand
        && onNothing)
    {
        gesture = {};
        insertAt (e.position);
    }
}

ScorePage::InsertTarget ScorePage::resolveInsert (juce::Point<float> pos) const
{
    InsertTarget t;
    const auto& g = geo();
    if (song == nullptr || g.systems.empty())
        return t;
    const float py = pos.y + (float) scrollY;
    int sys = -1;
    for (int k = 0; k < (int) g.systems.size() && sys < 0; ++k)
        if (py >= g.systems[(size_t) k].y - 14.0f && py <= g.systems[(size_t) k].y + g.systems[(size_t) k].height + 14.0f)
            sys = k;
    if (sys < 0 || g.systems[(size_t) sys].staffY.empty())
        return t;
    const auto& s = g.systems[(size_t) sys];
    int staff = 0;
    float best = 1e9f;
    for (int i = 0; i < (int) s.staffY.size(); ++i)
        if (const float d = std::abs (py - (s.staffY[(size_t) i] + 2.0f * g.scale)); d < best)
        {
            best = d;
            staff = i;
        }
    int measure = -1;
    for (int m = s.first; m < s.first + s.count && m < (int) g.meas.size() && measure < 0; ++m)
        if (pos.x >= g.meas[(size_t) m].x - 6.0f && pos.x <= g.meas[(size_t) m].endX)
            measure = m;
    if (measure < 0 || staff >= (int) model().staves.size())
        return t;

    t.system = sys;
    t.staff = staff;
    t.measure = measure;
    t.rawBeat = g.xToBeat (measure, pos.x);
    const double start = g.measureStart (measure), step = gridStep();
    t.beat = std::max (0.0, roundAway ((t.rawBeat - start) / step) * step + start);
    t.pos = (int) roundAway ((py - s.staffY[(size_t) staff]) / (-0.5 * g.scale) + 8.0);

    const auto& st = model().staves[(size_t) staff];
    const auto valid = [this] (int tr) { return tr >= 0 && tr < (int) song->tracks.size(); };
    if (st.drums)
    {
        int track = -1, bestD = 1 << 20, at = 9;
        for (int tr : staffTracks (st))
            if (valid (tr))
            {
                const int p = score::drumRolePosition (score::roleForTrack (song->tracks[(size_t) tr]));
                if (std::abs (p - t.pos) < bestD)
                {
                    bestD = std::abs (p - t.pos);
                    track = tr;
                    at = p;
                }
            }
        if (track < 0)
            return t;
        const auto& tr = song->tracks[(size_t) track];
        t.track = track;
        t.pitch = tr.notes.empty() ? 36 : tr.notes.front().pitch;
        t.label = tr.name;
        t.pos = at; // the preview sits on the drum's own line
    }
    else
    {
        t.pitch = juce::jlimit (0, 127, pitchAtPosition (staff, t.pos));
        t.track = st.track;
        t.label = noteName (t.pitch);
    }
    t.ok = valid (t.track) && ! song->tracks[(size_t) t.track].locked;
    return t;
}

bool ScorePage::insertAt (juce::Point<float> pos)
{
    const auto t = resolveInsert (pos);
    if (! t.ok)
        return false;
    const double g = gridStep();
    if (onPreEdit)
        onPreEdit();
    const int idx = insertNote (t.track, t.beat, g, t.pitch, 0.85);
    if (idx >= 0)
    {
        if (! trackIsDrum (t.track))
        {
            entryTrack = t.track;
            lastPitch = t.pitch;
        }
        selectedKeys.clear();
        selectedKeys[key ({ t.track, idx })] = { t.track, idx };
        mirrorSelection();
        auditionBlip (t.track, t.pitch, 0.85, 220);
    }
    edited();
    return idx >= 0;
}

void ScorePage::press (juce::Point<float> pos, bool right, bool shift, bool command)
{
    if (pos.y < toolbarH)
    {
        toolbarClick (pos);
        return;
    }
    if (helpShown)
    {
        helpShown = false;
        repaint();
        return;
    }
    if (pos.y >= (float) getHeight() - 22.0f)
        return;
    for (const auto& c : pills)
        if (c.r.contains (pos))
        {
            if (onPrompt)
                onPrompt (c.prompt);
            return;
        }
    rebuildIfNeeded();
    const float py = pos.y + (float) scrollY;
    for (const auto& l : geo().labelHits)
    {
        const auto grown = [] (const score::Box& b) { return score::Box { b.x - 2, b.y - 2, b.w + 4, b.h + 4 }; };
        if (grown (l.mute).contains (pos.x, py))
            return toggleStaffFlag (l.staff, true);
        if (grown (l.solo).contains (pos.x, py))
            return toggleStaffFlag (l.staff, false);
        if (l.label.contains (pos.x, py))
        {
            if (command)
                toggleFocus (l.staff);
            else if (! takeOnStand)
                selectStaffNotes (l.staff);
            return;
        }
    }
    gesture = {};
    gesture.start = gesture.current = pos;
    if (takeOnStand)
    {
        gesture.marquee = true;
        return;
    }
    const auto* h = hitAt (pos);
    if (right)
    {
        if (h != nullptr && noteFor (h->src) != nullptr)
        {
            if (onPreEdit)
                onPreEdit();
            deleteNotes ({ h->src });
        }
        gesture = {};
        return;
    }
    if (h != nullptr)
    {
        const auto k = key (h->src);
        if (shift)
        {
            if (selectedKeys.erase (k) == 0)
                selectedKeys[k] = h->src;
            mirrorSelection();
            gesture = {};
            repaint();
            return;
        }
        if (selectedKeys.count (k) == 0)
        {
            selectedKeys.clear();
            selectedKeys[k] = h->src;
            mirrorSelection();
        }
        gesture.dragNotes = true;
        gesture.anchor = h->src;
        gesture.resize = ! trackIsDrum (h->src.track) && pos.x > h->box.x + h->box.w * 0.65f;
        for (const auto& [kk, src] : selectedKeys)
            if (auto* n = noteFor (src))
                gesture.origs.push_back ({ src, n->start, n->len, n->pitch });
        if (auto* n = noteFor (h->src))
        {
            if (! trackIsDrum (h->src.track))
            {
                entryTrack = h->src.track;
                lastPitch = n->pitch;
            }
            auditionBlip (h->src.track, n->pitch, n->vel, 0);
        }
    }
    else
    {
        gesture.marquee = true;
        if (! command)
        {
            selectedKeys.clear();
            mirrorSelection();
        }
    }
    repaint();
}

void ScorePage::mouseDrag (const juce::MouseEvent& e) { drag (e.position, e.mods.isAltDown()); }

void ScorePage::drag (juce::Point<float> pos, bool alt)
{
    if (takeOnStand)
        return;
    if (gesture.marquee)
    {
        gesture.current = pos;
        const auto r = juce::Rectangle<float> (gesture.start, gesture.current).translated (0.0f, (float) scrollY);
        selectedKeys.clear();
        if (r.getWidth() > 0 && r.getHeight() > 0)
            for (const auto& h : geo().hits)
                if (h.box.w > 0 && h.box.h > 0 && h.box.x < r.getRight() && h.box.y < r.getBottom()
                    && h.box.x + h.box.w > r.getX() && h.box.y + h.box.h > r.getY())
                    selectedKeys[key (h.src)] = h.src;
        mirrorSelection();
        repaint();
        return;
    }
    if (! gesture.dragNotes)
        return;
    if (! gesture.moved)
    {
        if (pos.getDistanceFrom (gesture.start) <= 3.0f)
            return;
        gesture.moved = true;
        if (onPreEdit)
            onPreEdit();
    }
    const double g = gridStep();
    const double d = roundAway ((pos.x - gesture.start.x) / std::max (6.0 * scale, 12.0) / g) * g;
    if (gesture.resize)
    {
        if (std::abs (d - gesture.lastBeats) < 1e-9)
            return;
        gesture.lastBeats = d;
        for (const auto& o : gesture.origs)
            if (auto* n = noteFor (o.src))
                n->len = std::max (o.len + d, g);
        layoutDirty = true;
        repaint();
        return;
    }
    const int steps = juce::roundToInt ((pos.y - gesture.start.y) / (0.5f * scale));
    bool changed = false;
    int& compared = alt ? gesture.lastSemis : gesture.lastSteps;
    if (-steps != compared)
    {
        for (const auto& o : gesture.origs)
            if (auto* n = noteFor (o.src); n != nullptr && ! trackIsDrum (o.src.track))
                n->pitch = alt ? juce::jlimit (0, 127, o.pitch - steps) : pitchAtStepDelta (o.pitch, -steps);
        compared = -steps;
        changed = true;
        if (auto* a = noteFor (gesture.anchor))
            auditionBlip (gesture.anchor.track, a->pitch, a->vel, 0);
    }
    if (std::abs (d - gesture.lastBeats) > 1e-9)
    {
        for (const auto& o : gesture.origs)
            if (auto* n = noteFor (o.src))
                n->start = std::max (0.0, o.start + d);
        gesture.lastBeats = d;
        changed = true;
    }
    if (! changed)
        return;
    layoutDirty = true;
    repaint();
}

void ScorePage::mouseUp (const juce::MouseEvent& e) { release (e.position); }

void ScorePage::release (juce::Point<float> pos)
{
    if (auditioning)
    {
        auditioning = false;
        if (onAuditionStop)
            onAuditionStop();
    }
    if (gesture.marquee)
    {
        const bool click = pos.getDistanceFrom (gesture.start) <= 3.0f;
        gesture = {};
        int sys = 0, staff = 0, p = 0;
        double beat = 0;
        if (click && seekTo && placeAt (pos, sys, staff, beat, p))
        {
            const auto& st = model().staves[(size_t) staff];
            const int t = st.track >= 0 ? st.track : (st.tracks.empty() ? -1 : st.tracks.front());
            if (t >= 0 && song != nullptr && t < (int) song->tracks.size() && ! song->tracks[(size_t) t].locked)
                seekTo (std::max (0.0, std::round (beat * 4.0) / 4.0));
        }
        repaint();
        return;
    }
    const bool moved = gesture.dragNotes && gesture.moved;
    gesture = {};
    if (moved)
        edited();
}

void ScorePage::mouseMove (const juce::MouseEvent& e)
{
    mousePos = e.position;
    const bool inView = e.position.y > (float) toolbarH - 1.0f && e.position.y < (float) getHeight() - 22.0f;
    const auto* h = inView ? hitAt (e.position) : nullptr;
    const auto k = h != nullptr ? key (h->src) : juce::String();
    hoverRef = h != nullptr ? h->src : score::SrcRef { -1, -1 };
    const auto target = h == nullptr && inView && ! takeOnStand && ! stepMode && ! helpShown ? resolveInsert (e.position)
                                                                                            : InsertTarget();
    const bool moved = target.ok != hoverInsert.ok
                       || (target.ok && (target.staff != hoverInsert.staff || std::abs (target.beat - hoverInsert.beat) > 1e-9
                                         || target.pos != hoverInsert.pos));
    const bool again = target.ok || k != hoverKey || moved;
    hoverKey = k;
    hoverInsert = target;
    if (again)
        repaint();
}

void ScorePage::mouseExit (const juce::MouseEvent&)
{
    if (hoverKey.isNotEmpty() || hoverInsert.ok)
    {
        hoverKey = {};
        hoverInsert = {};
        repaint();
    }
}

// ---- keyboard ----------------------------------------------------------------------

bool ScorePage::keyPressed (const juce::KeyPress& k)
{
    const auto c = k.getTextCharacter();
    const auto upper = (juce::juce_wchar) (c & ~0x20);
    const int code = k.getKeyCode();
    const auto mods = k.getModifiers();
    const auto done = [this] {
        repaint();
        return true;
    };
    if (c == '?')
    {
        helpShown = ! helpShown;
        return done();
    }
    if (helpShown)
    {
        helpShown = false;
        return done();
    }
    if (code == juce::KeyPress::escapeKey)
    {
        if (stepMode)
            stepMode = false;
        else if (! selectedKeys.empty())
        {
            selectedKeys.clear();
            mirrorSelection();
        }
        else if (focusTrack != -2)
        {
            focusTrack = -2;
            scopeTrack = -1;
            layoutDirty = true;
        }
        else
            return false;
        return done();
    }
    if (takeOnStand)
        return false;
    if (upper == 'N' && ! mods.isCommandDown())
    {
        toggleStepMode();
        return done();
    }
    if (stepMode && ((c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G')))
    {
        stepInsertLetter (c >= 'a' ? c - 'a' : c - 'A');
        return done();
    }
    if (stepMode && upper == 'R')
    {
        stepBeat += gridStep();
        scrollToBeat (stepBeat);
        return done();
    }
    if (stepMode && code == juce::KeyPress::backspaceKey)
    {
        stepBeat = std::max (0.0, stepBeat - gridStep());
        scrollToBeat (stepBeat);
        return done();
    }
    if (c >= '1' && c <= '6' && ! mods.isCommandDown())
    {
        static const int dens[] = { 1, 2, 4, 8, 16, 32 };
        insertDen = dens[c - '1'];
        return done();
    }
    if (c == '.')
    {
        insertDotted = ! insertDotted;
        return done();
    }
    if (upper == 'T')
    {
        insertTriplet = ! insertTriplet;
        return done();
    }
    if (mods.isCommandDown())
    {
        const int letter = code >= 'a' && code <= 'z' ? code - 32 : code;
        if (letter == 'A')
            selectAll();
        else if (letter == 'C')
            copySelection();
        else if (letter == 'D')
            duplicateSelection();
        else if (letter == 'V')
            pasteClipboard();
        else if (letter == 'X')
        {
            copySelection();
            deleteSelection();
        }
        if (letter == 'A' || letter == 'C' || letter == 'D' || letter == 'V' || letter == 'X')
            return done();
    }
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && ! selectedKeys.empty())
    {
        deleteSelection();
        return done();
    }
    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
         || code == juce::KeyPress::rightKey)
        && ! selectedKeys.empty())
    {
        arrowEdit (code, mods);
        return done();
    }
    return false;
}

void ScorePage::arrowEdit (int code, const juce::ModifierKeys& mods)
{
    if (onPreEdit)
        onPreEdit();
    const double g = gridStep();
    const double o = code == juce::KeyPress::rightKey ? g : -g;
    const int t = code == juce::KeyPress::upKey ? 1 : -1;
    const bool vertical = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    const SongNote* last = nullptr;
    int lastTrack = -1;
    for (const auto& [k, src] : selectedKeys)
    {
        auto* n = noteFor (src);
        if (n == nullptr)
            continue;
        if (vertical)
        {
            if (mods.isShiftDown())
                n->vel = juce::jlimit (0.05, 1.0, n->vel + 0.06 * t);
            else if (trackIsDrum (src.track))
                continue;
            else if (mods.isCommandDown())
                n->pitch = juce::jlimit (0, 127, n->pitch + 12 * t);
            else if (mods.isAltDown())
                n->pitch = juce::jlimit (0, 127, n->pitch + t);
            else
                n->pitch = pitchAtStepDelta (n->pitch, t);
            last = n;
            lastTrack = src.track;
        }
        else if (mods.isAltDown())
            n->len = std::max (n->len + o, g);
        else
            n->start = std::max (0.0, n->start + o);
    }
    if (last != nullptr)
        auditionBlip (lastTrack, last->pitch, last->vel, 180);
    edited();
}

void ScorePage::toggleStepMode()
{
    if (stepMode)
    {
        stepMode = false;
        repaint();
        return;
    }
    if (song == nullptr)
        return;
    rebuildIfNeeded();
    if (! (entryTrack >= 0 && entryTrack < (int) song->tracks.size() && ! trackIsDrum (entryTrack)))
    {
        entryTrack = -1;
        for (const auto& s : model().staves)
            if (! s.drums && s.track >= 0)
            {
                entryTrack = s.track;
                break;
            }
        if (entryTrack < 0)
            return;
    }
    const double g = gridStep();
    const double p = getPlayhead ? getPlayhead() : -1.0;
    stepBeat = p >= 0 ? roundAway (p / g) * g : 0.0;
    stepMode = true;
    scrollToBeat (stepBeat);
    repaint();
}

int ScorePage::pitchForLetter (int letter) const
{
    static const int letterOf[] = { 5, 6, 0, 1, 2, 3, 4 };
    const int s = letterOf[juce::jlimit (0, 6, letter)];
    const int q = ((score::naturalPc (s) + score::keyAlter (model().key, s)) % 12 + 12) % 12;
    const int r = lastPitch < 0 ? 60 : lastPitch;
    int best = q, bestD = 1 << 30;
    for (int j = 0; j <= 10; ++j)
    {
        const int cand = q + 12 * j;
        if (cand > 127)
            break;
        const int d = std::abs (cand - r);
        if (d < bestD)
        {
            bestD = d;
            best = cand;
        }
    }
    return best;
}

int ScorePage::pitchAtStepDelta (int pitch, int steps) const
{
    const auto sp = score::spellPitch (pitch, model().key);
    const int index = sp.line + steps;
    const int step = ((index % 7) + 7) % 7;
    const int p = score::naturalPc (step) + score::keyAlter (model().key, step) + 12 * ((index - step) / 7);
    return juce::jlimit (0, 127, p);
}

void ScorePage::stepInsertLetter (int letter)
{
    if (! stepMode || entryTrack < 0)
        return;
    if (onPreEdit)
        onPreEdit();
    const int p = pitchForLetter (letter);
    const double g = gridStep();
    const int idx = insertNote (entryTrack, stepBeat, g, p, 0.85);
    if (idx < 0)
        return;
    lastPitch = p;
    stepBeat += g;
    selectedKeys.clear();
    selectedKeys[key ({ entryTrack, idx })] = { entryTrack, idx };
    mirrorSelection();
    auditionBlip (entryTrack, p, 0.85, 200);
    scrollToBeat (stepBeat);
    edited();
}

void ScorePage::selectAll()
{
    if (song == nullptr)
        return;
    rebuildIfNeeded();
    selectedKeys.clear();
    for (const auto& s : model().staves)
        for (int t : staffTracks (s))
            if (t >= 0 && t < (int) song->tracks.size())
                for (int i = 0; i < (int) song->tracks[(size_t) t].notes.size(); ++i)
                    selectedKeys[key ({ t, i })] = { t, i };
    mirrorSelection();
    repaint();
}

void ScorePage::copySelection()
{
    if (song == nullptr || selectedKeys.empty())
        return;
    clipboard.clear();
    double origin = 1e300;
    for (const auto& [k, src] : selectedKeys)
        if (auto* n = noteFor (src))
            origin = std::min (origin, n->start);
    if (origin == 1e300)
        return;
    double span = 0;
    for (const auto& [k, src] : selectedKeys)
        if (auto* n = noteFor (src))
        {
            clipboard.push_back ({ src.track, n->start - origin, n->len, n->vel, n->pitch });
            span = std::max (span, n->start - origin + n->len);
        }
    const double g = gridStep();
    clipOrigin = origin;
    clipSpan = std::max (g, std::ceil (span / g - 1e-9) * g);
}

void ScorePage::deleteSelection()
{
    if (selectedKeys.empty())
        return;
    if (onPreEdit)
        onPreEdit();
    std::vector<score::SrcRef> refs;
    for (const auto& [k, src] : selectedKeys)
        refs.push_back (src);
    deleteNotes (refs);
}

void ScorePage::pasteClipboard()
{
    if (clipboard.empty())
        return;
    double place = clipOrigin;
    if (stepMode)
        place = stepBeat;
    else if (const double p = getPlayhead ? getPlayhead() : -1.0; p >= 0)
        place = p;
    const double g = gridStep();
    pasteNotesAt (std::max (0.0, std::round (place / g) * g));
}

void ScorePage::duplicateSelection()
{
    if (selectedKeys.empty())
        return;
    copySelection();
    if (! clipboard.empty())
        pasteNotesAt (clipOrigin + clipSpan);
}

void ScorePage::pasteNotesAt (double b)
{
    if (song == nullptr || clipboard.empty())
        return;
    if (onPreEdit)
        onPreEdit();
    selectedKeys.clear();
    for (const auto& c : clipboard)
    {
        const int idx = insertNote (c.track, b + c.offset, c.len, c.pitch, c.vel);
        if (idx >= 0)
            selectedKeys[key ({ c.track, idx })] = { c.track, idx };
    }
    mirrorSelection();
    edited();
}

juce::String ScorePage::noteName (int pitch) const
{
    static const char* L = "CDEFGAB";
    const auto sp = score::spellPitch (pitch, model().key);
    static const char* alters[] = { "bb", "b", "", "#", "##" };
    return juce::String::charToString ((juce::juce_wchar) L[juce::jlimit (0, 6, sp.step)])
           + alters[juce::jlimit (-2, 2, sp.alter) + 2] + juce::String (pitch / 12 - 1);
}

juce::String ScorePage::posLabel (double beat) const
{
    if (song == nullptr)
        return {};
    beat = std::max (beat, 0.0);
    const int n = (int) std::floor (song->barAtBeat (beat) + 1e-9);
    const double S = song->barStartBeat (n);
    return "bar " + juce::String (n + 1) + " beat " + ScorePainter::fnum (beat - S + 1);
}

juce::String ScorePage::describeNote (const score::SrcRef& src) const
{
    const auto* n = noteFor (src);
    if (n == nullptr)
        return {};
    const auto& t = song->tracks[(size_t) src.track];
    const auto head = trackIsDrum (src.track) ? t.name : noteName (n->pitch);
    return head + "  -  " + posLabel (n->start) + "  -  len " + ScorePainter::fnum (n->len) + "b  -  vel "
           + juce::String ((int) roundAway (n->vel * 127.0)) + "  -  " + t.name;
}

// ---- print -------------------------------------------------------------------------

std::vector<juce::Image> ScorePage::printPages()
{
    std::vector<juce::Image> pages;
    const auto& g = geo();
    if (g.systems.empty())
        return pages;
    // Paginate: the first page holds the title block above its systems.
    std::vector<std::pair<int, int>> ranges;
    double y = 96;
    int first = 0;
    for (int k = 0; k < (int) g.systems.size(); ++k)
    {
        const double f = g.systems[(size_t) k].height + 3.6 * painter.scale;
        if (k != first && y + f > 1484)
        {
            ranges.push_back ({ first, k });
            first = k;
            y = 0;
        }
        y += f;
    }
    ranges.push_back ({ first, (int) g.systems.size() });

    const int P = (int) ranges.size();
    for (int p = 0; p < P; ++p)
    {
        juce::Image img (juce::Image::RGB, 1190, 1684, true);
        juce::Graphics gr (img);
        gr.fillAll (painter.pal().sheet);
        double top = 100;
        if (p == 0)
        {
            painter.paintTitle (gr, 104.0f);
            top = 196;
        }
        for (int k = ranges[(size_t) p].first; k < ranges[(size_t) p].second; ++k)
        {
            const auto& s = g.systems[(size_t) k];
            juce::Graphics::ScopedSaveState save (gr);
            gr.addTransform (juce::AffineTransform::translation (0.0f, (float) (top - s.y)));
            painter.paintSystemBlock (gr, k);
            top += s.height + 3.6 * painter.scale;
        }
        gr.setColour (painter.pal().muted);
        gr.setFont (theme::caps (8.0f));
        gr.drawText ((titleText ? titleText() : juce::String()) + "   -   " + juce::String (p + 1) + " / " + juce::String (P)
                         + "   -   VESK DAW",
                     juce::Rectangle<int> (0, 1638, 1190, 14), juce::Justification::centred, false);
        pages.push_back (img);
    }
    return pages;
}

bool ScorePage::exportPdf (const juce::File& file)
{
    if (song == nullptr)
        return false;
    const float keptScale = scale;
    const double keptScroll = scrollY;
    const bool keptPaper = paper;
    painter.printMode = true;
    painter.fixedWidth = 1190;
    scale = juce::jlimit (3.4f, 5.2f, keptScale);
    paper = true;
    layoutDirty = true;
    rebuildIfNeeded();
    painter.scrollY = 0;
    const auto pages = printPages();
    const bool ok = ! pages.empty() && writeScorePdf (pages, file);
    painter.printMode = false;
    painter.fixedWidth = 0;
    scale = keptScale;
    paper = keptPaper;
    scrollY = keptScroll;
    layoutDirty = true;
    repaint();
    return ok;
}

} // namespace veskdaw
