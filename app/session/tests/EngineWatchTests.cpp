#include "session/EngineWatch.h"

#include <gtest/gtest.h>

using namespace veskdaw;

TEST (EngineWatch, StallGuardWarnsOncePerStallOnTheEighthCheck)
{
    StallGuard g;
    EXPECT_FALSE (g.check (true, 1.0));   // it moved (from nowhere)
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE (g.check (true, 1.0)) << i;
    EXPECT_TRUE (g.check (true, 1.0));    // the 8th stalled check
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (g.check (true, 1.0));
    EXPECT_FALSE (g.check (true, 1.5));   // moved: a new stall may warn again
    for (int i = 0; i < 7; ++i)
        g.check (true, 1.5);
    EXPECT_TRUE (g.check (true, 1.5));
    EXPECT_FALSE (g.check (false, 1.5));  // stopped resets
    EXPECT_EQ (g.stalledChecks(), 0);
    EXPECT_EQ (stallWarning (""), "[guard] transport STALLED while playing - no plugin flight open");
    EXPECT_EQ (stallWarning ("ZamDelay"), "[guard] transport STALLED while playing - open plugin flight: ZamDelay");
}
