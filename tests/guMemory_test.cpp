// Allocation, the fatal-failure switch and matrices.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include "guBase.h"

namespace {

// Being scoped, the switch goes back to 1 even when a failed ASSERT leaves the test early, so
// later tests in the same process still see fatal failures.
struct SwitchOff {
    SwitchOff() { guSetMemoryErrorExit(0); }
    ~SwitchOff() { guSetMemoryErrorExit(1); }
};

TEST(Memory, ZeroOrNegativeSizeGivesOneByte)
{
    for (long size : {0L, -5L}) {
        char *p = static_cast<char *>(xguMalloc(size));
        ASSERT_NE(p, nullptr);
        p[0] = 'x';
        _xguFree(p);
    }
    _xguFree(nullptr);
}

TEST(Memory, RemallocKeepsContents)
{
    char *p = static_cast<char *>(xguRemalloc(nullptr, 10));
    ASSERT_NE(p, nullptr);
    // Nine letters and the terminator fill the ten bytes exactly, so the grown block must carry
    // over each of them for the string compare to hold.
    memcpy(p, "abcdefghi", 10);
    p = static_cast<char *>(xguRemalloc(p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefghi");
    _xguFree(p);
}

TEST(Memory, StrClone)
{
    EXPECT_EQ(xguStrClone(nullptr), nullptr);
    char *empty = xguStrClone("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    _xguFree(empty);
    char *abc = xguStrClone("abc");
    EXPECT_STREQ(abc, "abc");
    _xguFree(abc);
}

TEST(Memory, SwitchOffReturnsNullSilently)
{
    SwitchOff off;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xguMalloc(LONG_MAX), nullptr);
    char *keep = static_cast<char *>(xguMalloc(4));
    ASSERT_NE(keep, nullptr);
    memcpy(keep, "abc", 4);
    EXPECT_EQ(xguRemalloc(keep, LONG_MAX), nullptr);
    EXPECT_STREQ(keep, "abc");  // the old block stays valid
    _xguFree(keep);
    // The element count itself does not fit in a long; multiplied unchecked it could wrap to a
    // small size and seem to succeed.
    EXPECT_EQ(xguIMatAlloc(LONG_MAX / 2, LONG_MAX / 2), nullptr);  // overflowing product
    // Here the count fits: 2^40 * 2^20 = 2^60. With 8-byte doubles the byte size is 2^63, one more
    // than LONG_MAX, so the multiplication by the element size needs its own check.
    EXPECT_EQ(xguDMatAlloc(1L << 40, 1L << 20), nullptr);
    // (a sanitizer build may add its own warnings; ours must be absent)
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Can't"), std::string::npos);
}

TEST(MemoryDeathTest, SwitchOnEndsTheProcess)
{
    EXPECT_EXIT(xguMalloc(LONG_MAX), testing::ExitedWithCode(255),
                "Can't malloc 9223372036854775807 bytes");
    EXPECT_EXIT(xguRemalloc(nullptr, LONG_MAX), testing::ExitedWithCode(255), "Can't malloc");
    // The old block must exist for this message: with a null pointer, as above, the failure is
    // reported as a malloc.
    EXPECT_EXIT(
        {
            void *p = xguMalloc(8);
            xguRemalloc(p, LONG_MAX);
        },
        testing::ExitedWithCode(255), "Can't realloc 9223372036854775807 bytes");
}

TEST(Memory, MatrixRowsOverOneBlock)
{
    int **m = xguIMatAlloc(3, 4);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[1], m[0] + 4);
    EXPECT_EQ(m[2], m[0] + 8);
    // Running through m[0] alone reaches all three rows, since they lie end to end: m[2][3] is
    // element 2 * 4 + 3 = 11.
    for (int i = 0; i < 12; i++) m[0][i] = i;
    EXPECT_EQ(m[2][3], 11);
    xguIMatFree(m);

    char **c = xguCMatAlloc(2, 5);
    EXPECT_EQ(c[1], c[0] + 5);
    xguCMatFree(c);

    // Zero and negative dimensions are both raised to 1, so d[0][0] can be written.
    for (auto dims : {std::pair<long, long>{0, 0}, {-2, -7}}) {
        double **d = xguDMatAlloc(dims.first, dims.second);
        ASSERT_NE(d, nullptr);
        d[0][0] = 1.5;  // a 1 x 1 matrix
        xguDMatFree(d);
    }
    xguSMatFree(xguSMatAlloc(2, 2));
    xguLMatFree(xguLMatAlloc(2, 2));
    xguFMatFree(xguFMatAlloc(2, 2));
    xguUCMatFree(xguUCMatAlloc(2, 2));
}

}  // namespace
