/*
 * Runs voice mode from the click to the delivered words and draws its button. enterOrExit readies
 * the server, the exchange folder and the recorder, then starts a timer that ticks the detector;
 * the detector calls back into sendSlice, which writes a slice and a request and gives the wait to
 * a pool worker. The worker posts its answer to the message thread, where VoiceJobs decides
 * whether it counts before a callback runs. Leaving by a click lets outstanding answers arrive,
 * while endNow drops them.
 */
#include "conversation/VoiceMicButton.h"
#include <song/RunSettings.h>

#include "commands/look/Theme.h"
#include "conversation/VoiceRecorders.h"

#include <cmath>
#include <cstdlib>

namespace veskdaw
{
namespace
{
std::unique_ptr<VoiceRecorder> defaultRecorder()
{
    if (veskdaw::runSettings().has ("VESKDAW_VOICE_FAKEREC"))   // set at all, even empty
        return std::make_unique<FakeVoiceRecorder>();
    return std::make_unique<SystemVoiceRecorder>();
}

juce::File voiceUsedMarker()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/voice_used");
}
} // namespace

// recorder is declared before detector in the class and so is built first. The detector keeps a
// reference to it, so a null argument has to be replaced by the default recorder at this point.
VoiceMicButton::VoiceMicButton (std::unique_ptr<VoiceRecorder> r)
    : juce::Button ("voice"),
      recorder (r != nullptr ? std::move (r) : defaultRecorder()),
      detector (*recorder, *this)
{
    setTooltip (idleTooltip);
}

VoiceMicButton::~VoiceMicButton()
{
    // The callbacks reach into their owner, which may be partly gone: VoiceDock destroys its
    // ledger before this button. They are cleared first so that no step below can call them.
    onPartial = nullptr;
    onFinalStart = nullptr;
    onFinal = nullptr;
    onStatus = nullptr;
    onStateChange = nullptr;
    ++jobs.cancelGen;
    stopRecorder();
    if (active)
        takeFile.deleteFile();   // the room recording goes with voice mode
    stopTimer();
    // abandon is set before the pool is asked to finish, because a worker may otherwise poll for
    // 30 s while removeAllJobs waits only 3 s. The flag lives in a shared_ptr copied into each
    // job, so a worker can read it without touching the button.
    shared->abandon = true;
    if (workers != nullptr)
        workers->removeAllJobs (true, 3000);
    server.release();
}

void VoiceMicButton::setRoot (const juce::File& r, const juce::File& exchange)
{
    root = r;
    // getChildFile returns an absolute path unchanged, so VESKDAW_IPC may be absolute or relative
    // to the working directory.
    if (exchange != juce::File())
        ipcDir = exchange;
    else if (const auto env = veskdaw::runSettings().text ("VESKDAW_IPC"); env.isNotEmpty())
        ipcDir = juce::File::getCurrentWorkingDirectory().getChildFile (env);
    else
        ipcDir = root.getChildFile ("agent/ipc");
    takeFile = ipcDir.getChildFile ("voice_take.raw");
}

void VoiceMicButton::say (const juce::String& line)
{
    if (onStatus)
        onStatus (line);
}

void VoiceMicButton::changed()
{
    if (onStateChange)
        onStateChange();
    repaint();
}

juce::StringArray VoiceMicButton::serverArgv() const
{
    juce::StringArray argv { voice::interpreter (root), root.getChildFile ("tools/voice_dictate.py").getFullPathName(), "--serve",
                             "--dir", ipcDir.getFullPathName(), "--log", ipcDir.getChildFile ("voice_ear.log").getFullPathName() };
    if (freeDictation)
        argv.add ("--free");
    return argv;
}

bool VoiceMicButton::ensureServer()
{
    // False means that nothing was started now, whether the server already runs, has no root or
    // failed to start. Callers can therefore read only true as a sign that it is still warming up.
    if (root == juce::File() || server.isRunning())
        return false;
    ipcDir.createDirectory();
    auto idle = veskdaw::runSettings().text ("VESKDAW_STT_IDLE_S");
    if (idle.isEmpty())
        idle = "86400";
    Subprocess::Options o;
    o.argv = serverArgv();
    o.setEnv.set ("VESKDAW_STT_IDLE_S", idle);
    o.output = Subprocess::Output::discard;
    return server.start (o);
}

void VoiceMicButton::prewarm()
{
    if (root == juce::File() || active || veskdaw::runSettings().text ("VESKDAW_SANDBOX").isNotEmpty())
        return;
    const auto mode = veskdaw::runSettings().text ("VESKDAW_STT_PREWARM");
    if (mode == "0")
        return;
    // A setting of 1 skips this test of earlier use. Any other value except 0, and also an empty
    // one, needs the marker or a leftover take file before the server is started early.
    if (mode != "1" && ! voiceUsedMarker().existsAsFile() && ! takeFile.existsAsFile())
        return;
    if (ensureServer())
        say ("[voice] warming the ear in the background - the mic will be instant");
}

void VoiceMicButton::clicked()
{
    // With voice mode off but answers still out, a click cancels them instead of starting again,
    // so turning voice mode on then takes a second click.
    if (active)
        enterOrExit (false);
    else if (jobs.pendingJobs <= 0)
        enterOrExit (true);
    else
        hardCancel (true);
}

void VoiceMicButton::stopRecorder()
{
    recorder->stop();
}

void VoiceMicButton::enterOrExit (bool on)
{
    if (on)
    {
        if (root == juce::File())
            return;
        const bool started = ensureServer();
        ipcDir.createDirectory();
        // Generations start from 1 with each new button, so a result left by an earlier run could
        // mislead the workers: an old 12 would look newer than request 3 and end its wait early.
        ipcDir.getChildFile ("voice_req.json").deleteFile();
        ipcDir.getChildFile ("voice_res.json").deleteFile();
        takeFile = ipcDir.getChildFile ("voice_take.raw");
        takeFile.deleteFile();
        // The active flag and the timer are touched only after this succeeds, so a recorder that
        // fails to start leaves voice mode off.
        if (! recorder->start (takeFile))
        {
            const auto why = recorder->failureText();
            say (why.isNotEmpty() ? why : juce::String ("[voice] could not start the mic (parec/arecord missing?)"));
            return;
        }
        say ("[voice] ear: " + recorder->label());
        const auto marker = voiceUsedMarker();
        marker.getParentDirectory().createDirectory();
        if (! marker.existsAsFile())
            marker.create();
        active = true;
        const auto now = juce::Time::getMillisecondCounter();
        detector.begin (takeFile, now);
        jobs.resetShown();
        setTooltip ("voice mode ON - your words land in the prompt as you speak; Send stays yours; click to exit");
        startTimerHz (24);
        say (started ? "[voice] voice mode ON - warming the ear (~10s, first use) - talk away, your words will catch up"
                     : "[voice] voice mode ON - talk; words land in the prompt; press Send when ready");
        changed();
        return;
    }

    active = false;
    // The timer no longer ticks the detector once active is false, so its state is set by hand;
    // getState would otherwise go on reporting listening or hearing.
    detector.state = 0;
    stopRecorder();
    // Slices already cut have files of their own, so answers still out are not disturbed; speech
    // not yet cut is discarded with the take.
    takeFile.deleteFile();   // the room recording does not outlive voice mode
    // While answers are out the timer stays on only to repaint the spinner, and the delivery of
    // the last one stops it.
    if (jobs.pendingJobs < 1)
        stopTimer();
    setTooltip (idleTooltip);
    say ("[voice] voice mode off");
    changed();
}

void VoiceMicButton::endNow()
{
    jobs.cancelAll();
    active = false;
    detector.state = 0;
    stopRecorder();
    takeFile.deleteFile();
    // Unlike in enterOrExit the timer can stop unconditionally, since cancelAll has just set
    // pendingJobs to 0.
    stopTimer();
    setTooltip (idleTooltip);
    changed();
}

void VoiceMicButton::hardCancel (bool announce)
{
    endNow();
    if (announce)
        say ("[voice] cancelled");
}

void VoiceMicButton::timerCallback()
{
    if (! active)
    {
        repaint();
        return;
    }
    // The detector holds its own copy of this mark, so it is refreshed before each tick from the
    // one VoiceJobs maintains.
    detector.inFlightGen = jobs.inFlightGen;
    detector.tickFromFile (juce::Time::getMillisecondCounter());
    repaint();
}

void VoiceMicButton::sendSlice (juce::int64 from, juce::int64 to, bool final)
{
    // The number is used up even if slicing or writing fails below, so gaps can occur; the
    // comparisons elsewhere need only rising order.
    const int gen = jobs.nextGen (final);
    if (final && onFinalStart)
        onFinalStart (gen);
    const auto slice = voice::sliceUtterance (takeFile, ipcDir, from, to, gen);
    if (slice == juce::File())
    {
        if (final)
            say ("[voice] could not slice the take (disk?)");
        return;
    }
    if (! voice::writeRequest (ipcDir, slice, gen, final))
    {
        if (final)
            say ("[voice] could not write the speech request (disk?)");
        slice.deleteFile();
        return;
    }
    // From here the request counts as pending until its posted delivery takes it off. The failure
    // returns above post nothing, so they must come before this line.
    jobs.sent (gen);
    detector.inFlightGen = gen;
    detector.lastRequestMs = juce::Time::getMillisecondCounter();
    changed();

    juce::WeakReference<VoiceMicButton> self (this);
    // Noted at send and compared on arrival: if this is 2 and a cancel has since made it 3,
    // deliver drops the answer.
    const int cancelAtSend = jobs.cancelGen.load();
    auto sh = shared;
    const auto dir = ipcDir, rootCopy = root;
    voice::WaitLimits limits;
    limits.freeDictation = freeDictation;
    // Four waits can run side by side. A fifth job queues, and its time limit starts only when
    // awaitAnswer begins.
    if (workers == nullptr)
        workers = std::make_unique<juce::ThreadPool> (4);
    workers->addJob ([self, gen, cancelAtSend, final, slice, dir, rootCopy, sh, limits] {
        const auto answer = voice::awaitAnswer (dir, rootCopy, slice, gen, final, sh->abandon, limits);
        if (sh->abandon.load())
            return;
        juce::MessageManager::callAsync ([self, gen, cancelAtSend, final, answer] {
            // The button may have been destroyed between the post and this call; the weak
            // reference is then null.
            auto* b = self.get();
            if (b == nullptr)
                return;
            const auto d = b->jobs.deliver (gen, cancelAtSend, final, answer);
            if (d.dropped)
                return;
            b->detector.inFlightGen = b->jobs.inFlightGen;
            if (d.status.isNotEmpty())
                b->say (d.status);
            if (final)
            {
                // An empty final is passed on too, so that whoever heard onFinalStart for this gen
                // also learns that it ended. An empty partial is not.
                if (b->onFinal)
                    b->onFinal (gen, d.finalText);
            }
            else if (d.partialText.isNotEmpty() && b->onPartial)
            {
                b->onPartial (d.partialText);
            }
            if (! b->active && b->jobs.pendingJobs < 1)
                b->stopTimer();
            b->changed();
        });
    });
}

void VoiceMicButton::paintButton (juce::Graphics& g, bool hovered, bool)
{
    // 0 is idle, 1 listening, 2 hearing, and 3 means voice mode is off with answers still out.
    // While active, pending answers show only as the spinner at the end.
    const int v = active ? detector.state : (jobs.pendingJobs > 0 ? 3 : 0);
    const auto body = getLocalBounds().toFloat().reduced (1.0f);
    const float level = detector.level;
    const auto ms = juce::Time::getMillisecondCounter();

    g.setColour (theme::inset.withAlpha (0.96f));
    g.fillRoundedRectangle (body, 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), 0, body.getY(),
                                             juce::Colours::transparentWhite, 0, body.getCentreY(), false));
    g.fillRoundedRectangle (body, 8.0f);

    const auto tone = v == 2 ? theme::bad : v == 1 ? theme::good : theme::accent;
    const float edgeAlpha = v != 0 ? 0.75f : hovered ? 0.45f : 0.18f;
    g.setColour (tone.withAlpha (edgeAlpha));
    g.drawRoundedRectangle (body.reduced (0.5f), 8.0f, 1.0f);

    float s = 0.0f, corner = 7.0f;
    if (v == 2)
    {
        // s sets how far the halo spreads and corner how round it is; a level of 0.5 gives 1.4 and
        // 10.
        s = 1.2f * level + 0.8f;
        corner = 7.0f * level + 6.5f;
    }
    else if (v == 1)
    {
        // A slow breath of about 3 s (2 pi / 0.0021 ms). The modulo keeps the number small enough
        // for a float to follow single milliseconds.
        const float b = 0.5f + 0.5f * std::sin ((float) (ms % 100000) * 0.0021f);
        s = 0.5f * b + 0.5f;
        corner = 4.0f * level + 2.5f * b + 6.0f;
    }
    else if (v == 3)
        s = 1.1f;
    else if (hovered)
        s = 0.7f;
    if (s > 0.0f)
    {
        const float alphas[] = { 0.165f, 0.11f, 0.055f };
        // The rings fade outward: at s = 1.4 they lie 0.7, 1.4 and 2.1 pixels outside the body.
        for (int i = 0; i < 3; ++i)
        {
            g.setColour (tone.withAlpha (alphas[i]));
            g.drawRoundedRectangle (body.expanded (0.5f * (float) (i + 1) * s), corner, 1.4f);
        }
    }

    // The glyph is measured in fractions of the shorter side and scales with the button: at m = 30
    // the capsule is 7.8 wide and 12.6 high.
    const float m = juce::jmin (body.getWidth(), body.getHeight());
    const auto c = body.getCentre();
    const auto glyph = v == 0 ? (hovered ? theme::text : theme::textDim) : (v == 3 ? theme::accent : tone);
    g.setColour (glyph.withAlpha (v == 0 ? 0.85f : 1.0f));
    const juce::Rectangle<float> capsule (c.x - 0.13f * m, c.y - 0.30f * m, 0.26f * m, 0.42f * m);
    g.fillRoundedRectangle (capsule, 0.13f * m);
    juce::Path holder;
    // JUCE measures these angles clockwise from the top, so a quarter to three quarters of a turn
    // runs through the bottom and forms the cup under the capsule.
    holder.addCentredArc (c.x, c.y - 0.02f * m, 0.21f * m, 0.2f * m, 0.0f, juce::MathConstants<float>::halfPi,
                          juce::MathConstants<float>::halfPi * 3.0f, true);
    g.strokePath (holder, juce::PathStrokeType (0.055f * m));
    g.drawLine (c.x, c.y + 0.18f * m, c.x, c.y + 0.30f * m, 0.055f * m);
    g.drawLine (c.x - 0.1f * m, c.y + 0.30f * m, c.x + 0.1f * m, c.y + 0.30f * m, 0.055f * m);

    if (v == 2)
    {
        for (int i = 0; i < 2; ++i)
        {
            // The outer pair of arcs follows 0.8 of the level, and the floor of 0.12 keeps both
            // pairs from vanishing in silence.
            const float k = juce::jlimit (0.12f, 1.0f, i == 0 ? level : 0.8f * level);
            g.setColour (theme::bad.withAlpha (0.6f * k + 0.25f));
            const float r = (0.3f + 0.1f * (float) i) * m;
            juce::Path arc;
            arc.addCentredArc (c.x, c.y - 0.09f * m, r, r, 0.0f, 0.5f, 2.6f, true);
            arc.addCentredArc (c.x, c.y - 0.09f * m, r, r, 0.0f, -0.5f, -2.6f, true);
            g.strokePath (arc, juce::PathStrokeType (k + 1.3f));
        }
    }

    if (jobs.pendingJobs > 0)
    {
        // The angle comes from the clock, one turn per 1100 ms, so no animation state is kept; it
        // moves only as long as the timer repaints.
        const float start = (float) (ms % 1100) / 1100.0f * juce::MathConstants<float>::twoPi;
        const auto r = body.reduced (3.0f);
        juce::Path spin;
        spin.addCentredArc (r.getCentreX(), r.getCentreY(), r.getWidth() / 2, r.getHeight() / 2, 0.0f, start,
                            start + 0.9f * juce::MathConstants<float>::pi, true);
        g.setColour (theme::accent.withAlpha (0.85f));
        g.strokePath (spin, juce::PathStrokeType (1.6f));
    }
}

} // namespace veskdaw
