// Binary sample writers: the bytes of the edge cases, the caller's array
// left alone, the count rule on a full device, G.711 compression against
// Python's audioop and sox, round trips through the readers, files that
// sox reads as written, and interleaving.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"

namespace {

// Runs one writer against a stream and hands back the bytes it left there. Expectations on the
// writer's return value go inside the lambda, because the count is not passed on.
template <typename Write>
std::string written(Write write)
{
    return gutest::writtenBytes(write);
}

// Turns bytes into upper-case hex pairs parted by single blanks, so a failed comparison prints as
// a readable dump. The loop variable is unsigned because a negative char would widen to an int and
// print as FFFFFFFF. The longest piece, a blank and two digits, fills buf exactly with its
// terminator.
std::string hex(const std::string &bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof(buf), out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

TEST(Writers, BytesOfTheEdgeCases)
{
    // The two bytes differ, so the order shows. Without swap the low byte comes first, which ties
    // these expectations to a little-endian host; with swap the high byte leads.
    const short s[1] = {0x1234};
    EXPECT_EQ(hex(written([&](FILE *fp) { EXPECT_EQ(guFWriteShort(s, 1, 1, fp), 1); })), "12 34");
    EXPECT_EQ(hex(written([&](FILE *fp) { EXPECT_EQ(guFWriteShort(s, 1, 0, fp), 1); })), "34 12");
    // Only the low three bytes of each long reach the file: 0x123456 gives 56 34 12, and -1 keeps
    // its sign as FF FF FF.
    const long l24[2] = {0x123456, -1};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteLong24(l24, 2, 0, fp); })), "56 34 12 FF FF FF");
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteLong24(l24, 1, 1, fp); })), "12 34 56");
    // The 8-bit value is the sample divided by 256 and cut towards zero, so -1 becomes 0 and not
    // -1, as an arithmetic shift would give. The unsigned form then adds 128: -1 gives 80, -256
    // gives 7F, 32767 gives FF and -32768 gives 00.
    const short bytes[4] = {-1, -256, 32767, -32768};
    EXPECT_EQ(hex(written([&](FILE *fp) { EXPECT_EQ(guFWriteByte(bytes, 4, fp), 4); })), "80 7F FF 00");
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteSignedByte(bytes, 4, fp); })), "00 FF 7F 80");
    // 32635 is where the u-law input is held, so 32636 must give the same code, 80. Zero takes the
    // positive code FF, while -1 rounds to the negative zero 7F.
    const short g[4] = {0, 32635, 32636, -1};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteULaw(g, 4, fp); })), "FF 80 80 7F");
    // -1 lies nearest A-law -8 (0x55), not at -248 (0x5A).
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteALaw(g, 4, fp); })), "D5 AA AA 55");
    // Full scale is 32768: 0.5 becomes 0x4000 and -1.0 becomes 0x8000. 1.0 becomes 32768, which
    // does not fit and wraps to the same 0x8000, so it is not clipped to 7FFF. A weight of 0.0
    // must act like 1.0 and not silence the output.
    const double d[3] = {0.5, -1.0, 1.0};
    for (double weight : {1.0, 0.0}) {
        EXPECT_EQ(hex(written([&](FILE *fp) { EXPECT_EQ(guFWriteDoubleToBit(d, 3, 16, 0, fp, weight), 3); })),
                  "00 40 00 80 00 80")
            << "weight " << weight;
    }
    // A depth the function does not support gives -1, which callers can tell from the 0 of a
    // failed write. The weighted variant also turns down 8 bits.
    EXPECT_EQ(guFWriteDoubleToBit(d, 3, 15, 0, stdout, 1.0), -1);
    EXPECT_EQ(guFWriteDoubleToBitWeighted(d, 3, 8, 0, stdout, 1.0), -1);
    // The weight multiplies: 1.5 by 2.0 is 3.0 (0x40400000) and -2.0 by 2.0 is -4.0 (0xC0800000).
    // With weight 1.0 the source bits come through unchanged.
    const float f[2] = {1.5f, -2.0f};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteFloatWeighted(f, 2, 0, fp, 2.0f); })),
              "00 00 40 40 00 00 80 C0");
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteFloatWeighted(f, 2, 0, fp, 1.0f); })),
              "00 00 C0 3F 00 00 00 C0");
    // Scaling from 32 to 16 bits divides by 65536 with rounding. 0x00010000 gives 1, while
    // 0x7FFFFFFF rounds up to 32768 and wraps to 0x8000. The third value, 0x00000100, is for the
    // swap case: turned round it is 0x00010000, which again gives 1.
    const long n32[3] = {0x00010000, 0x7FFFFFFF, 0x00000100};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteLong32ToShort(n32, 2, 0, fp); })), "01 00 00 80");
    // Swap turns the source bytes before the scaling.
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteLong32ToShort(n32 + 2, 1, 1, fp); })), "01 00");
    // The 24-bit source is divided by 256, so 0x7FFF00 gives the largest short, 0x7FFF.
    const long n24[1] = {0x7FFF00};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteLong24ToShort(n24, 1, 0, fp); })), "FF 7F");
    // Four bytes are written per element even where unsigned long is eight bytes wide.
    const unsigned long header[1] = {0x12345678};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteULONG(header, 1, fp); })), "78 56 34 12");
}

TEST(Writers, ValuesBeyondTheIntermediateAreDefined)
{
    // A cast of NaN or of a value outside the target's range is undefined in C++, so the writers
    // must settle these cases themselves. NaN becomes 0. The last value is 2 * 2^32 + 5: too large
    // for the 32-bit intermediate, which holds it at 0x7FFFFFFF and leaves FF FF, but within the
    // 64-bit one, whose low half is 5.
    const double d[5] = {NAN, 1e300, -1e300, INFINITY, 2147483648.0 * 4 + 5};
    // 16-bit elements come from a 32-bit intermediate held at its ends.
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteDoubleToShort(d, 5, 0, fp); })),
              "00 00 FF FF 00 00 FF FF FF FF");
    // 32-bit elements from the 64-bit one: within it the low bits.
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteDoubleToLong32(d, 5, 0, fp); })),
              "00 00 00 00 FF FF FF FF 00 00 00 00 FF FF FF FF 05 00 00 00");
    // A double too large for a float becomes positive infinity, 0x7F800000.
    const double big[1] = {1e300};
    EXPECT_EQ(hex(written([&](FILE *fp) { guFWriteDoubleToFloat(big, 1, 0, fp); })), "00 00 80 7F");
}

TEST(Writers, TheCallersArrayIsNeverChanged)
{
    // The values are picked so that swapping or scaling in place would show: unequal bytes, both
    // signs, the ends of the range and numbers beyond full scale.
    std::vector<short> shorts = {1, -2, 0x1234, -32768, 32767};
    std::vector<long> longs = {1, -2, 0x123456, -8388608, 0x7FFFFFFF};
    std::vector<double> doubles = {0.25, -0.5, 0.999, -1.0, 1e10};
    std::vector<float> floats = {0.25f, -0.5f, 3.0f, -1.0f, 2.0f};
    const auto s0 = shorts;
    const auto l0 = longs;
    const auto d0 = doubles;
    const auto f0 = floats;
    const long n = 5;
    // Each entry adapts one writer to a common signature of stream, swap and weight. An entry
    // whose writer lacks one of these ignores it, so the loops below can drive them all alike. The
    // lambdas hold references, so the vectors must outlive the table.
    std::vector<std::function<long(FILE *, int, double)>> writers = {
        [&](FILE *fp, int swap, double) { return guFWriteShort(shorts.data(), n, swap, fp); },
        [&](FILE *fp, int swap, double) { return guFWriteLong(longs.data(), n, swap, fp); },
        [&](FILE *fp, int swap, double) { return guFWriteLong32(longs.data(), n, swap, fp); },
        [&](FILE *fp, int swap, double) { return guFWriteLong24(longs.data(), n, swap, fp); },
        [&](FILE *fp, int swap, double) { return guFWriteLong32ToShort(longs.data(), n, swap, fp); },
        [&](FILE *fp, int swap, double) { return guFWriteDouble(doubles.data(), n, swap, fp); },
        [&](FILE *fp, int swap, double w) { return guFWriteDoubleWeighted(doubles.data(), n, swap, fp, w); },
        [&](FILE *fp, int swap, double w) { return guFWriteFloatWeighted(floats.data(), n, swap, fp, (float)w); },
        [&](FILE *fp, int swap, double w) { return guFWriteDoubleToShortWeighted(doubles.data(), n, swap, fp, w); },
        [&](FILE *fp, int swap, double w) { return guFWriteDoubleToLong24Weighted(doubles.data(), n, swap, fp, w); },
        [&](FILE *fp, int swap, double w) { return guFWriteDoubleToFloatWeighted(doubles.data(), n, swap, fp, w); },
        [&](FILE *fp, int swap, double w) { return guFWriteDoubleToBit(doubles.data(), n, 32, swap, fp, w); },
        [&](FILE *fp, int swap, double w) { return guFWriteDoubleToBitWeighted(doubles.data(), n, 64, swap, fp, w); },
        [&](FILE *fp, int, double) { return guFWriteULaw(shorts.data(), n, fp); },
        [&](FILE *fp, int, double) { return guFWriteByte(shorts.data(), n, fp); },
    };
    for (size_t i = 0; i < writers.size(); i++) {
        for (int swap = 0; swap <= 1; swap++) {
            for (double weight : {1.0, 2.5}) {
                // All four arrays are compared after each single call, so the first writer that
                // alters its source is named by its index. Weight 2.5 forces real scaling, where
                // 1.0 could be passed straight through.
                written([&](FILE *fp) { EXPECT_EQ(writers[i](fp, swap, weight), n) << "writer " << i; });
                ASSERT_EQ(shorts, s0) << "writer " << i;
                ASSERT_EQ(longs, l0) << "writer " << i;
                ASSERT_EQ(doubles, d0) << "writer " << i;
                ASSERT_EQ(floats, f0) << "writer " << i;
            }
        }
    }
}

TEST(Writers, AFullDeviceGivesZero)
{
    FILE *fp = fopen("/dev/full", "wb");
    if (fp == nullptr) GTEST_SKIP() << "no /dev/full";
    // Without buffering the device's error reaches the write call itself. With a buffer, these few
    // bytes would be accepted and the failure would only appear at a flush or at fclose, after the
    // count had been returned.
    setvbuf(fp, nullptr, _IONBF, 0);
    const short s[4] = {1, 2, 3, 4};
    const long l[4] = {1, 2, 3, 4};
    const double d[4] = {0.1, 0.2, 0.3, 0.4};
    const unsigned char b[4] = {1, 2, 3, 4};
    // A write that fails gives 0, whether the array goes out directly or through swapping, packing
    // or compression.
    EXPECT_EQ(guFWriteShort(s, 4, 0, fp), 0);
    EXPECT_EQ(guFWriteShort(s, 4, 1, fp), 0);
    EXPECT_EQ(guFWriteLong24(l, 4, 0, fp), 0);
    EXPECT_EQ(guFWriteULONG(reinterpret_cast<const unsigned long *>(l), 4, fp), 0);
    EXPECT_EQ(guFWriteDoubleToBit(d, 4, 24, 0, fp, 1.0), 0);
    EXPECT_EQ(guFWriteALaw(s, 4, fp), 0);
    EXPECT_EQ(guFWriteBYTE(b, 4, fp), 0);
    fclose(fp);
    // A null array, a zero count and a negative count each give 0. The stream is a valid one here,
    // so the result comes from the arguments alone.
    EXPECT_EQ(guFWriteShort(nullptr, 4, 0, stdout), 0);
    EXPECT_EQ(guFWriteLong32(l, 0, 0, stdout), 0);
    EXPECT_EQ(guFWriteULaw(s, -1, stdout), 0);
}

// ---- G.711 ----

std::string allLinearValues()
{
    // Builds each 16-bit value once in rising order, low byte first, so value v is sample number v
    // + 32768. The counter is an int because a short could never pass 32767 and end the loop.
    std::string bytes;
    for (int v = -32768; v <= 32767; v++) {
        bytes.push_back((char)(v & 0xff));
        bytes.push_back((char)((v >> 8) & 0xff));
    }
    return bytes;
}

// The position of every code's level among all levels of its law.
std::vector<int> levelIndices(int (*expand)(int))
{
    // Expands the 256 codes, sorts the distinct levels and looks each code's level up among them.
    // Two codes are neighbours when their indices differ by one, however wide the step is at that
    // loudness. Dropping duplicates matters for u-law, where 0x7F and 0xFF both mean zero and must
    // share an index.
    std::vector<int> levels;
    for (int c = 0; c < 256; c++) levels.push_back(expand(c));
    std::vector<int> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<int> index;
    for (int level : levels)
        index.push_back((int)(std::lower_bound(sorted.begin(), sorted.end(), level) - sorted.begin()));
    return index;
}

TEST(G711, CompressionAgainstAudioopAndSox)
{
    // The interpreter is named by its full path because audioop is gone from newer Python
    // releases, and another python3 on the path might lack it.
    if (!gutest::haveProgram("/usr/bin/python3") || !gutest::haveProgram("sox"))
        GTEST_SKIP() << "needs Debian's python3 and sox";
    std::string dir = gutest::scratchDir("guFile_write_g711");
    std::string linear_path = dir + "/linear.raw";
    gutest::writeFile(linear_path, allLinearValues());
    const struct {
        const char *law, *sox_encoding;
        int (*compress)(int);
        int (*expand)(int);
    } laws[] = {{"ulaw", "u-law", guLinear2ULaw, guULaw2Linear}, {"alaw", "a-law", guLinear2ALaw, guALaw2Linear}};
    for (const auto &law : laws) {
        SCOPED_TRACE(law.law);
        gutest::CommandResult py = gutest::runCommand(
            {"/usr/bin/python3", "-W", "ignore", "-c",
             std::string("import audioop,sys;d=open(sys.argv[1],'rb').read();"
                         "sys.stdout.buffer.write(audioop.lin2") + law.law + "(d,2))",
             linear_path});
        ASSERT_EQ(py.status, 0) << py.err;
        // One code comes back per 16-bit sample, so anything but 65536 bytes would shift the
        // value-to-index mapping used below.
        ASSERT_EQ(py.out.size(), 65536u);
        std::string sox_path = dir + "/" + law.law + ".raw";
        // Raw files carry no header, so the format is spelled out for both sides. -D turns
        // dithering off; its noise would make the codes differ from run to run.
        gutest::CommandResult sx = gutest::runCommand(
            {"sox", "-D", "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r", "8000", "-c", "1",
             linear_path, "-t", "raw", "-e", law.sox_encoding, "-b", "8", sox_path});
        ASSERT_EQ(sx.status, 0) << sx.err;
        std::string sox_codes = gutest::readFile(sox_path);
        ASSERT_EQ(sox_codes.size(), 65536u);
        const std::vector<int> level = levelIndices(law.expand);
        for (int v = -32768; v <= 32767; v++) {
            int ours = law.compress(v);
            // The cast to unsigned char keeps codes from 0x80 up from turning into negative
            // indices for level.
            int theirs = (unsigned char)py.out[(size_t)(v + 32768)];
            int sox = (unsigned char)sox_codes[(size_t)(v + 32768)];
            // Non-negative values must match audioop code for code. Negative ones may land one
            // level away from either tool, since encoders differ in how they round below zero.
            if (v >= 0) {
                ASSERT_EQ(ours, theirs) << "value " << v;
            } else {
                ASSERT_LE(abs(level[ours] - level[theirs]), 1) << "value " << v;
                ASSERT_LE(abs(level[ours] - level[sox]), 1) << "value " << v;
            }
        }
    }
}

TEST(G711, EveryLevelEncodesBackToItsCode)
{
    // Every code's level must compress back to that code, so decoding and encoding again loses
    // nothing. The one exception is u-law 0x7F, whose level is the same 0 as that of 0xFF.
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(guLinear2ALaw(guALaw2Linear(c)), c) << "A-law " << c;
        int back = guLinear2ULaw(guULaw2Linear(c));
        EXPECT_EQ(back, c == 0x7F ? 0xFF : c) << "u-law " << c;  // both zeros give 0xFF
    }
    // Input wider than 16 bits is held at the loudest code of its sign. INT32_MIN needs care
    // because its negation does not fit in an int, so the magnitude cannot be taken by plain
    // negation.
    EXPECT_EQ(guLinear2ULaw(100000), 0x80);
    EXPECT_EQ(guLinear2ULaw(-100000), 0x00);
    EXPECT_EQ(guLinear2ALaw(INT32_MIN), 0x2A);
    EXPECT_EQ(guLinear2ULaw(INT32_MIN), 0x00);
}

TEST(G711, CodeConversionKeepsTheSign)
{
    // A-law has no zero: 0xD5 is its smallest positive level, 8, which u-law holds as 0xFE. The
    // u-law zero 0xFF has to move to that level.
    EXPECT_EQ(guALaw2ULaw(0xD5), 0xFE);
    EXPECT_EQ(guULaw2ALaw(0xFF), 0xD5);
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(guALaw2ULaw(c) & 0x80, c & 0x80) << c;
        EXPECT_EQ(guULaw2ALaw(c) & 0x80, c & 0x80) << c;
        // Converted codes stay close to the level they came from.
        EXPECT_LE(abs(guULaw2Linear(guALaw2ULaw(c)) - guALaw2Linear(c)), 1 + abs(guALaw2Linear(c)) / 16) << c;
    }
    // Only the low eight bits of the argument count, so 0x1D5 converts like 0xD5.
    EXPECT_EQ(guALaw2ULaw(0x1D5), guALaw2ULaw(0xD5));
}

// ---- round trips and outside readers ----

TEST(RoundTrip, ByDepthReadThenWriteIsExact)
{
    for (int depth : {16, 24, 32}) {
        SCOPED_TRACE(depth);
        int width = depth / 8;
        std::string file;
        // A fixed seed gives the same 3000 pseudo-random samples on each run.
        uint32_t x = 12345;
        for (int i = 0; i < 3000; i++) {
            x = x * 1103515245u + 12345u;
            for (int b = 0; b < width; b++) file.push_back((char)(x >> (8 * b + 3)));
        }
        // The bytes are laid out low end first, so these two are the extremes when read without
        // swap: at 24 bits 00 00 80 is -8388608 and FF FF 7F is 8388607. With swap they are
        // ordinary values.
        for (int b = 0; b < width; b++) file.push_back((char)(b == width - 1 ? 0x80 : 0));  // most negative
        for (int b = 0; b < width; b++) file.push_back((char)(b == width - 1 ? 0x7F : 0xFF));  // most positive
        long n = (long)file.size() / width;
        for (int swap = 0; swap <= 1; swap++) {
            FILE *in = tmpfile();
            fwrite(file.data(), 1, file.size(), in);
            rewind(in);
            std::vector<double> values((size_t)n);
            ASSERT_EQ(guFReadBitToDouble(values.data(), n, depth, swap, in, 1.0), n);
            fclose(in);
            // Dividing by full scale can reach -1.0 but never 1.0: at 16 bits the top value is
            // 32767 / 32768.
            for (double v : values) ASSERT_TRUE(v >= -1.0 && v < 1.0);
            // The round trip can be exact because a double's 53-bit significand holds a 32-bit
            // sample without loss.
            EXPECT_EQ(written([&](FILE *fp) { EXPECT_EQ(guFWriteDoubleToBit(values.data(), n, depth, swap, fp, 1.0), n); }),
                      file);
        }
    }
}

TEST(RoundTrip, SoxReadsWhatTheWritersWrite)
{
    if (!gutest::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    std::string dir = gutest::scratchDir("guFile_write_sox");
    // The sine stays below full scale and -1.0 covers the lower end. 1.0 is left out because it
    // would wrap in the integer formats.
    std::vector<double> sig;
    for (int i = 0; i < 400; i++) sig.push_back(0.9 * sin(i * 0.05));
    sig.push_back(-1.0);
    const long n = (long)sig.size();
    // The depth is the library's code and not always a width in bits: 40 selects 32-bit floats,
    // while 64 selects doubles.
    const struct {
        int depth;
        const char *encoding;
        const char *bits;
    } formats[] = {{16, "signed", "16"}, {24, "signed", "24"}, {32, "signed", "32"},
                   {40, "floating-point", "32"}, {64, "floating-point", "64"}};
    for (const auto &f : formats) {
        for (int swap = 0; swap <= 1; swap++) {
            SCOPED_TRACE(std::to_string(f.depth) + (swap ? " swapped" : ""));
            std::string ours = dir + "/ours.raw", back = dir + "/back.raw";
            gutest::writeFile(ours, written([&](FILE *fp) {
                                  EXPECT_EQ(guFWriteDoubleToBit(sig.data(), n, f.depth, swap, fp, 1.0), n);
                              }));
            gutest::CommandResult r = gutest::runCommand(
                {"sox", "-D", "-t", "raw", "-e", f.encoding, "-b", f.bits, swap ? "-B" : "-L", "-r",
                 "8000", "-c", "1", ours, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", back});
            ASSERT_EQ(r.status, 0) << r.err;
            FILE *fp = fopen(back.c_str(), "rb");
            ASSERT_NE(fp, nullptr);
            // Room for one extra sample lets the read show a surplus: asking for n + 1 must still
            // give n.
            std::vector<double> sox_values((size_t)n + 1);
            EXPECT_EQ(guFReadDouble(sox_values.data(), n + 1, 0, fp), n);
            fclose(fp);
            FILE *again = fopen(ours.c_str(), "rb");
            std::vector<double> our_values((size_t)n);
            EXPECT_EQ(guFReadBitToDouble(our_values.data(), n, f.depth, swap, again, 1.0), n);
            fclose(again);
            for (long i = 0; i < n; i++) {
                // Both readings of the file must agree closely, which checks scaling and byte
                // order.
                ASSERT_NEAR(sox_values[(size_t)i], our_values[(size_t)i], 1e-9) << i;
                // The limit lies between half a step and a whole one: at 16 bits a step is about
                // 3.1e-5, so rounding passes 2e-5 and cutting off would not. 1e-7 does the same
                // for 24 bits, whose step is about 1.2e-7.
                ASSERT_NEAR(our_values[(size_t)i], sig[(size_t)i], f.depth == 16 ? 2e-5 : 1e-7) << i;
            }
        }
    }
}

// ---- interleaving ----

TEST(Interleave, BlocksAndFrames)
{
    const short blocks[6] = {10, 11, 12, 20, 21, 22};  // L0 L1 L2 | R0 R1 R2
    short frames[6] = {0};
    EXPECT_EQ(_guInterleaveData(blocks, 6, frames, 6, 2, sizeof(short)), 6);
    EXPECT_EQ(std::vector<short>(frames, frames + 6), (std::vector<short>{10, 20, 11, 21, 12, 22}));
    // Room for five elements holds two whole frames of two, so 4 is returned. The distance between
    // channels still comes from the source, 6 / 2 = 3, which is why 20 and 21 appear. The -1
    // beyond the stated room must survive.
    short five[6] = {0, 0, 0, 0, 0, -1};
    EXPECT_EQ(_guInterleaveData(blocks, 6, five, 5, 2, sizeof(short)), 4);
    EXPECT_EQ(std::vector<short>(five, five + 6), (std::vector<short>{10, 20, 11, 21, 0, -1}));
    short back[6] = {0};
    EXPECT_EQ(_guDeinterleaveData(frames, 6, back, 6, 2, sizeof(short)), 6);
    EXPECT_EQ(std::vector<short>(back, back + 6), std::vector<short>(blocks, blocks + 6));
    // With one channel the data is copied in order; the eight-byte elements show that the element
    // size is honoured.
    const double three[3] = {1.5, 2.5, 3.5};
    double copy[3];
    EXPECT_EQ(_guInterleaveData(three, 3, copy, 3, 1, sizeof(double)), 3);
    EXPECT_EQ(copy[2], 3.5);
    EXPECT_EQ(_guInterleaveData(blocks, 6, frames, 6, 7, 2), 0);  // no whole frame
    // Null on either side, no channels and a zero element size all give 0. The channel count has
    // to be tested before it is used as a divisor.
    EXPECT_EQ(_guInterleaveData(nullptr, 6, frames, 6, 2, 2), 0);
    EXPECT_EQ(_guDeinterleaveData(blocks, 6, nullptr, 6, 2, 2), 0);
    EXPECT_EQ(_guInterleaveData(blocks, 6, frames, 6, 0, 2), 0);
    EXPECT_EQ(_guInterleaveData(blocks, 6, frames, 6, 2, 0), 0);
}

}  // namespace
