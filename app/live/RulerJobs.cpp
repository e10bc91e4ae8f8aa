/*
 * Runs two external analysis tools for the ruler and hands their parsed answers to the hooks. A
 * refresh that goes ahead kills the older run, starts a new one, remembers the current file and
 * takes a new generation number, then schedules a poll. The polls reschedule themselves through
 * host.later while the tool runs, and deliver only if that file is still the current one.
 */
#include "live/RulerJobs.h"

namespace veskdaw
{

namespace
{
// The deadline of one run: the polls end it at attempt 81; this is the
// backstop should the polls stop coming.
constexpr int kDeadlineMs = (RulerJobs::kLastAttempt + 8) * RulerJobs::kPollMs;
} // namespace

RulerJobs::RulerJobs (ToolHost& h, Hooks k) : host (h), hooks (std::move (k)) {}

void RulerJobs::repaint()
{
    if (hooks.repaintRuler)
        hooks.repaintRuler();
}

void RulerJobs::refreshEnergy (const juce::String& songName)
{
    // Cleared before anything can fail, so the old curve does not stay on the ruler when there is
    // no name or the tool gives no answer.
    if (hooks.setEnergy)
        hooks.setEnergy ({});
    const auto name = songName.isNotEmpty() ? songName : host.currentName();
    if (name.isEmpty())
    {
        repaint();
        return;
    }
    energyRun.kill();
    if (energyRun.start (host.command ("energy_curve.py", { "--", name }), kDeadlineMs))
    {
        energySong = host.currentFile();
        const int gen = ++energyGeneration;
        host.later (kPollMs, [this, gen] { pollEnergy (gen, 0); });
    }
    repaint();
}

void RulerJobs::pollEnergy (int generation, int attempt)
{
    if (generation != energyGeneration)
        return;
    const auto st = energyRun.pump();
    if (st == ToolRun::State::running)
    {
        // Attempts count from 0, one every 150 ms, so attempt 81 comes after 82 waits, about 12.3
        // s. The start's own deadline is 88 * 150 = 13200 ms, a little later.
        if (attempt > kLastAttempt)
        {
            energyRun.kill();
            return;
        }
        host.later (kPollMs, [this, generation, attempt] { pollEnergy (generation, attempt + 1); });
        return;
    }
    if (st != ToolRun::State::ended || host.currentFile() != energySong)
        return;   // killed at its deadline, or made for a song no longer shown
    if (hooks.setEnergy)
        hooks.setEnergy (energyFromOutput (energyRun.output()));
    repaint();
}

void RulerJobs::refreshChords()
{
    // An older vote may still be running when this returns; its polls test the file and the hook
    // again before they deliver.
    const auto name = host.currentName();
    if ((hooks.hasChordRuns && hooks.hasChordRuns()) || name.isEmpty())
        return;
    chordRun.kill();
    chordOutput.clear();
    if (chordRun.start (host.command ("chordvote.py", { "--all", "--", name }), kDeadlineMs))
    {
        chordSong = host.currentFile();
        const int gen = ++chordGeneration;
        host.later (kPollMs, [this, gen] { pollChords (gen, 0); });
    }
}

void RulerJobs::pollChords (int generation, int attempt)
{
    if (generation != chordGeneration)
        return;
    const auto st = chordRun.pump();
    // Taken before the state is looked at, so what the last pump brought in is part of the text
    // parsed below.
    chordOutput << chordRun.takeNew();
    if (st == ToolRun::State::running)
    {
        if (attempt < kLastAttempt + 1)
        {
            host.later (kPollMs, [this, generation, attempt] { pollChords (generation, attempt + 1); });
        }
        else
            chordRun.kill();
        return;
    }
    if (st != ToolRun::State::ended || host.currentFile() != chordSong)
        return;
    if (hooks.hasChordRuns && hooks.hasChordRuns())
        return;   // the ruler got chords of its own meanwhile
    const auto* song = hooks.song ? hooks.song() : nullptr;
    bool found = false;
    auto runs = chordRunsFromOutput (
        chordOutput, [song] (double bar) { return song != nullptr ? song->barStartBeat (bar) : 4.0 * bar; }, found);
    // Without a chord line in the output the ruler keeps its runs; a line with an empty list does
    // replace them.
    if (found && hooks.setChordRuns)
        hooks.setChordRuns (std::move (runs));
    repaint();
}

} // namespace veskdaw
