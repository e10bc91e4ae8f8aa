#pragma once
// The parts of an Edit made on first use: the clip launcher, Ableton Link and
// the routing of live inputs (Edit::getLive). Message thread.

#include "Edit.h"
#include "Launcher.h"

namespace engine
{
struct EditLive
{
    explicit EditLive (Edit& e) : edit (e), launcher (e) {}
    Edit& edit;
    ClipLauncher launcher;
};

} // namespace engine
