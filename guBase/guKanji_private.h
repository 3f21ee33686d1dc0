// The Japanese code converter's internals: the one process-wide state
// record, the converter core and the output stage.  Everything here is
// hidden: a plug-in linked with -Bsymbolic must neither export these names
// nor let one of them (the input filter "iconv" above all) stand in for the
// C library's function of that name.
#ifndef GUKANJI_PRIVATE_H
#define GUKANJI_PRIVATE_H

namespace gukanji __attribute__((visibility("hidden"))) {

// One character between the stages: (0, byte), a JIS X 0208 pair
// (c2, c1) in EUC or JIS form, (-1, 0) the end marker, (-2, c) two spaces,
// (kSjisExtension, s1 << 8 | s2) a Shift_JIS pair beyond JIS X 0208's 94
// rows.
typedef void (*Encoder)(int c2, int c1);

// CP932's user-defined and IBM extension rows (lead bytes 0xF0-0xFC): no
// JIS X 0208 pair stands for them, so only Shift_JIS output can write them.
constexpr int kSjisExtension = -3;

constexpr int kInputLimit = 4096;  // bytes of a text ever read
constexpr int kLineSize = 4096;    // output line, its NUL included
constexpr int kMimeBufSize = 1024;
constexpr int kHoldSize = 64;      // 32 undecided pairs
constexpr int kMimeHeaderSize = 20;

void j_oconv(int c2, int c1);
void s_iconv(int c2, int c1);

struct KanjiState {
    // input side
    int input_f = 0;
    Encoder oconv = j_oconv;
    Encoder iconv = j_oconv;
    int estab_f = 0;
    int x0201_f = 3;
    int i_utf8_flag = 0;
    int o_utf8_flag = 0;
    int nop_f = 0;
    int current_code = 0;
    int input_mode = 0;
    int shift_mode = 0;
    int iso8859_f = 0;
    int broken_f = 0;
    int mime_f = 0;
    int mime_mode = 0;
    int mimebuf_f = 0;
    int _nin = 0;
    unsigned char mime_buf[kMimeBufSize] = {};
    unsigned int mime_top = 0;   // bytes taken, index mod kMimeBufSize
    unsigned int mime_last = 0;  // bytes put
    unsigned char hold_buf[kHoldSize] = {};
    int hold_count = 0;

    // output side
    int output_mode = 0;
    char kanji_intro = 'B';
    char ascii_intro = 'B';
    int rot_f = 0;
    int alpha_f = 0;
    int fold_f = 0;
    int fold_len = 0;
    int line = 0;
    int prev = 0;
    int c1_return = 0;
    char out_line[kLineSize] = {};
    int _nout = 0;

    // one conversion's bookkeeping
    const unsigned char *src = nullptr;
    int end_read = 0;   // the end of input was read: every later read is the end
    int code = 0;       // detected code of the conversion under way
    int out_limit = 0;  // bytes of text the caller's buffer takes (at most 4095)
    int out_full = 0;   // a unit did not fit: nothing more is written
    int lost = 0;       // characters the output code cannot hold
};

extern KanjiState state;

// Back to the process start: JIS output, no input assumption, x0201_f 3.
void resetKanjiState();

// output stage
void j_oconv(int c2, int c1);
void e_oconv(int c2, int c1);
void s_oconv(int c2, int c1);
int pre_convert(int c1, int c2);
int line_fold(int c2, int c1);
// Starts the output line of a conversion whose caller takes size bytes.
void startOutput(int size);

// core
void kanji_convert(const char *src, char *dst, int size);
void s_iconv(int c2, int c1);
int mime_getc_line(const char *src);

void usage(const char *prog);

}  // namespace gukanji

#endif
