// Number texts in the C locale under a host's decimal comma.
#include "guBase_clocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "guTestSupport.h"

TEST(guCLocaleScope, NumbersUseThePointWhateverTheHostSet)
{
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5");
    {
        guCLocaleScope scope;
        snprintf(buf, sizeof buf, "%.1f", 0.5);
        EXPECT_STREQ(buf, "0.5");
        // Under the decimal comma strtod would stop at the point and return 2.
        EXPECT_EQ(strtod("2.25", nullptr), 2.25);
    }
    snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5");
    // The locale belongs to the whole process, so it goes back to "C" for the tests that follow.
    setlocale(LC_ALL, "C");
}
