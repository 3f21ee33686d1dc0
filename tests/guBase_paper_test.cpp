// Paper sizes: look-ups both ways, the name and dimension texts, and the
// machine probes.
#include "guBase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "guTestSupport.h"

namespace {

const int64_t kA4 = 0x1000004;
const int64_t kLegal = 0x20;

TEST(guGetPaperDimensions, ByIdentifierAndOrientation)
{
    double w = -1;
    double h = -1;
    EXPECT_EQ(guGetPaperDimensions(kA4, GU_PAPER_LANDSCAPE, &w, &h), 1);
    EXPECT_EQ(w, 297);
    EXPECT_EQ(h, 210);
    // 0x30 and 0x20 differ only in bit 0x10, and that bit swaps the sides; the bit they share has
    // no effect.
    EXPECT_EQ(guGetPaperDimensions(kA4, 0x30, &w, &h), 1);
    EXPECT_EQ(w, 297);
    EXPECT_EQ(guGetPaperDimensions(kA4, 0x20, &w, &h), 1);
    EXPECT_EQ(w, 210);
    EXPECT_EQ(h, 297);
    // The -1 marks show that an unknown identifier leaves both outputs as they were.
    w = h = -1;
    EXPECT_EQ(guGetPaperDimensions(0x1000007, GU_PAPER_PORTRAIT, &w, &h), 0);
    EXPECT_EQ(guGetPaperDimensions(0, GU_PAPER_PORTRAIT, &w, &h), 0);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    // Either output may be left out; the return value still tells whether the identifier is known.
    EXPECT_EQ(guGetPaperDimensions(kA4, GU_PAPER_PORTRAIT, nullptr, nullptr), 1);
}

TEST(guGetPaperFromDimensions, TheCasesOfTheTable)
{
    int64_t id = 0;
    int64_t orientation = -1;
    // Each side may be off by less than 2 mm: 211.3 and 296.6 miss 210 x 297 by 1.3 and 0.4. If
    // the sides match only when swapped, the paper is the same but the orientation is landscape.
    EXPECT_EQ(guGetPaperFromDimensions(211.3, 296.6, &id, &orientation), 1);
    EXPECT_EQ(id, kA4);
    EXPECT_EQ(orientation, GU_PAPER_PORTRAIT);
    EXPECT_EQ(guGetPaperFromDimensions(297, 210, &id, &orientation), 1);
    EXPECT_EQ(id, kA4);
    EXPECT_EQ(orientation, GU_PAPER_LANDSCAPE);
    EXPECT_EQ(guGetPaperFromDimensions(216, 279, &id, &orientation), 1);
    EXPECT_EQ(id, 0x10);
    id = 7;
    // 212 is exactly 2 mm off, which is already too far, and id keeps its old value.
    EXPECT_EQ(guGetPaperFromDimensions(212, 297, &id, &orientation), 0);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(guGetPaperFromDimensions(210, 297, nullptr, nullptr), 1);
}

// The first row of the table within 2 mm of both sides of row.
const guPaperSizeMapping *firstOfItsSize(const guPaperSizeMapping &row)
{
    // The table has no length here; a row with identifier 0 ends it. The strict < 2 must stay the
    // same as in guGetPaperFromDimensions, or the expected rows would drift from the found ones.
    for (const guPaperSizeMapping *p = gu_paper_size_mapping; p->id != 0; p++) {
        if (std::fabs(p->width - row.width) < 2 && std::fabs(p->height - row.height) < 2) return p;
    }
    return nullptr;
}

TEST(guGetPaperFromDimensions, EveryRowFromItsOwnSize)
{
    int rows = 0;
    int shadowed = 0;
    for (const guPaperSizeMapping *row = gu_paper_size_mapping; row->id != 0; row++, rows++) {
        SCOPED_TRACE(row->name);
        const guPaperSizeMapping *want = firstOfItsSize(*row);
        // A shadowed row has an earlier row of nearly the same size, so a look-up by dimensions
        // returns the earlier identifier and never this one. The order of the table therefore
        // decides the result.
        if (want != row) shadowed++;
        int64_t id = 0;
        int64_t orientation = -1;
        ASSERT_EQ(guGetPaperFromDimensions(row->width, row->height, &id, &orientation), 1);
        EXPECT_EQ(id, want->id);
        // Holds as long as each row is stored upright and is not met first by another row with its
        // sides swapped.
        EXPECT_EQ(orientation, GU_PAPER_PORTRAIT);
        ASSERT_EQ(guGetPaperFromDimensions(row->height, row->width, &id, &orientation), 1);
        EXPECT_EQ(id, want->id);
        EXPECT_EQ(orientation, GU_PAPER_LANDSCAPE);
    }
    // The count leaves out the closing row with identifier 0.
    EXPECT_EQ(rows, GU_PAPER_SIZE_COUNT);
    EXPECT_EQ(shadowed, 2);  // ANSI A behind Letter, ANSI B behind Tabloid
}

// One expected text for a paper identifier and a set of GU_PAPER_DIMENSION flags.
struct TextCase {
    int64_t id;
    int flags;
    const char *text;
};

TEST(guGetPaperDimensionString, UnitsAndForms)
{
    // Inches are millimetres over 25.4, rounded to one decimal: 210 / 25.4 = 8.27 gives 8.3 and
    // 297 / 25.4 = 11.69 gives 11.7, while a whole value such as 14 has no ".0". The flags
    // combine: compact drops the spaces, unit-each repeats the unit after both sides, and the inch
    // mark replaces "in".
    const TextCase cases[] = {
        {kA4, 0, "210 x 297 mm"},
        {kA4, GU_PAPER_DIMENSION_COMPACT, "210x297mm"},
        {kA4, GU_PAPER_DIMENSION_INCH, "8.3 x 11.7 in"},
        {kA4, GU_PAPER_DIMENSION_INCH | GU_PAPER_DIMENSION_INCH_MARK | GU_PAPER_DIMENSION_UNIT_EACH,
         "8.3\" x 11.7\""},
        {kA4, GU_PAPER_DIMENSION_INCH | GU_PAPER_DIMENSION_COMPACT, "8.3x11.7in"},
        {kA4, GU_PAPER_DIMENSION_UNIT_EACH, "210 mm x 297 mm"},
        {kA4, GU_PAPER_DIMENSION_UNIT_EACH | GU_PAPER_DIMENSION_COMPACT, "210mmx297mm"},
        {kA4, GU_PAPER_DIMENSION_NO_UNIT, "210 x 297"},
        {kLegal, GU_PAPER_DIMENSION_INCH, "8.5 x 14 in"},
    };
    // Under a comma locale a text built with the locale's own separator would read 8,3 and fail.
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.text);
        char buf[64];
        EXPECT_EQ(guGetPaperDimensionString(c.id, c.flags, buf, (int)sizeof buf), 1);
        EXPECT_STREQ(buf, c.text);
    }
    char buf[64];
    EXPECT_EQ(guGetPaperDimensionString(0x7, 0, buf, (int)sizeof buf), 0);
    setlocale(LC_ALL, "C");
}

TEST(guGetPaperSizeString, NameWithOrWithoutItsSize)
{
    char buf[64];
    EXPECT_EQ(guGetPaperSizeString(kA4, 0, buf, (int)sizeof buf), 1);
    EXPECT_STREQ(buf, "A4");
    EXPECT_EQ(guGetPaperSizeString(kA4, GU_PAPER_SIZE_WITH_DIMENSION, buf, (int)sizeof buf), 1);
    EXPECT_STREQ(buf, "A4 (210 x 297 mm)");
    EXPECT_EQ(guGetPaperSizeString(0x80000010, 0, buf, (int)sizeof buf), 1);
    EXPECT_STREQ(buf, "Government Letter");
    char small[12];
    memset(small, 'Z', sizeof small);
    // A size of 8 leaves seven characters and the terminator. The cut text still counts as
    // success, so a caller cannot tell from the return value that something is missing. The Z
    // behind it shows that nothing is written past the size.
    EXPECT_EQ(guGetPaperSizeString(kA4, GU_PAPER_SIZE_WITH_DIMENSION, small, 8), 1);
    EXPECT_STREQ(small, "A4 (210");
    EXPECT_EQ(small[8], 'Z');
    EXPECT_EQ(guGetPaperSizeString(kA4, 0, nullptr, 8), 0);
    EXPECT_EQ(guGetPaperSizeString(kA4, 0, small, 0), 0);
    EXPECT_EQ(guGetPaperSizeString(0x1234, 0, buf, (int)sizeof buf), 0);
}

TEST(guIsAltiVecSupportedMac, BothProbesHoldHere)
{
    // Asked twice, since a repeated call has to give the same answer.
    EXPECT_EQ(guIsAltiVecSupportedMac(), 1);
    EXPECT_EQ(guIsAltiVecSupportedMac(), 1);
    EXPECT_EQ(guIsAltiVecDoubleSupportedMac(), 1);
}

}  // namespace
