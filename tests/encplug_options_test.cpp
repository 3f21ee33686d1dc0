// The output plug-in's options as a host gets them through the record:
// English or Japanese rows by the host's language, a container of the
// plug-in's own copy pointing at the instance's fields, values that reach
// the frames, and a release that leaves the instance alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "../guMpeg/encplug/encplugInstance.h"
#include "guOption.h"
#include "guPlugin.h"
#include "guTestSupport.h"
#include "mp3Check.h"

namespace {

struct Row {
    const char *flag, *desc, *label;
    unsigned short type;
    const char *default_value;
};
const char kRates[] = "56|64|80|96|112|@128|160|192|224|256|320";
const Row kEnglish[] = {
    {"-br", "bit rate", "bit_rate|Bit Rate|130|0|kbit/sec|0", 0x1405, kRates},
    {"-crc", "include checksum data", "crc|CRC Checksum|130", 0x1001, "0"},
    {"-copyright", "set copyright flag", "copyright|Copyrighted|130", 0x1001, "0"},
    {"-copy", "clear original flag", "copy|Not Original|130", 0x1001, "0"},
};
// Differs from the English table in the description and in the label's second field. Flags, types,
// default values and the label's first field are the same in both languages.
const Row kJapanese[] = {
    {"-br", "ビットレート", "bit_rate|ビットレート|130|0|kbit/sec|0", 0x1405, kRates},
    {"-crc", "チェックサムを含める", "crc|チェックサム|130", 0x1001, "0"},
    {"-copyright", "コピーライトあり", "copyright|コピーライト|130", 0x1001, "0"},
    {"-copy", "オリジナルでない", "copy|オリジナルでない|130", 0x1001, "0"},
};

class EncPlugOptions : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early, yet googletest still runs TearDown, which is why the
    // members start as null and are tested there before use.
    void SetUp() override
    {
        handle_ = dlopen(GU_ENCPLUG_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        rec_ = ((guGetPluginRecFunc)dlsym(handle_, "guGetPluginRec"))();
        ASSERT_NE(rec_->init_options, nullptr);
        ASSERT_NE(rec_->free_options, nullptr);
        ASSERT_EQ(rec_->init(), 1);
        inst_ = rec_->init_instance();
        ASSERT_NE(inst_, nullptr);
    }
    void TearDown() override
    {
        // The instance goes first, then the record's free, and the library last: the record's
        // functions live in the library and can't be called after dlclose.
        if (inst_ != nullptr) rec_->free_instance(inst_);
        if (rec_ != nullptr) rec_->free();
        if (handle_ != nullptr) dlclose(handle_);
    }
    guMpegOutputInstance *instance() { return static_cast<guMpegOutputInstance *>(inst_); }

    void *handle_ = nullptr;
    const guPluginRec *rec_ = nullptr;
    void *inst_ = nullptr;
};

TEST_F(EncPlugOptions, RowsByLanguage)
{
    struct Case {
        const char *language;
        const Row *rows;
    };
    // Three spellings of the UTF-8 locale give Japanese rows. "ja" alone and "ja_JP.eucJP" must
    // give English ones, so a match on the prefix "ja" or "ja_JP" would fail here, as would one
    // that can't take null or an empty name.
    const Case cases[] = {
        {"ja_JP.utf8", kJapanese}, {"ja_JP.UTF8", kJapanese}, {"ja_JP.UTF-8", kJapanese},
        {nullptr, kEnglish},       {"en_US", kEnglish},       {"C", kEnglish},
        {"ja", kEnglish},          {"ja_JP.eucJP", kEnglish}, {"", kEnglish},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language ? c.language : "NULL");
        guOptions *options = rec_->init_options(inst_, c.language);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->num_option, 4);
        EXPECT_EQ(options->alloc_flag, 1);
        for (int i = 0; i < 4; i++) {
            const guOption &o = options->option[i];
            EXPECT_STREQ(o.flag, c.rows[i].flag);
            EXPECT_EQ(o.subflag, nullptr);
            EXPECT_STREQ(o.desc, c.rows[i].desc);
            EXPECT_STREQ(o.label, c.rows[i].label);
            EXPECT_EQ(o.type, c.rows[i].type);
            // The fields beside type must be zero as well, so that a row carries no stray values
            // to the host.
            EXPECT_EQ(o.type_pad16, 0);
            EXPECT_EQ(o.type_pad32, 0u);
            EXPECT_STREQ(o.default_value, c.rows[i].default_value);
        }
        EXPECT_EQ(rec_->free_options(inst_, options), 1);
    }
}

TEST_F(EncPlugOptions, RowsPointAtTheirOwnInstance)
{
    void *other = rec_->init_instance();
    ASSERT_NE(other, nullptr);
    guOptions *mine = rec_->init_options(inst_, "C");
    guOptions *theirs = rec_->init_options(other, "ja_JP.utf8");
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(mine->option, theirs->option);
    // Compares addresses, not values: each container must lead into the instance it was asked for,
    // even with two instances alive and different languages.
    for (auto [options, p] : {std::pair<guOptions *, void *>{mine, inst_}, {theirs, other}}) {
        auto *q = static_cast<guMpegOutputInstance *>(p);
        EXPECT_EQ(options->option[0].value, &q->bit_rate);
        EXPECT_EQ(options->option[1].value, &q->crc);
        EXPECT_EQ(options->option[2].value, &q->copyright);
        EXPECT_EQ(options->option[3].value, &q->copy);
    }
    // Defaults are the instance's own business: the container applies none.
    EXPECT_EQ(instance()->bit_rate, 128);
    EXPECT_EQ(instance()->crc, 0);
    // A host scribbling on its copy changes neither the tables nor the other copy.
    mine->option[0].desc = "changed";
    guOptions *again = rec_->init_options(inst_, "C");
    EXPECT_STREQ(again->option[0].desc, "bit rate");
    // All three containers are released while their instances still exist, since their rows point
    // into those instances.
    rec_->free_options(inst_, again);
    rec_->free_options(inst_, mine);
    rec_->free_options(other, theirs);
    rec_->free_instance(other);
    // Without an instance there is nothing for rows to point at, so no container comes back.
    // Releasing a null container still counts as success.
    EXPECT_EQ(rec_->init_options(nullptr, "C"), nullptr);
    EXPECT_EQ(rec_->free_options(inst_, nullptr), 1);
}

// Set as a host sets them, the values reach every frame of the file; the
// container's release keeps them.
TEST_F(EncPlugOptions, ValuesSetThroughTheContainerReachTheFile)
{
    guOptions *options = rec_->init_options(inst_, nullptr);
    ASSERT_NE(options, nullptr);
    *static_cast<long *>(options->option[0].value) = 192;
    // Rows 1 to 3 lead to int switches, while row 0 was written as a long. The cast must fit the
    // field's width, or the write would spill into its neighbour.
    for (int i = 1; i < 4; i++) *static_cast<int *>(options->option[i].value) = 1;
    // Released before the stream is opened, so the encoder can see the new values only if they
    // live in the instance.
    EXPECT_EQ(rec_->free_options(inst_, options), 1);
    EXPECT_EQ(instance()->bit_rate, 192);
    EXPECT_EQ(instance()->copy, 1);

    std::string dir = gutest::scratchDir("encplug_options_values");
    std::string path = dir + "/out.mp3";
    ASSERT_EQ(rec_->set_sample_rate(inst_, 44100.0), 1);
    ASSERT_EQ(rec_->set_channel(inst_, 2), 1);
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    std::vector<short> values(2 * 44100);
    for (size_t i = 0; i < values.size(); i++) values[i] = (short)lround(9000 * sin(i * 0.03));
    EXPECT_EQ(rec_->write(inst_, values.data(), (long)values.size()), (long)values.size());
    ASSERT_EQ(rec_->close(inst_), 1);

    std::string bytes = gutest::readFile(path);
    // Guards the subtraction below: size() is unsigned, so a file shorter than the 128-byte tag
    // would wrap around.
    ASSERT_GT(bytes.size(), 128u);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(bytes.substr(0, bytes.size() - 128));
    ASSERT_TRUE(walk.whole) << walk.fault;
    // One second is 44100 / 1152, about 38 frames. The bound keeps the loop below from passing on
    // an empty or badly cut file.
    ASSERT_GT(walk.frames.size(), 10u);
    for (const gutest::Mp3Frame &f : walk.frames) {
        EXPECT_EQ(f.bit_rate, 192);
        EXPECT_TRUE(f.crc);
        EXPECT_TRUE(f.copyright);
        // The switch works in reverse: copy = 1 clears the header's original bit.
        EXPECT_FALSE(f.original);
    }
    gutest::Decoded d = gutest::decodeWithFfmpeg(path);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.errors, "");  // every CRC checks
}

}  // namespace
