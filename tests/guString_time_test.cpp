// Time texts: formatting and parsing under every time-format code, the
// codes' names, and the same texts under a host's decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "guBase.h"
#include "guDebugCapture.h"
#include "guString.h"
#include "guTestSupport.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One formatting expectation, used by the plain test and again under the decimal comma.
struct FormatCase {
    int format;
    double value;
    const char *text;  // nullptr: result 0, nothing written
};

// Whole-number codes round halves upward: 44100.5 gives 44101 and -2.5 gives -2. Clock codes round
// before splitting, so 59.9999996 carries into "0:01:00.000000". For negative times only the hours
// carry the sign: -1 second is hour -1 plus 59:59, as -3600 + 3540 + 59 = -1. Infinity is
// printable as plain seconds or milliseconds, but has no whole-number or clock text.
const FormatCase kFormatCases[] = {
    {2, 3723.5, "3723.500000"},
    {1, 3723.5, "3723500.000"},
    {514, 3723.5, "3724"},
    {513, 1.2345, "1235"},
    {1026, 3723.5, "1:02:03.500000"},
    {1538, 3723.5, "1:02:04"},
    {1026, 59.9999996, "0:01:00.000000"},
    {1538, 59.6, "0:01:00"},
    {1026, 3599.9999999, "1:00:00.000000"},
    {1026, -1, "-1:59:59.000000"},
    {1538, -0.0, "0:00:00"},
    {1026, 360000.25, "100:00:00.250000"},
    {4, 44100.5, "44101"},
    {4, -2.5, "-2"},
    {4, 1e20, "100000000000000000000"},  // beyond a long: digits, no wrap
    {514, -0.4, "0"},
    {2, kInf, "inf"},
    {1, -kInf, "-inf"},
    {4, kInf, nullptr},
    {4, kNaN, nullptr},
    {1026, kNaN, nullptr},
    {1538, -kInf, nullptr},
    {1025, 1.0, nullptr},
    {0, 1.0, nullptr},
    {3, 1.0, nullptr},
    {0x600, 1.0, nullptr},
};

void expectFormats()
{
    for (const FormatCase &c : kFormatCases) {
        char buf[GU_TIME_STRING_SIZE];
        // The marker proves that a refused code or value leaves the buffer alone.
        strcpy(buf, "untouched");
        int result = guGetTimeString(c.format, buf, c.value);
        if (c.text == nullptr) {
            EXPECT_EQ(result, 0) << c.format << " " << c.value;
            EXPECT_STREQ(buf, "untouched") << c.format << " " << c.value;
        } else {
            EXPECT_EQ(result, 1) << c.format << " " << c.value;
            EXPECT_STREQ(buf, c.text) << c.format << " " << c.value;
        }
    }
}

TEST(guGetTimeNString, EveryFormattableCode)
{
    expectFormats();
}

TEST(guGetTimeNString, HugeClockValuesKeepTheHoursOnly)
{
    char buf[GU_TIME_STRING_SIZE];
    // 3.6e21 seconds divided by 3600 is 1e18 hours, far beyond an int, and must be printed digit
    // by digit.
    ASSERT_EQ(guGetTimeString(1538, buf, 3.6e21), 1);
    EXPECT_STREQ(buf, "1000000000000000000:00:00");
    // -1e300 / 3600 is about -2.78e296, a number of almost 300 digits. Only its beginning fits, so
    // the test checks the leading "-277" and that the text fills the buffer up to the terminator.
    ASSERT_EQ(guGetTimeString(1026, buf, -1e300), 1);
    std::string text = buf;
    EXPECT_EQ(text.substr(0, 4), "-277");
    EXPECT_EQ(text.size(), (size_t)GU_TIME_STRING_SIZE - 1) << "cut to the buffer";
}

TEST(guGetTimeNString, SizesAndBuffers)
{
    char buf[8];
    memset(buf, 'Z', sizeof buf);
    // Size 5 leaves four characters and the terminator, so "3723.500000" is cut to "3723" and the
    // call still succeeds.
    EXPECT_EQ(guGetTimeNString(2, buf, 5, 3723.5), 1);
    EXPECT_STREQ(buf, "3723");
    memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(guGetTimeNString(2, buf, 0, 1.0), 0);
    EXPECT_EQ(guGetTimeNString(2, buf, -1, 1.0), 0);
    // With a size below 1 not even a terminator may be stored, so the fill byte must survive.
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(guGetTimeNString(2, nullptr, 8, 1.0), 0);
    EXPECT_EQ(guGetTimeFormatNString(2, buf, 0), 0);
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(guGetTimeFormatNString(2, nullptr, 8), 0);
    EXPECT_EQ(guGetTimeFormatNString(1538, buf, 3), 1);
    EXPECT_STREQ(buf, "fs");
}

struct ParseCase {
    const char *text;
    int format;
    int result;
    double value;
};

const ParseCase kParseCases[] = {
    {"1:02:03.5", 2, 1026, 3723.5},
    {"2:30", 1538, 1026, 150},
    {"2:30.25", 1, 1026, 150.25},
    {"1500", 1, 1, 1.5},
    {"1500", 513, 513, 1.5},
    {"12.5", 2, 2, 12.5},
    {"  7", 514, 514, 7},
    {"44100", 4, 4, 44100},
    {"90", 1538, 1538, 90},
    {"90.5", 1026, 1026, 90.5},
    {"1: 02: 03", 2, 1026, 3723},
    {"-1:59:59", 2, 1026, -1},
    {"5:", 2, 1026, 5},
    {"1:2:", 2, 1026, 62},
    {"1e3", 1026, 1026, 1000},
    {"99999999999", 2, 2, 99999999999.0},
    // hours and minutes beyond int are no time
    {"99999999999:00", 2, 0, 0},
    {"1:99999999999:00", 2, 0, 0},
    {"-99999999999:00:00", 1538, 0, 0},
    {"", 2, 0, 0},
    {"abc", 2, 0, 0},
    {":30", 2, 0, 0},
    {"12", 3, 0, 0},
    {"12", 1025, 0, 0},
    {"12", 0, 0, 0},
};

void expectParses()
{
    for (const ParseCase &c : kParseCases) {
        // A value that no row expects, so a failed parse that stores something is noticed.
        double value = -12345;
        EXPECT_EQ(guConvertTimeString(c.text, c.format, &value), c.result) << c.text;
        if (c.result != 0)
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, -12345) << c.text << ": no value stored";
    }
}

TEST(guConvertTimeString, ClockAndNumberTexts)
{
    expectParses();
    double value = 0;
    EXPECT_EQ(guConvertTimeString(nullptr, 2, &value), 0);
    EXPECT_EQ(guConvertTimeString("1", 2, nullptr), 0);
}

TEST(guConvertTimeString, PrintedClockTextsReadBack)
{
    // Negative values test that printing and parsing agree on the sign: -3723.25 is printed as
    // "-2:57:56.750000", and -7200 + 3420 + 56.75 gives it back.
    const double values[] = {0, 1, 59.5, 3723.5, 86399.999999, -1, -3723.25};
    for (double v : values) {
        char buf[GU_TIME_STRING_SIZE];
        ASSERT_EQ(guGetTimeString(1026, buf, v), 1);
        double back = 0;
        // 1538 is passed on purpose: the colons in the text decide, so 1026 comes back.
        EXPECT_EQ(guConvertTimeString(buf, 1538, &back), 1026) << buf;
        EXPECT_NEAR(back, v, 1e-6) << buf;
    }
}

// The two directions do not mirror each other. Several names lead to one code, as "fssec" and
// "sfsec" do to 1538, and code 0x204 prints as "fpoint", a name the parser refuses.
TEST(guTimeFormatNames, NamesAndCodesBothWays)
{
    struct Case {
        const char *name;
        int result;
        int format;
    } cases[] = {
        {"fssec", 1, 1538}, {"sfsec", 1, 1538}, {"ssec", 1, 1026}, {"fmsec", 1, 513},
        {"fsec", 1, 514},   {"msec", 1, 1},     {"sec", 1, 2},     {"m", 1, 1},
        {"s", 1, 2},        {"ms", 1, 2},       {"xm", 1, 1},      {"fsxyzsec", 1, 1538},
        {"xyfsec", 1, 2},   {"point", 1, 4},    {"fpoint", 0, -7}, {"", 0, -7},
        {"MSEC", 0, -7},    {"x", 0, -7},
    };
    for (const Case &c : cases) {
        // -7 is no format code, so it shows that a refused name leaves the caller's variable
        // unchanged.
        int format = -7;
        EXPECT_EQ(guConvertTimeFormatString(c.name, &format), c.result) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
    }
    EXPECT_EQ(guConvertTimeFormatString(nullptr, nullptr), 0);

    struct Name {
        int format;
        const char *name;
    } names[] = {{5, "point"}, {1538, "fssec"}, {1026, "ssec"}, {513, "fmsec"},
                 {0, "sec"},   {1, "msec"},     {2, "sec"},     {0x204, "fpoint"}};
    for (const Name &n : names) {
        char buf[GU_TIME_STRING_SIZE];
        EXPECT_EQ(guGetTimeFormatString(n.format, buf), 1);
        EXPECT_STREQ(buf, n.name) << n.format;
    }
}

TEST(guTimeFormatNames, TracesTheName)
{
    gutest::DebugCapture debug(50);
    int format = 0;
    guConvertTimeFormatString("fssec", &format);
    EXPECT_EQ(debug.lines(), "guConvertTimeFormatString: format = fssec, len = 5\n");
}

TEST(guTimeTexts, SameUnderADecimalComma)
{
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Without this probe the test could pass under a decimal point and prove nothing.
    ASSERT_STREQ(probe, "0,5") << "the host's locale is in force";
    expectFormats();
    expectParses();
    // The locale belongs to the whole process, so the "C" locale is set again for the tests that
    // follow.
    setlocale(LC_ALL, "C");
}

}  // namespace
