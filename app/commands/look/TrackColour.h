#pragma once
// Track colours live with the rest of the theme.
#include "commands/look/Theme.h"
