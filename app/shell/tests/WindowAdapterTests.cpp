#include "shell/windows/WindowAdapter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct Left
{
    virtual ~Left() = default;
    virtual int left() = 0;
};

struct Right
{
    virtual ~Right() = default;
    virtual int right() = 0;
};

// Two interfaces, so the second base sits at an offset inside the object;
// no virtual destructor is needed for the holder to destroy it.
struct Both final : Left, Right
{
    explicit Both (int& d) : destroyed (d) {}
    ~Both() override { ++destroyed; }
    int left() override { return 1; }
    int right() override { return 2; }
    int& destroyed;
};

int callLeft (Left& l) { return l.left(); }
int callRight (Right& r) { return r.right(); }
} // namespace

TEST (WindowAdapter, HandsOutEachInterfaceOfTheAdapterAndDestroysItOnce)
{
    int destroyed = 0;
    {
        auto made = std::make_unique<Both> (destroyed);
        Both* raw = made.get();
        veskdaw::WindowAdapter<Left, Right> held (std::move (made));
        // Each interface is the adapter's own subobject, reached by a
        // conversion as a dock's constructor takes it.
        EXPECT_EQ (&static_cast<Left&> (held), static_cast<Left*> (raw));
        EXPECT_EQ (&static_cast<Right&> (held), static_cast<Right*> (raw));
        EXPECT_EQ (&held.as<Right>(), static_cast<Right*> (raw));
        EXPECT_EQ (callLeft (held), 1);
        EXPECT_EQ (callRight (held), 2);

        // Moved into a member, as a factory's result is: still one owner.
        veskdaw::WindowAdapter<Left, Right> moved (std::move (held));
        EXPECT_EQ (callRight (moved), 2);
        EXPECT_EQ (destroyed, 0);
    }
    EXPECT_EQ (destroyed, 1);
}
