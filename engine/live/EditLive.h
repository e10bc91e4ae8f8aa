#pragma once
// The parts of an Edit made on first use: the clip launcher, Ableton Link and
// the routing of live inputs (Edit::getLive); and the engine's MIDI and audio
// input devices (Engine::getLive). Message thread.

#include "engine/model/Edit.h"
#include "Launcher.h"
#include "LinkSession.h"
#include "MidiDevices.h"
#include "Recording.h"

namespace engine
{
struct EditLive
{
    explicit EditLive (Edit& e) : edit (e), launcher (e), inputs (e), link (e) {}
    Edit& edit;
    ClipLauncher launcher;
    EditInputDevices inputs;
    AbletonLink link;
};

/** The engine's parts made on first use (Engine::getLive). */
struct EngineLive
{
    explicit EngineLive (Engine& e) : midi (e), waves (e) {}
    MidiDevices midi;
    WaveInputDevices waves;
};

} // namespace engine
