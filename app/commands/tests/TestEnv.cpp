/*
 * Registers the shared environment during static initialisation; googletest then owns it.
 */
#include "TestEnv.h"

static ::testing::Environment* const lookEnvironment =
    ::testing::AddGlobalTestEnvironment (new looktest::LookEnvironment());
