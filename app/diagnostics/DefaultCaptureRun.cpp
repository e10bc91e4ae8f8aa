#include "diagnostics/DefaultCaptureRun.h"

#include "diagnostics/CaptureView.h"

#include <cmath>

namespace veskdaw
{

std::vector<const ViewListEntry*> DefaultCaptureRun::selected (const Environment& env) const
{
    const auto only = env ("VESKDAW_SNAP_ONLY").value_or (juce::String());
    std::vector<const ViewListEntry*> out;
    for (auto& entry : views)
        if (only.isEmpty() || entry.key == only)
            out.push_back (&entry);
    return out;
}

void DefaultCaptureRun::run (const SnapshotContext& ctx, const Environment& env) const
{
    auto log = std::make_shared<CheckLog> (checkTag, ctx.print);
    if (ctx.currentHost() != nullptr)
    {
        for (auto& step : prepare)
            step (ctx, env, *log);
        for (auto& chain : chains)
            if (env (chain.variable))
            {
                runTimedChain (ctx, log, chain.steps);
                return;
            }
        for (auto& step : stage)
            step (ctx, env, *log);
        const auto only = env ("VESKDAW_SNAP_ONLY").value_or (juce::String());
        const auto chosen = selected (env);
        if (only.isNotEmpty() && chosen.empty())
            log->check ("VESKDAW_SNAP_ONLY=" + only + " names a view of the list", false);
        for (auto* entry : chosen)
        {
            captureChecked (ctx, *log, entry->view, entry->file);
            if (entry->then)
                entry->then (ctx, env, *log);
        }
        for (auto& step : finish)
            step (ctx, env, *log);
    }
    else
    {
        log->check ("the main component is there to capture", false);
    }
    log->finish (ctx.folder, ctx.warn);
    ctx.requestQuit();
}

void runTimedChain (const SnapshotContext& ctx, std::shared_ptr<CheckLog> log, std::vector<TimedStep> steps)
{
    // Each call runs one step and schedules the next; the shared list and log
    // travel with the calls.
    struct Chain
    {
        static void from (const SnapshotContext& ctx, std::shared_ptr<CheckLog> log,
                          std::shared_ptr<const std::vector<TimedStep>> steps, size_t i)
        {
            if (i >= steps->size())
            {
                log->finish (ctx.folder, ctx.warn);
                ctx.requestQuit();
                return;
            }
            auto go = [ctx, log, steps, i] {
                if ((*steps)[i].action)
                    (*steps)[i].action (ctx, *log);
                from (ctx, log, steps, i + 1);
            };
            const int delay = (*steps)[i].delayMs;
            if (delay <= 0)
                go();
            else
                SnapshotContext::after (delay, go);
        }
    };
    Chain::from (ctx, std::move (log), std::make_shared<const std::vector<TimedStep>> (std::move (steps)), 0);
}

juce::StringArray listFields (const juce::String& value)
{
    juce::StringArray out;
    int from = 0;
    for (;;)
    {
        const int comma = value.indexOfChar (from, ',');
        if (comma < 0)
        {
            out.add (value.substring (from));
            return out;
        }
        out.add (value.substring (from, comma));
        from = comma + 1;
    }
}

const char* const grownPromptText =
    "Make the drop hit harder with a wider stereo image, then darken the pads across the whole bridge section "
    "and keep the sung vocal glued tight to the new groove please.";

namespace
{
// The fields of a list variable when it is set and has exactly n of them.
std::optional<juce::StringArray> fieldsOf (const Environment& env, const char* name, int n)
{
    if (auto value = env (name))
    {
        auto fields = listFields (*value);
        if (fields.size() == n)
            return fields;
    }
    return std::nullopt;
}

bool isSet (const Environment& env, const char* name)
{
    return env (name).has_value();
}

template <typename Fn>
CaptureRunStep onHost (Fn fn)
{
    return [fn] (const SnapshotContext& ctx, const Environment& env, CheckLog& log) {
        if (auto* host = ctx.currentHost())
            fn (*host, ctx, env, log);
    };
}

template <typename Fn>
std::function<void (const SnapshotContext&, CheckLog&)> chainStep (Fn fn)
{
    return [fn] (const SnapshotContext& ctx, CheckLog& log) {
        if (auto* host = ctx.currentHost())
            fn (*host, ctx, log);
    };
}

std::function<void (const SnapshotContext&, CheckLog&)> ghostStage (int n)
{
    return chainStep ([n] (SnapshotHost& host, const SnapshotContext&, CheckLog&) { host.ghostE2EStage (n); });
}

// The value of one labelled field ("name=value") of a census line; "" when
// the line has none.
juce::String censusField (const juce::String& line, const juce::String& name)
{
    for (const auto& token : juce::StringArray::fromTokens (line, " ", "\""))
        if (token.startsWith (name + "="))
            return token.fromFirstOccurrenceOf ("=", false, false);
    return {};
}

// A list variable that is set must have its n fields, or the step it asks
// for would silently do nothing: the verdict names it.
std::optional<juce::StringArray> fieldsChecked (const Environment& env, const char* name, int n, CheckLog& log)
{
    if (! isSet (env, name))
        return std::nullopt;
    auto f = fieldsOf (env, name, n);
    log.check (juce::String (name) + " has " + juce::String (n) + " fields", f.has_value());
    return f;
}

// A zoom: view start beat and pixels per beat (0 or less: the whole song).
// The lanes must show what was asked: a start the clamp moved fails.
void zoomStep (SnapshotHost& host, const SnapshotContext&, const Environment& env, CheckLog& log)
{
    if (auto f = fieldsChecked (env, "VESKDAW_SNAP_ZOOM", 2, log))
    {
        const double start = (*f)[0].getDoubleValue(), ppb = (*f)[1].getDoubleValue();
        const auto shown = host.captureRun().snapZoom (start, ppb);
        auto near = [] (double a, double b) { return std::abs (a - b) < 1.0e-6; };
        if (ppb > 0.0)
            log.check ("VESKDAW_SNAP_ZOOM shows the lanes from beat " + juce::String (start, 2) + " at " + juce::String (ppb, 2)
                           + " px a beat",
                       near (shown.startBeat, start) && near (shown.pixelsPerBeat, ppb));
        else
            log.check ("VESKDAW_SNAP_ZOOM shows the whole song from beat 0", near (shown.startBeat, 0.0) && shown.pixelsPerBeat > 0.0);
    }
}

// A marquee over x1, y1, x2, y2 of the window, which must pick notes; then,
// when asked, the note-toggle probe on what is picked (with or without the
// marquee), which must take the note out and put it back.
void marqueeStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (auto f = fieldsChecked (env, "VESKDAW_SNAP_MARQUEE", 4, log))
    {
        const int x1 = (*f)[0].getIntValue(), y1 = (*f)[1].getIntValue(), x2 = (*f)[2].getIntValue(), y2 = (*f)[3].getIntValue();
        const int picked = host.captureRun().snapMarquee ({ juce::jmin (x1, x2), juce::jmin (y1, y2), std::abs (x2 - x1), std::abs (y2 - y1) });
        ctx.say ("[marquee] picked=" + juce::String (picked));
        log.check ("VESKDAW_SNAP_MARQUEE picked notes", picked > 0);
    }
    if (isSet (env, "VESKDAW_SNAP_NOTETOGGLE"))
    {
        const auto toggle = host.captureRun().snapNoteToggle();
        ctx.say (toggle.line());
        log.check ("VESKDAW_SNAP_NOTETOGGLE took a picked note out and put it back", toggle.toggled());
    }
}

// A track moved (no undo point, no save) and the arrangement captured.
void reorderStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (auto f = fieldsChecked (env, "VESKDAW_SNAP_REORDER", 2, log))
    {
        log.check ("VESKDAW_SNAP_REORDER moved a track", host.captureRun().snapReorder ((*f)[0].getIntValue(), (*f)[1].getIntValue()));
        captureChecked (ctx, log, "arrange", "reorder.png");
    }
}

// The Files rail's filter, which must leave rows to show.
void railStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (auto text = env ("VESKDAW_SNAP_RAIL"))
    {
        const int rows = host.captureRun().snapRailFilter (*text);
        ctx.say ("[rail] filter=\"" + *text + "\" rows=" + juce::String (rows));
        log.check ("VESKDAW_SNAP_RAIL leaves rows in the Files rail", rows > 0);
    }
}

// A stems import in progress: the status line shows the job's file, its
// stage and its progress, whole.
const char* const importFile = "hands.wav";
const char* const importStage = "SEPARATING STEMS";
constexpr float importProgress = 0.47f;

void importStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_IMPORT"))
        return;
    const auto shown = host.captureRun().snapImportDock (importFile, importStage, importProgress, 83);
    ctx.say ("[import] status=\"" + shown.text + "\" whole=" + juce::String (shown.whole ? 1 : 0));
    const auto percent = juce::String (juce::roundToInt (importProgress * 100.0f)) + "%";
    log.check ("VESKDAW_SNAP_IMPORT shows the import's file, stage and progress on the status line",
               shown.whole && shown.text.contains (importFile) && shown.text.contains (importStage) && shown.text.contains (percent));
    captureChecked (ctx, log, "arrange", "import.png");
}

void labStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_LAB"))
        return;
    log.check ("VESKDAW_SNAP_LAB shows four loop cards", host.captureRun().snapLab() == 4);
    captureChecked (ctx, log, "arrange", "lab.png");
}

// A version of the song's history staged as the take and auditioned.
void timeMachineStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (auto version = env ("VESKDAW_SNAP_TIMEMACHINE"))
    {
        log.check ("VESKDAW_SNAP_TIMEMACHINE staged version " + version->substring (0, 12),
                   host.captureRun().snapPreviewHistory (*version));
        captureChecked (ctx, log, "arrange", "timemachine.png");
    }
}

void helpStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_HELP"))
        return;
    host.captureRun().snapShowHelp (true);
    captureChecked (ctx, log, "arrange", "help.png");
    host.captureRun().snapShowHelp (false);
}

// A track's colour, taken as written.
void colourStep (SnapshotHost& host, const SnapshotContext&, const Environment& env, CheckLog& log)
{
    if (auto f = fieldsChecked (env, "VESKDAW_SNAP_COLOR", 2, log))
        log.check ("VESKDAW_SNAP_COLOR names a track", host.captureRun().snapTrackColour ((*f)[0].getIntValue(), (*f)[1]));
}

// The time machine beside agent mode: its census, then the capture. It stays
// open for the captures that follow.
void f4HistoryStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_F4HISTORY"))
        return;
    host.snapSetView ("agent");
    const auto census = host.captureRun().snapF4History();
    ctx.say ("[f4history] " + census);
    log.check ("VESKDAW_SNAP_F4HISTORY shows the time machine over the veil, clear of the engine room",
               censusField (census, "vis") == "1" && censusField (census, "z_ok") == "1" && censusField (census, "clearRoom") == "1");
    captureChecked (ctx, log, "agent", "f4_history.png");
}

// Tall rows that overflow the lane area beside the open time machine, at
// the top and scrolled part way.
void overflowStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_OVERFLOW"))
        return;
    // The lanes of the arrangement (the step before may have left the agent
    // view up), with the time machine open beside them.
    host.snapSetView ("arrange");
    host.captureRun().snapF4History();
    host.captureRun().snapRowDensity (2.2f);
    // Rows past the lane area, beside the open time machine, and nothing
    // painted outside the area.
    auto census = [&] (const char* where) {
        const auto line = host.captureRun().snapOverflowCensus();
        ctx.say ("[overflow] " + juce::String (where) + " " + line);
        log.check ("VESKDAW_SNAP_OVERFLOW " + juce::String (where)
                       + ": rows overflow the lanes beside the time machine, none painting outside",
                   censusField (line, "hist") == "1" && censusField (line, "off").getIntValue() > 0
                       && censusField (line, "bleed") == "0" && censusField (line, "barbleed") == "0");
    };
    census ("top");
    captureChecked (ctx, log, "arrange", "overflow_top.png");
    host.captureRun().snapScrollLanes (0.45);
    // The census still reads the layout made before the scroll; the
    // capture's relayout places the lanes at the new position.
    census ("mid");
    captureChecked (ctx, log, "arrange", "overflow_mid.png");
}

// Lane groups open, folded and with tall rows; left open at density 1.
void manyStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_MANY"))
        return;
    captureChecked (ctx, log, "arrange", "many_open.png");
    const auto open = host.captureRun().snapManyDump();
    ctx.say ("[many] open " + open);
    host.captureRun().snapFoldAllGroups (true);
    captureChecked (ctx, log, "arrange", "many_folded.png");
    const auto folded = host.captureRun().snapManyDump();
    ctx.say ("[many] folded " + folded);
    log.check ("VESKDAW_SNAP_MANY folds the groups' lanes away",
               censusField (open, "groups").getIntValue() > 0 && censusField (open, "hidden") == "0"
                   && censusField (folded, "hidden").getIntValue() > 0);
    host.captureRun().snapRowDensity (1.8f);
    captureChecked (ctx, log, "arrange", "many_tall.png");
    ctx.say ("[many] tall " + host.captureRun().snapManyDump());
    host.captureRun().snapRowDensity (1.0f);
    host.captureRun().snapFoldAllGroups (false);
}

// One automation point moved: track, lane, point, beat, value. Captured with
// five fields even when an index is out of range.
void autoEditStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (auto f = fieldsChecked (env, "VESKDAW_SNAP_AUTOEDIT", 5, log))
    {
        log.check ("VESKDAW_SNAP_AUTOEDIT moved an automation point",
                   host.captureRun().snapEditAutomation ((*f)[0].getIntValue(), (*f)[1].getIntValue(), (*f)[2].getIntValue(),
                                                         (*f)[3].getDoubleValue(), (*f)[4].getDoubleValue()));
        captureChecked (ctx, log, "arrange", "autoedit.png");
    }
}

// The playing look, on every lane there is.
void aliveStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_ALIVE"))
        return;
    const int lanes = host.captureRun().snapAlive();
    ctx.say ("[alive] staged lanes=" + juce::String (lanes));
    log.check ("VESKDAW_SNAP_ALIVE shows the lanes playing", lanes > 0);
}

// The song picker, filtered when asked; it stays open for what follows.
void songPickStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_SONGPICK"))
        return;
    host.snapOpenSongPicker (env ("VESKDAW_SNAP_SONGPICK_Q"));
    captureChecked (ctx, log, "songpick", "songpick.png");
}

void promptGrowStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_PROMPTGROW"))
        return;
    host.captureRun().snapPromptText (grownPromptText);
    captureChecked (ctx, log, "arrange", "promptgrow.png");
}

// The song box opened twice: each opening must open the picker, and leave
// the box's popup latch released for the next.
const char* const songPickReopened = "SONGPICK first=1 latch1=0 second=1 latch2=0";

void songPickReopenStep (SnapshotHost& host, const SnapshotContext& ctx, const Environment& env, CheckLog& log)
{
    if (! isSet (env, "VESKDAW_SNAP_SONGPICK2"))
        return;
    const auto line = host.captureRun().snapSongPickReopen();
    ctx.say (line);
    log.check ("VESKDAW_SNAP_SONGPICK2 opened the song picker both times", line == songPickReopened);
}

// A take streamed and finished, auditioned, then streamed again.
std::vector<TimedStep> audStreamChain()
{
    return {
        { 0, ghostStage (1) },
        { 500, ghostStage (4) },
        { 500, chainStep ([] (SnapshotHost& host, const SnapshotContext&, CheckLog&) { host.captureRun().snapAuditionOn(); }) },
        { 300, ghostStage (1) },
        { 500, [] (const SnapshotContext& ctx, CheckLog& log) {
              if (auto* host = ctx.currentHost())
                  ctx.say ("[audstream] " + host->captureRun().snapLaneCensus());
              captureChecked (ctx, log, "arrange", "aud_stream.png");
          } },
    };
}

// The deck through a take, a KEEP and the next take with its analysis.
std::vector<TimedStep> deckCycleChain()
{
    return {
        { 0, ghostStage (1) },
        { 500, ghostStage (4) },
        { 500, chainStep ([] (SnapshotHost& host, const SnapshotContext& ctx, CheckLog&) {
              ctx.say ("[deckcycle] pending " + host.captureRun().snapDeckLayout());
              host.ghostE2EStage (5);
          }) },
        { 600, ghostStage (1) },
        { 500, [] (const SnapshotContext& ctx, CheckLog& log) {
              if (auto* host = ctx.currentHost())
              {
                  host->captureRun().snapDeckEars (-6.16, 0, -24.65);
                  ctx.say ("[deckcycle] compose2 " + host->captureRun().snapDeckLayout());
              }
              // Checked even when the window is gone, so the verdict fails.
              captureChecked (ctx, log, "arrange", "deck_cycle.png");
          } },
    };
}
} // namespace

DefaultCaptureRun standardCaptureRun()
{
    DefaultCaptureRun run;
    run.prepare = { onHost (zoomStep),  onHost (marqueeStep), onHost (reorderStep),     onHost (helpStep),
                    onHost (railStep),  onHost (colourStep),  onHost (importStep),      onHost (labStep),
                    onHost (timeMachineStep), onHost (f4HistoryStep), onHost (overflowStep) };
    run.chains = { { "VESKDAW_SNAP_AUDSTREAM", audStreamChain() }, { "VESKDAW_SNAP_DECKCYCLE", deckCycleChain() } };
    run.stage = { onHost (manyStep),       onHost (autoEditStep),   onHost (aliveStep), onHost (songPickStep),
                  onHost (promptGrowStep), onHost (songPickReopenStep) };
    run.views.push_back ({ "main", "arrange", "main.png", {} });
    run.views.push_back ({ "agent", "agent", "agent_mode.png", {} });
    run.views.push_back ({ "morph", "morph", "morph_out.png", {} });
    run.views.push_back ({ "live", "live", "live.png", {} });
    run.views.push_back ({ "mix", "mix", "mix.png", {} });
    run.views.push_back ({ "score", "score", "score.png", [] (const SnapshotContext& ctx, const Environment& env, CheckLog& log) {
                              // The PDF print of the same page when a path is named
                              // (relative paths against the working folder).
                              const auto path = env ("VESKDAW_SCORE_PDF");
                              if (! path || path->isEmpty())
                                  return;
                              const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (*path);
                              auto* host = ctx.currentHost();
                              log.check ("score PDF written to " + file.getFileName(),
                                         host != nullptr && host->snapScorePdf (file) && file.getSize() > 0);
                          } });
    run.views.push_back ({ "roll", "roll", "roll.png", [] (const SnapshotContext& ctx, const Environment& env, CheckLog& log) {
                              // The roll's top and bottom scrolls when the tower is asked for.
                              if (! isSet (env, "VESKDAW_SNAP_TOWER"))
                                  return;
                              captureChecked (ctx, log, "rolltop", "roll_top.png");
                              captureChecked (ctx, log, "rollbot", "roll_bottom.png");
                          } });
    run.views.push_back ({ "history", "history", "history.png", {} });
    run.views.push_back ({ "rack", "rack", "rack.png", {} });
    run.views.push_back ({ "rackmaster", "rackmaster", "rack_master.png", {} });
    run.views.push_back ({ "tune", "tune", "tune.png", {} });
    run.views.push_back ({ "sounds", "sounds", "sounds.png", {} });
    run.views.push_back ({ "bay", "bay", "bay.png", {} });
    // the plug-in faces last, when VESKDAW_SNAP_FACES names any
    run.finish.push_back (onHost ([] (SnapshotHost& host, const SnapshotContext& ctx, const Environment&, CheckLog&) {
        host.snapshotFaces (ctx.folder);
    }));
    return run;
}

bool isOneFlatColour (const juce::Image& image)
{
    if (! image.isValid())
        return true;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto first = data.getPixelColour (0, 0);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y) != first)
                return false;
    return true;
}

bool captureChecked (const SnapshotContext& ctx, CheckLog& log, const juce::String& view, const juce::String& file,
                     const std::function<void()>& stage)
{
    auto* host = ctx.currentHost();
    const auto expected = host != nullptr ? host->snapshotRoot().getLocalBounds() : juce::Rectangle<int>();
    const bool written = captureView (ctx, view, file, stage);
    const auto picture = written ? juce::ImageFileFormat::loadFrom (ctx.folder.getChildFile (file)) : juce::Image();
    const auto size = juce::String (expected.getWidth()) + "x" + juce::String (expected.getHeight());

    const bool readable = log.check (file + " written and readable at " + size,
                                     picture.isValid() && picture.getBounds() == expected);
    // The view's own panel, not the chrome around it: an empty panel is a
    // flat region however busy the rest of the window is.
    const auto region = host != nullptr ? host->snapViewRegion (view).getIntersection (picture.getBounds()) : juce::Rectangle<int>();
    const bool painted = log.check (file + " shows a painted view, not one flat colour",
                                    readable && ! region.isEmpty() && ! isOneFlatColour (picture.getClippedImage (region)));
    return readable && painted;
}

} // namespace veskdaw
