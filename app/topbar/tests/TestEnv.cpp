#include "commands/tests/TestEnv.h"

// The framework's GUI side and the program's look, once for the test program.
::testing::Environment* const topBarLookEnvironment = ::testing::AddGlobalTestEnvironment (new looktest::LookEnvironment());
