// Binary sample readers: values of sox-written raw files of one signal in
// every format, the three tail rules on short streams, G.711 expansion
// against sox, and the by-depth and frame readers.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"

namespace {

// A stream holding exactly these bytes.
struct Stream {
    // The FILE belongs to this object and is closed at the end of the enclosing block, so each
    // braced case below reads its bytes from the start on a stream of its own.
    explicit Stream(const std::string &bytes) : fp(gutest::fileWith(bytes)) {}
    ~Stream() { fclose(fp); }
    FILE *fp;
};

// The known signal: both ends of the 16-bit range, small values round 0
// and a sweep.
std::vector<short> signal16()
{
    // With the 500 sweep values this makes 509 samples, an odd count. The sweep peaks at 32000, so
    // the cast to short cannot overflow.
    std::vector<short> v = {-32768, 32767, 0, 1, -1, 256, -256, 12345, -12345};
    for (int i = 0; i < 500; i++) v.push_back((short)lrint(32000.0 * sin(i * 0.037)));
    return v;
}

// Writes the low byte first whatever the host order is, to match what sox takes as its default raw
// input on a little-endian machine. The value -256, 0xff00, becomes the bytes 00 ff.
std::string rawBytes(const std::vector<short> &values)
{
    std::string bytes;
    for (short s : values) {
        bytes.push_back((char)(s & 0xff));
        bytes.push_back((char)((s >> 8) & 0xff));
    }
    return bytes;
}

// sox -D from 16-bit little-endian raw to the format in args.
std::string soxConvert(const std::string &dir, const std::vector<short> &values,
                       const std::vector<std::string> &format)
{
    std::string in = dir + "/in.raw", out = dir + "/out.raw";
    gutest::writeFile(in, rawBytes(values));
    // The options before the input name describe the input, those after it describe the output, so
    // the caller's format has to go in between the second "-t raw" and the output name. -D turns
    // dither off; with dither the exact comparisons below would fail.
    std::vector<std::string> argv = {"sox", "-D", "-t", "raw", "-e", "signed", "-b", "16",
                                     "-r", "8000", "-c", "1", in, "-t", "raw"};
    argv.insert(argv.end(), format.begin(), format.end());
    argv.push_back(out);
    gutest::CommandResult r = gutest::runCommand(argv);
    // An ASSERT cannot be used in a function that returns a value. After a failed run the test
    // goes on with whatever the output file holds, and the caller's element counts then stop it.
    EXPECT_EQ(r.status, 0) << r.err;
    return gutest::readFile(out);
}

// Fixture for the tests that need sox. A skip in SetUp keeps the test body from running, so the
// bodies may take both the program and dir_ for granted.
class SoxFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gutest::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
        // The folder name carries the test's name, so tests running at the same time do not
        // overwrite each other's in.raw and out.raw.
        dir_ = gutest::scratchDir(std::string("guFile_read_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string dir_;
};

TEST_F(SoxFiles, IntegerWidthsInBothByteOrders)
{
    const std::vector<short> sig = signal16();
    const long n = (long)sig.size();
    // The swap flag goes straight to the readers: 0 takes the bytes in host order, 1 reverses each
    // element. Pairing -L with 0 and -B with 1 therefore expects a little-endian host.
    for (int swap = 0; swap <= 1; swap++) {
        std::vector<std::string> order = swap ? std::vector<std::string>{"-B"} : std::vector<std::string>{"-L"};
        SCOPED_TRACE(swap ? "big-endian, read with swap" : "little-endian");
        // Takes the list by value, so the byte-order option is added to a private copy and each
        // call starts from the bare format.
        auto format = [&](std::vector<std::string> f) {
            f.insert(f.end(), order.begin(), order.end());
            return soxConvert(dir_, sig, f);
        };
        {
            Stream s(format({"-e", "signed", "-b", "16"}));
            std::vector<short> got(n);
            // The readers return a count of elements, not bytes. ASSERT ends the test here, since
            // after a short read the comparison would only report the zero-filled tail.
            ASSERT_EQ(guFReadShort(got.data(), n, swap, s.fp), n);
            EXPECT_EQ(got, sig);
        }
        {
            Stream s(format({"-e", "signed", "-b", "24"}));
            std::vector<long> got(n);
            ASSERT_EQ(guFReadLong24(got.data(), n, swap, s.fp), n);
            // Widening from 16 to 24 bits appends eight zero bits, so 12345 has to come back as
            // 3160320, and negative values must be sign-extended into the long.
            for (long i = 0; i < n; i++) ASSERT_EQ(got[i], sig[i] * 256L) << i;
        }
        {
            std::string bytes = format({"-e", "signed", "-b", "32"});
            // Three streams over the same bytes, because each reader has to begin at byte 0.
            Stream a(bytes), b(bytes), c(bytes);
            std::vector<long> got(n);
            ASSERT_EQ(guFReadLong32(got.data(), n, swap, a.fp), n);
            std::vector<int32_t> direct(n);
            // Unlike guFReadLong32, which widens each element to long, this one fills an int32_t
            // array. The extreme sample -32768 becomes -2147483648, which still fits.
            ASSERT_EQ(guFReadLong32Direct(direct.data(), n, swap, b.fp), n);
            std::vector<double> d(n);
            // Depth 32 scales by 2 to the 31st: 12345 * 65536 / 2147483648 equals 12345 / 32768.
            // The divisors are powers of two, so the doubles can be compared for exact equality.
            ASSERT_EQ(guFReadBitToDouble(d.data(), n, 32, swap, c.fp, 1.0), n);
            for (long i = 0; i < n; i++) {
                ASSERT_EQ(got[i], sig[i] * 65536L) << i;
                ASSERT_EQ(direct[i], sig[i] * 65536) << i;
                ASSERT_EQ(d[i], sig[i] / 32768.0) << i;
            }
        }
        {
            std::string bytes = format({"-e", "floating-point", "-b", "32"});
            Stream a(bytes), b(bytes);
            std::vector<float> f(n);
            ASSERT_EQ(guFReadFloat(f.data(), n, swap, a.fp), n);
            std::vector<double> d(n);
            // Depth 40 selects 4-byte floats, shown by reading the same bytes as guFReadFloat
            // above. Floats come normalised already, so a weight of 1.0 leaves them as they are.
            ASSERT_EQ(guFReadBitToDouble(d.data(), n, 40, swap, b.fp, 1.0), n);
            for (long i = 0; i < n; i++) {
                // Exact equality holds because a 16-bit value divided by 32768 fits in the 24-bit
                // significand of a float.
                ASSERT_EQ(f[i], sig[i] / 32768.0f) << i;
                ASSERT_EQ(d[i], sig[i] / 32768.0) << i;
            }
        }
        {
            std::string bytes = format({"-e", "floating-point", "-b", "64"});
            Stream a(bytes), b(bytes);
            std::vector<double> d(n), w(n);
            ASSERT_EQ(guFReadDouble(d.data(), n, swap, a.fp), n);
            // Depth 64 selects doubles, and the weight multiplies each element after it is read:
            // the sample -32768 gives -2.0.
            ASSERT_EQ(guFReadBitToDoubleWeighted(w.data(), n, 64, swap, b.fp, 2.0), n);
            for (long i = 0; i < n; i++) {
                ASSERT_EQ(d[i], sig[i] / 32768.0) << i;
                ASSERT_EQ(w[i], 2.0 * sig[i] / 32768.0) << i;
            }
        }
    }
}

TEST_F(SoxFiles, EightBitSamples)
{
    // Multiples of 256 are exact in 8 bits.
    std::vector<short> sig;
    // Covers each of the 256 byte codes once. A value b is stored as b + 128 in the unsigned file
    // and as b in the signed one, so -128 is the byte 00 in one and 80 in the other.
    for (int b = -128; b < 128; b++) sig.push_back((short)(b * 256));
    const long n = (long)sig.size();
    Stream u(soxConvert(dir_, sig, {"-e", "unsigned", "-b", "8"}));
    Stream s(soxConvert(dir_, sig, {"-e", "signed", "-b", "8"}));
    std::vector<short> from_unsigned(n), from_signed(n);
    ASSERT_EQ(guFReadByte(from_unsigned.data(), n, u.fp), n);
    ASSERT_EQ(guFReadSignedByte(from_signed.data(), n, s.fp), n);
    EXPECT_EQ(from_unsigned, sig);
    EXPECT_EQ(from_signed, sig);
}

// Every code of both laws expands as sox decodes it.
TEST_F(SoxFiles, G711ExpansionOfAllCodes)
{
    std::string codes;
    // The position in the string equals the code, so got[c] and the sox sample at byte 2 * c both
    // belong to code c.
    for (int c = 0; c < 256; c++) codes.push_back((char)c);
    std::string in = dir_ + "/codes.raw";
    gutest::writeFile(in, codes);
    // Pairs the expansion of a single code with the array reader of the same law, so both are held
    // against the same sox output.
    const struct {
        const char *encoding;
        int (*expand)(int);
        long (*read)(short *, long, FILE *);
    } laws[] = {{"a-law", guALaw2Linear, guFReadALaw}, {"u-law", guULaw2Linear, guFReadULaw}};
    for (const auto &law : laws) {
        SCOPED_TRACE(law.encoding);
        std::string out = dir_ + "/linear.raw";
        gutest::CommandResult r = gutest::runCommand(
            {"sox", "-D", "-t", "raw", "-e", law.encoding, "-b", "8", "-r", "8000", "-c", "1", in,
             "-t", "raw", "-e", "signed", "-b", "16", "-L", out});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string linear = gutest::readFile(out);
        // 256 codes at two bytes each. The loop below indexes up to byte 511 and relies on this
        // size.
        ASSERT_EQ(linear.size(), 512u);
        Stream s(codes);
        std::vector<short> got(256);
        ASSERT_EQ(law.read(got.data(), 256, s.fp), 256);
        for (int c = 0; c < 256; c++) {
            // Both bytes pass through unsigned char, since a signed char such as 0x84 would extend
            // its sign over the high byte. The bytes 84 82 join to 0x8284, which as a short is
            // -32124.
            short want = (short)((unsigned char)linear[2 * c] | (unsigned char)linear[2 * c + 1] << 8);
            ASSERT_EQ(law.expand(c), want) << "code " << c;
            ASSERT_EQ(got[c], want) << "code " << c;
            // Adding 0x300 sets bits 8 and 9 and leaves the code itself alone: 0x05 becomes 0x305
            // and must still expand as 0x05.
            ASSERT_EQ(law.expand(c + 0x300), want) << "only the low 8 bits count";
        }
    }
}

// Fixed values that need no sox, so the expansion is still checked where the fixture above skips.
TEST(G711, ReferencePoints)
{
    // u-law codes are stored inverted. 0x00 turns into 0xFF: negative, segment 7, step 15, which
    // gives (15 * 8 + 132) * 128 - 132 = 32124. Zero has two codes, 0xFF and 0x7F.
    EXPECT_EQ(guULaw2Linear(0x00), -32124);
    EXPECT_EQ(guULaw2Linear(0x80), 32124);
    EXPECT_EQ(guULaw2Linear(0xFF), 0);
    EXPECT_EQ(guULaw2Linear(0x7F), 0);
    // A-law codes have every other bit inverted by 0x55 and a set sign bit means positive. There
    // is no code for zero: the smallest values are -8 and 8. 0xAA turns into 0xFF and gives (15 *
    // 16 + 8 + 256) * 64 = 32256.
    EXPECT_EQ(guALaw2Linear(0x55), -8);
    EXPECT_EQ(guALaw2Linear(0xD5), 8);
    EXPECT_EQ(guALaw2Linear(0xAA), 32256);
    EXPECT_EQ(guALaw2Linear(0x2A), -32256);
}

// ---- tail rules ----

TEST(TailRules, BulkZeroFillsAfterAShortReadAndKeepsTheArrayOnNothing)
{
    {
        // The explicit length is needed because the literal contains zero bytes; without it the
        // string would end after the first byte. The seventh byte is half an element and is not
        // delivered.
        Stream s(std::string("\x01\x00\x02\x00\x03\x00\x04", 7));  // 7 bytes: 3 whole elements
        short data[10];
        // Filled with 99 so that an element the reader zeroed can be told from one it left alone.
        for (short &d : data) d = 99;
        EXPECT_EQ(guFReadShort(data, 10, 0, s.fp), 3);
        EXPECT_EQ(std::vector<short>(data, data + 10), (std::vector<short>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    }
    {
        Stream s("");
        short data[10];
        for (short &d : data) d = 99;
        EXPECT_EQ(guFReadShort(data, 10, 0, s.fp), 0);
        for (short d : data) EXPECT_EQ(d, 99);
    }
    {
        Stream s(std::string("\x00\x00\x80\x3f\x00\x00\x00\x40", 8));  // 1.0f, 2.0f
        float f[4] = {9, 9, 9, 9};
        // The weight applies to the two elements read, and the two missing ones become 0.0. The
        // second read, after the rewind, asks for exactly what the stream holds and has no tail.
        EXPECT_EQ(guFReadFloatWeighted(f, 4, 0, s.fp, 2.0f), 2);
        EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{2.0f, 4.0f, 0.0f, 0.0f}));
        rewind(s.fp);
        EXPECT_EQ(guFReadFloatWeighted(f, 2, 0, s.fp, 1.0f), 2);
        EXPECT_EQ(f[0], 1.0f);
        EXPECT_EQ(f[1], 2.0f);
    }
    {
        // The plain byte read has no zero fill.
        Stream s("ab");
        unsigned char b[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(guFReadBYTE(b, 4, s.fp), 2);
        EXPECT_EQ(std::string((char *)b, 4), "abxx");
    }
}

TEST(TailRules, StopAtFailureZeroesTheRestAlsoWhenNothingWasRead)
{
    {
        Stream s("");
        long data[10];
        for (long &d : data) d = 99;
        // Same empty stream as in the short case above, opposite outcome: this reader zeroes the
        // whole array although it returns 0.
        EXPECT_EQ(guFReadLong32(data, 10, 0, s.fp), 0);
        for (long d : data) EXPECT_EQ(d, 0);
    }
    {
        // One whole 4-byte element and three left-over bytes, which count as no element. The
        // pattern ff ff ff ff reads as 4294967295 unsigned and as -1 signed, so the signed reader
        // has to extend the sign into the 64-bit long.
        Stream s(std::string("\xff\xff\xff\xff\x01\x00\x00", 7));
        unsigned long u[3] = {7, 7, 7};
        long l[3] = {7, 7, 7};
        EXPECT_EQ(guFReadULONG(u, 3, s.fp), 1);
        EXPECT_EQ(u[0], 0xffffffffUL);
        EXPECT_EQ(u[1], 0UL);
        rewind(s.fp);
        EXPECT_EQ(guFReadLONG(l, 3, s.fp), 1);
        EXPECT_EQ(l[0], -1);
        EXPECT_EQ(l[2], 0);
    }
    {
        Stream s(std::string("\x01\x00\x80", 3));
        long v = 0;
        unsigned long u = 0;
        // In file order the bytes form 0x800001, and with bit 23 as the sign that is 8388609 -
        // 16777216 = -8388607. Swapped they form 0x010080, or 65664. The unsigned reader keeps
        // 8388609.
        EXPECT_EQ(guFReadLong24(&v, 1, 0, s.fp), 1);
        EXPECT_EQ(v, -8388607);
        rewind(s.fp);
        EXPECT_EQ(guFReadLong24(&v, 1, 1, s.fp), 1);
        EXPECT_EQ(v, 65664);
        rewind(s.fp);
        EXPECT_EQ(guFReadULong24(&u, 1, 0, s.fp), 1);
        EXPECT_EQ(u, 8388609UL);
    }
}

TEST(TailRules, ZeroAndGoOnLeavesTheArrayWhenTheFirstIsMissing)
{
    {
        Stream s("\x80\xff");
        short data[4] = {5, 5, 5, 5};
        // Unsigned bytes are centred on 128 and scaled by 256: 0x80 gives 0 and 0xff gives 127 *
        // 256 = 32512. The two missing elements are zeroed because the first one was there.
        EXPECT_EQ(guFReadByte(data, 4, s.fp), 2);
        EXPECT_EQ(std::vector<short>(data, data + 4), (std::vector<short>{0, 32512, 0, 0}));
    }
    {
        Stream s("");
        short data[4] = {5, 5, 5, 5};
        EXPECT_EQ(guFReadByte(data, 4, s.fp), 0);
        EXPECT_EQ(std::vector<short>(data, data + 4), (std::vector<short>{5, 5, 5, 5}));
        double d[2] = {5, 5};
        // The conversion to double follows this rule too, unlike guFReadLong32, which clears the
        // array on an empty stream.
        EXPECT_EQ(guFReadLong32ToDouble(d, 2, 0, s.fp), 0);
        EXPECT_EQ(d[0], 5);
    }
    {
        Stream s(std::string("\x7f\x80", 2));
        short data[2];
        EXPECT_EQ(guFReadSignedByte(data, 2, s.fp), 2);
        EXPECT_EQ(data[0], 32512);
        EXPECT_EQ(data[1], -32768);
    }
}

TEST(TailRules, NullArraysAndLengthsReadNothing)
{
    // Eight bytes are waiting, so a result of 0 below comes from the arguments and not from the
    // end of the stream.
    Stream s("abcdefgh");
    short sh[2];
    double d[2];
    EXPECT_EQ(guFReadShort(nullptr, 2, 0, s.fp), 0);
    EXPECT_EQ(guFReadShort(sh, 0, 0, s.fp), 0);
    EXPECT_EQ(guFReadShort(sh, -1, 0, s.fp), 0);
    EXPECT_EQ(guFReadLong32(nullptr, 2, 0, s.fp), 0);
    EXPECT_EQ(guFReadULaw(sh, -5, s.fp), 0);
    EXPECT_EQ(guFReadBitToDouble(d, 0, 16, 0, s.fp, 1.0), 0);
    EXPECT_EQ(guFReadFrameBit(nullptr, 4, 0, 16, 0, s.fp, 1.0), 0);
    // A length whose bytes no long holds is refused before any read.
    EXPECT_EQ(guFReadDouble(d, LONG_MAX / 4, 0, s.fp), 0);
    // The calls above share one stream, so a single position check shows that none of them
    // consumed a byte.
    EXPECT_EQ(ftell(s.fp), 0);
}

// ---- by depth ----

TEST(ByDepth, ScalesAndElementWidths)
{
    const std::string two = std::string("\x00\x80\x00\x40", 4);  // -32768, 16384
    {
        Stream s(two);
        double d[2];
        EXPECT_EQ(guFReadBitToDouble(d, 2, 16, 0, s.fp, 1.0), 2);
        EXPECT_EQ(d[0], -1.0);
        EXPECT_EQ(d[1], 0.5);
    }
    {
        Stream s(two);
        double d[2] = {7, 7};
        // A depth below 16 is refused with -1 before anything is read: the array keeps its 7 and
        // the stream stays at 0. The weighted reader refuses depth 8 in the same way.
        EXPECT_EQ(guFReadBitToDouble(d, 2, 12, 0, s.fp, 1.0), -1);
        EXPECT_EQ(d[0], 7);
        EXPECT_EQ(ftell(s.fp), 0);
        EXPECT_EQ(guFReadBitToDoubleWeighted(d, 2, 8, 0, s.fp, 1.0), -1);
    }
    {
        Stream s(two);
        double d[2];
        EXPECT_EQ(guFReadBitToDouble(d, 2, 20, 0, s.fp, 1.0), 2);  // still 2-byte elements
        // 16384 / 32768 is 0.5, so depth 20 also takes over the 16-bit scale and not one of its
        // own.
        EXPECT_EQ(d[1], 0.5);
    }
    {
        Stream s(std::string("\x00\x00\x80\x3f", 4));  // 1.0f
        double d[1];
        EXPECT_EQ(guFReadBitToDouble(d, 1, 40, 0, s.fp, 3.0), 1);
        EXPECT_EQ(d[0], 3.0);
    }
    {
        Stream s(std::string("\x00\x00\x80", 3));  // 24-bit -8388608
        double d[1];
        EXPECT_EQ(guFReadBitToDouble(d, 1, 24, 0, s.fp, 1.0), 1);
        EXPECT_EQ(d[0], -1.0);
    }
}

TEST(FrameBit, OffsetsAndPadding)
{
    std::string five;
    for (short v : {1, 2, 3, 4, 5}) five += rawBytes({v});
    const double w = 32768.0;  // undoes the 16-bit normalisation
    {
        Stream s(five);
        double d[8];
        for (double &x : d) x = 9;
        // A negative offset puts that many zeros in front, then reads the rest of the frame: 3
        // zeros and 5 samples. The result counts both, hence 8.
        EXPECT_EQ(guFReadFrameBit(d, 8, -3, 16, 0, s.fp, w), 8);
        EXPECT_EQ(std::vector<double>(d, d + 8), (std::vector<double>{0, 0, 0, 1, 2, 3, 4, 5}));
    }
    // An offset of 0 or more neither pads nor moves the stream; even 20, beyond the ten samples
    // held, gives the same frame from the start.
    for (long offset : {0L, 4L, 8L, 20L}) {
        SCOPED_TRACE(offset);
        Stream s(five + five);
        double d[8];
        EXPECT_EQ(guFReadFrameBit(d, 8, offset, 16, 0, s.fp, w), 8);
        EXPECT_EQ(std::vector<double>(d, d + 8), (std::vector<double>{1, 2, 3, 4, 5, 1, 2, 3}));
    }
    {
        // Padding longer than the frame stays within the array.
        Stream s(five);
        double d[4] = {9, 9, 9, 9};
        EXPECT_EQ(guFReadFrameBit(d, 4, -100, 16, 0, s.fp, w), 4);
        EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{0, 0, 0, 0}));
        // LONG_MIN has no positive counterpart in a long, so the padding length must be limited
        // without simply negating the offset. Both calls fill the frame with zeros and leave the
        // stream at 0.
        EXPECT_EQ(guFReadFrameBit(d, 4, LONG_MIN, 16, 0, s.fp, w), 4);
        EXPECT_EQ(ftell(s.fp), 0);
    }
    {
        // A refused depth still pads first.
        Stream s(five);
        double d[4] = {9, 9, 9, 9};
        // The two padding zeros are already in place when depth 8 is refused. The result is -1,
        // not 2, and the remaining elements keep their 9.
        EXPECT_EQ(guFReadFrameBit(d, 4, -2, 8, 0, s.fp, w), -1);
        EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{0, 0, 9, 9}));
    }
}

}  // namespace
