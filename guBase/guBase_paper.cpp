// Paper sizes by identifier and by dimensions, their name and dimension
// texts, and the vector-unit probes.
#include "guBase.h"
#include "guBase_clocale.h"
#include "guBase_paper.h"
#include "guPlatformProbe.h"

#include <math.h>
#include <stdio.h>

extern "C" {

// Looks papers up by scanning one constant table from the top, either for an identifier or for a
// size in millimetres. The text functions find a row first, then format its dimensions in
// millimetres or inches and add the unit the flags ask for. Row order matters: the first match
// wins, so a sheet of 216 x 279 is reported as Letter although ANSI A has the same size. The scans
// stop at identifier 0, which therefore cannot name a paper. The vector-unit probes at the end
// don't use the table; they share one cached answer.
constexpr guPaperSizeMapping gu_paper_size_mapping[GU_PAPER_SIZE_COUNT + 1] = {
    {0x1000000, "A0", 841, 1189},
    {0x1000001, "A1", 594, 841},
    {0x1000002, "A2", 420, 594},
    {0x1000003, "A3", 297, 420},
    {0x1000004, "A4", 210, 297},
    {0x1000005, "A5", 148, 210},
    {0x1000006, "A6", 105, 148},
    {0x100000B, "2A0", 1189, 1682},
    {0x100000C, "4A0", 1682, 2378},
    {0x2000000, "ISO B0", 1000, 1414},
    {0x2000001, "ISO B1", 707, 1000},
    {0x2000002, "ISO B2", 500, 707},
    {0x2000003, "ISO B3", 353, 500},
    {0x2000004, "ISO B4", 250, 353},
    {0x2000005, "ISO B5", 176, 250},
    {0x2000006, "ISO B6", 125, 176},
    {0x8000000, "JIS B0", 1030, 1456},
    {0x8000001, "JIS B1", 728, 1030},
    {0x8000002, "JIS B2", 515, 728},
    {0x8000003, "JIS B3", 364, 515},
    {0x8000004, "JIS B4", 257, 364},
    {0x8000005, "JIS B5", 182, 257},
    {0x8000006, "JIS B6", 128, 182},
    {0x10, "Letter", 216, 279},
    {0x80000010, "Government Letter", 203, 267},
    {0x20, "Legal", 216, 356},
    {0x40, "Tabloid", 279, 432},
    {0x80, "Japanese Hagaki", 100, 148},
    {0x100, "Statement", 140, 216},
    {0x200, "Quarto", 203, 254},
    {0x400, "Foolscap, Folio", 203, 330},
    {0x800, "Executive, Monarch", 184, 267},
    {0x10000004, "ANSI A", 216, 279},
    {0x10000003, "ANSI B", 279, 432},
    {0x10000002, "ANSI C", 432, 559},
    {0x10000001, "ANSI D", 559, 864},
    {0x10000000, "ANSI E", 864, 1118},
    {0x20000004, "Arch A", 229, 305},
    {0x20000003, "Arch B", 305, 457},
    {0x20000002, "Arch C", 457, 610},
    {0x20000001, "Arch D", 610, 914},
    {0x20000000, "Arch E", 914, 1219},
    {0x20000005, "Arch E1", 762, 1067},
    {0, nullptr, 0, 0},
};

}  // extern "C"

static_assert(sizeof(gu_paper_size_mapping) / sizeof(gu_paper_size_mapping[0]) == 44,
              "43 papers and the terminator");
// Both scans rely on this row to stop, as they carry no index limit.
static_assert(gu_paper_size_mapping[GU_PAPER_SIZE_COUNT].id == 0, "the last row ends the table");
// A row dropped from the initialiser would leave an extra zero row at the end, which the check
// above accepts. This one fails then, because index 42 would hold identifier 0.
static_assert(gu_paper_size_mapping[GU_PAPER_SIZE_COUNT - 1].id == 0x20000005, "Arch E1 is last");

namespace {

// The result points into the constant table, so callers neither free it nor lose it later; an
// unknown identifier gives nullptr.
const guPaperSizeMapping *findPaper(int64_t id)
{
    if (id == 0) return nullptr;
    for (const guPaperSizeMapping *row = gu_paper_size_mapping; row->id != 0; row++) {
        if (row->id == id) return row;
    }
    return nullptr;
}

// A whole number of millimetres (or near enough) without decimals, else
// one decimal.
void formatValue(double v, char *out, int size)
{
    // In inches, 279 mm is 10.98, within 0.1 of 11, and prints "11"; 216 mm is 8.504, too far from
    // 9, and prints "8.5".
    double r = floor(v + 0.5);
    if (fabs(v - r) < 0.1) {
        snprintf(out, (size_t)size, "%.0f", r);
    } else {
        snprintf(out, (size_t)size, "%.1f", floor(v * 10.0 + 0.5) / 10.0);
    }
}

const char *unitText(int flags)
{
    // Tested first, so it overrides the inch and compact flags.
    if (flags & GU_PAPER_DIMENSION_NO_UNIT) return "";
    bool compact = (flags & GU_PAPER_DIMENSION_COMPACT) != 0;
    if (flags & GU_PAPER_DIMENSION_INCH) {
        // The mark counts only together with the inch flag, and never has a space before it,
        // compact or not.
        if (flags & GU_PAPER_DIMENSION_INCH_MARK) return "\"";
        return compact ? "in" : " in";
    }
    return compact ? "mm" : " mm";
}

void dimensionText(const guPaperSizeMapping *row, int flags, char *buf, int size)
{
    // Must come before the formatValue calls: their "%.1f" would otherwise use the decimal
    // character of the host's locale.
    guCLocaleScope c_locale;
    double scale = (flags & GU_PAPER_DIMENSION_INCH) ? 1.0 / 25.4 : 1.0;
    char w[64];
    char h[64];
    formatValue(row->width * scale, w, (int)sizeof w);
    formatValue(row->height * scale, h, (int)sizeof h);
    const char *unit = unitText(flags);
    bool compact = (flags & GU_PAPER_DIMENSION_COMPACT) != 0;
    // Letter gives "216 mm x 279 mm" with a unit on each side and "216 x 279 mm" without; compact
    // drops the spaces, as in "216x279mm".
    if (flags & GU_PAPER_DIMENSION_UNIT_EACH) {
        snprintf(buf, (size_t)size, compact ? "%s%sx%s%s" : "%s%s x %s%s", w, unit, h, unit);
    } else {
        snprintf(buf, (size_t)size, compact ? "%sx%s%s" : "%s x %s%s", w, h, unit);
    }
}

// Strictly below 2: matchPaper gets whole numbers and the table holds whole numbers, so a
// difference of 1 matches and a difference of 2 does not.
bool near(double a, double b) { return fabs(a - b) < 2.0; }

const guPaperSizeMapping *matchPaper(double across, double along)
{
    for (const guPaperSizeMapping *row = gu_paper_size_mapping; row->id != 0; row++) {
        if (near(across, row->width) && near(along, row->height)) return row;
    }
    return nullptr;
}

// -1 until the first probe; the probe's failure leaves 0.
int vectorAvailable = -1;

}  // namespace

extern "C" {

// An unknown identifier returns 0 and leaves both outputs untouched; either output may be NULL
// when it isn't wanted.
int guGetPaperDimensions(int64_t id, long orientation, double *width, double *height)
{
    const guPaperSizeMapping *row = findPaper(id);
    if (row == nullptr) return 0;
    // Any other value, not just GU_PAPER_PORTRAIT, gives the table's own order, short side first.
    bool landscape = orientation == GU_PAPER_LANDSCAPE || orientation == 0x30;
    if (width != nullptr) *width = landscape ? row->height : row->width;
    if (height != nullptr) *height = landscape ? row->width : row->height;
    return 1;
}

// Gives "A4", or "A4 (210 x 297 mm)" when the dimensions are asked for. The same flags go on to
// dimensionText, so its unit choices apply inside the parentheses.
int guGetPaperSizeString(int64_t id, int flags, char *buf, int size)
{
    const guPaperSizeMapping *row = findPaper(id);
    if (row == nullptr || buf == nullptr || size < 1) return 0;
    if (!(flags & GU_PAPER_SIZE_WITH_DIMENSION)) {
        guStrCopy(buf, size, row->name);
        return 1;
    }
    char dimension[192];
    dimensionText(row, flags, dimension, (int)sizeof dimension);
    // A small buf cuts the text at size - 1 characters, and the function still returns 1.
    snprintf(buf, (size_t)size, "%s (%s)", row->name, dimension);
    return 1;
}

int guGetPaperDimensionString(int64_t id, int flags, char *buf, int size)
{
    const guPaperSizeMapping *row = findPaper(id);
    if (row == nullptr || buf == nullptr || size < 1) return 0;
    dimensionText(row, flags, buf, size);
    return 1;
}

int guGetPaperFromDimensions(double width, double height, int64_t *id, int64_t *orientation)
{
    // Rounding comes before the tolerance test, so 217.4 becomes 217 and matches Letter's 216,
    // while 217.5 becomes 218 and does not.
    double w = floor(width + 0.5);
    double h = floor(height + 0.5);
    int64_t turned = GU_PAPER_PORTRAIT;
    const guPaperSizeMapping *row = matchPaper(w, h);
    if (row == nullptr) {
        // No row is wider than it is high, so a sheet given as 297 x 210 fails the first pass and
        // is found here as A4, turned.
        row = matchPaper(h, w);
        turned = GU_PAPER_LANDSCAPE;
    }
    if (row == nullptr) return 0;
    if (id != nullptr) *id = row->id;
    if (orientation != nullptr) *orientation = turned;
    return 1;
}

int guIsAltiVecSupportedMac(void)
{
    if (vectorAvailable < 0) {
        // Stored before the probe, so that a failed probe also counts as an answer and isn't
        // repeated on the next call.
        vectorAvailable = 0;
        int present = 0;
        if (guPlatformHasVectorUnit(&present)) {
            vectorAvailable = present;
            guDebug(10, "guIsAltiVecSupportedMac", "vectorAvailable = %d\n", vectorAvailable);
        } else {
            guDebug(10, "guIsAltiVecSupportedMac", "sysctl error\n");
        }
    }
    if (vectorAvailable == 0) {
        guDebug(10, "guIsAltiVecSupportedMac", "AltiVec not supported\n");
        return 0;
    }
    return 1;
}

int guIsAltiVecDoubleSupportedMac(void)
{
    if (!guIsAltiVecSupportedMac()) return 0;
    // The threshold stands for systems whose vector unit does double
    // precision; SSE2 and Advanced SIMD always do, so any system that can
    // be named passes it.
    constexpr long kDoublePrecisionVersion = 0x1040;
    // A system that can be named gets 0x1040, which passes the test below; otherwise 0 fails it,
    // even with a vector unit present.
    long version = guPlatformHasSystemVersion() ? kDoublePrecisionVersion : 0;
    return (version > 0x103F) ? 1 : 0;
}

}  // extern "C"
