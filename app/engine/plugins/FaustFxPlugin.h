#pragma once
// FaustFxPlugin, the engine type "faustFx", is declared in FaustEffectPlugin.h.
#include "FaustEffectPlugin.h"
