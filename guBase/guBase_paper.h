/* Standard paper sizes: a table of the ISO, JIS, North American, ANSI and
 * architectural sizes, look-ups by identifier and by dimensions, and the
 * texts that name a paper and its size in millimetres or inches; and two
 * probes of the machine's vector unit. */
#ifndef GUBASE_PAPER_H
#define GUBASE_PAPER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One paper: width is the short side (portrait), in millimetres. */
typedef struct guPaperSizeMapping {
    int64_t id;
    const char *name;
    double width;
    double height;
} guPaperSizeMapping;

/* 43 papers and a last row with identifier 0. */
#define GU_PAPER_SIZE_COUNT 43
extern const guPaperSizeMapping gu_paper_size_mapping[GU_PAPER_SIZE_COUNT + 1];

/* orientation; the look-up takes 0x30 for landscape too */
#define GU_PAPER_PORTRAIT 0
#define GU_PAPER_LANDSCAPE 0x10

/* text flags */
#define GU_PAPER_DIMENSION_UNIT_EACH 0x1
#define GU_PAPER_DIMENSION_INCH_MARK 0x2
#define GU_PAPER_DIMENSION_NO_UNIT 0x4
#define GU_PAPER_DIMENSION_COMPACT 0x8
#define GU_PAPER_SIZE_WITH_DIMENSION 0x40
#define GU_PAPER_DIMENSION_INCH 0x100

int guGetPaperDimensions(int64_t id, long orientation, double *width, double *height);
/* Numbers are written with a decimal point whatever the locale. */
int guGetPaperSizeString(int64_t id, int flags, char *buf, int size);
int guGetPaperDimensionString(int64_t id, int flags, char *buf, int size);
/* Within 2 mm of a paper, either way round; the earlier row wins. */
int guGetPaperFromDimensions(double width, double height, int64_t *id, int64_t *orientation);

/* 1 when the processor has a vector unit (SSE2, Advanced SIMD); cached. */
int guIsAltiVecSupportedMac(void);
/* 1 when that unit may do double-precision work on the running system. */
int guIsAltiVecDoubleSupportedMac(void);

#ifdef __cplusplus
}
#endif

#endif
