// The plug-in files as the host sees them: entry points, every record slot
// at its byte offset, and each plug-in's own copy of the library state.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "guPlugin.h"

namespace {

// Loads the built plug-in files with dlopen as a host would and checks the record each one
// returns. load() looks up the three entry points, calls them and keeps the record's address. The
// helpers below then read it by position, as slots of 8 bytes, so a field that moves is noticed
// even if the header changes with it. The record and its strings live inside the loaded file, so a
// test has to finish reading before it calls dlclose.
struct Loaded {
    void *handle = nullptr;
    const unsigned char *bytes = nullptr;  // the record, read by position
    int system_version = 0;
    int supported_version = 0;
    guGetPluginRecFunc get_rec = nullptr;
};

Loaded load(const char *path)
{
    Loaded l;
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the file's symbols out of the lookup for libraries loaded later, which matters because both
    // plug-ins export the same names.
    l.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(l.handle, nullptr) << dlerror();
    // EXPECT only records the failure, so the early return is needed before dlsym. bytes stays
    // null, which the tests check before they touch a slot.
    if (l.handle == nullptr) return l;
    auto sys = (guPluginVersionFunc)dlsym(l.handle, "guPluginSystemVersion");
    auto sup = (guPluginVersionFunc)dlsym(l.handle, "guPluginSupportedVersion");
    l.get_rec = (guGetPluginRecFunc)dlsym(l.handle, "guGetPluginRec");
    EXPECT_TRUE(sys && sup && l.get_rec);
    if (!(sys && sup && l.get_rec)) return l;
    l.system_version = sys();
    l.supported_version = sup();
    l.bytes = reinterpret_cast<const unsigned char *>(l.get_rec());
    return l;
}

const void *slot(const Loaded &l, int i)
{
    const void *p;
    // Slot i starts at byte 8 * i, so slot 22 is at byte 176. Copying with memcpy reads the bytes
    // as a pointer without casting the record to another type.
    memcpy(&p, l.bytes + 8 * i, sizeof(p));
    return p;
}
long intSlot(const Loaded &l, int i)
{
    long v;
    // Takes all 8 bytes of the slot, so anything but zero in the upper half would also make a
    // small expected number fail.
    memcpy(&v, l.bytes + 8 * i, sizeof(v));
    return v;
}
std::string text(const Loaded &l, int i)
{
    const char *s = static_cast<const char *>(slot(l, i));
    // A std::string must not be built from a null pointer; the placeholder turns an empty slot
    // into a readable mismatch.
    return s ? s : "<null>";
}
std::vector<std::string> list(const Loaded &l, int i)
{
    std::vector<std::string> out;
    // The list ends at a null entry, and a null slot gives an empty list. The limit of 64 stops
    // the walk if the terminator is absent.
    auto items = static_cast<const char *const *>(slot(l, i));
    while (items != nullptr && *items != nullptr && out.size() < 64) out.push_back(*items++);
    return out;
}

std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(s.substr(start, nl - start));
    // The rest after the last newline is kept even when empty, so two newlines give three entries
    // and an empty string gives one.
    out.push_back(s.substr(start));
    return out;
}

TEST(PluginRecord, Decplug)
{
    Loaded l = load(GU_DECPLUG_PATH);
    ASSERT_NE(l.bytes, nullptr);
    EXPECT_EQ(l.system_version, 1007);
    EXPECT_EQ(l.supported_version, 1003);
    // Repeated calls must hand out the same record, not a new one each time.
    EXPECT_EQ(l.get_rec(), l.get_rec());
    // These slots have to be empty in the decoder's record. The encoder's list further down
    // differs: there 49 and 50 are null, while here they must be filled.
    for (int i : {0, 1, 6, 15, 26, 27, 28, 29, 30, 31, 32, 51}) EXPECT_EQ(slot(l, i), nullptr) << i;
    EXPECT_EQ(text(l, 2), "input 1.3");
    EXPECT_EQ(text(l, 3), "MPEG");
    EXPECT_EQ(intSlot(l, 4), 4);
    EXPECT_EQ(intSlot(l, 5), 1);
    EXPECT_NE(slot(l, 7), nullptr);
    EXPECT_NE(slot(l, 8), nullptr);
    EXPECT_EQ(text(l, 9), "MPEG Input Plugin");
    auto about = lines(text(l, 10));
    // An ASSERT, because the lines are indexed next and a shorter text would be read out of
    // bounds.
    ASSERT_EQ(about.size(), 3u);
    EXPECT_EQ(about[0], "MPEG Input Plugin Version 0.4");
    EXPECT_EQ(about[2], "The decoding engine is based on libmpg123");
    EXPECT_EQ(slot(l, 13), nullptr);  // init_options
    EXPECT_EQ(slot(l, 14), nullptr);  // free_options
    EXPECT_EQ(list(l, 16), (std::vector<std::string>{"mpg1l3", "mpg2l3", "mpg1l2", "mpg2l2",
                                                     "mpg1l1", "mpg2l1"}));
    EXPECT_EQ(list(l, 17),
              (std::vector<std::string>{"MPEG 1.0 Layer III", "MPEG 2.0 Layer III",
                                        "MPEG 1.0 Layer II", "MPEG 2.0 Layer II",
                                        "MPEG 1.0 Layer I", "MPEG 2.0 Layer I"}));
    EXPECT_EQ(list(l, 18), (std::vector<std::string>{"*.mp3", "*.mp3", "*.mp2", "*.mp2", "*.mpg",
                                                     "*.mpg"}));
    EXPECT_EQ(intSlot(l, 22), 0x0e00083f);
    using Plain = int (*)(void);
    // Slots 7 and 8 are actually called here, and each must return 1. slot() returns a const
    // pointer, so the const has to go before the cast to a function type.
    EXPECT_EQ(reinterpret_cast<Plain>(const_cast<void *>(slot(l, 7)))(), 1);
    EXPECT_EQ(reinterpret_cast<Plain>(const_cast<void *>(slot(l, 8)))(), 1);
    // the instance, file type, format, other-info and stream operations
    for (int i : {11, 12, 19, 20, 21, 25, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                  47, 48, 49, 50})
        EXPECT_NE(slot(l, i), nullptr) << i;
    dlclose(l.handle);
}

TEST(PluginRecord, Encplug)
{
    Loaded l = load(GU_ENCPLUG_PATH);
    ASSERT_NE(l.bytes, nullptr);
    EXPECT_EQ(l.system_version, 1007);
    EXPECT_EQ(l.supported_version, 1003);
    EXPECT_EQ(l.get_rec(), l.get_rec());
    for (int i : {0, 1, 6, 15, 26, 32, 49, 50, 51}) EXPECT_EQ(slot(l, i), nullptr) << i;
    EXPECT_EQ(text(l, 2), "output 1.3");
    EXPECT_EQ(text(l, 3), "MPEG");
    EXPECT_EQ(intSlot(l, 4), 3);
    EXPECT_EQ(intSlot(l, 5), 1);
    EXPECT_EQ(text(l, 9), "MPEG Output Plugin");
    auto about = lines(text(l, 10));
    ASSERT_EQ(about.size(), 3u);
    EXPECT_EQ(about[0], "MPEG Output Plugin Version 0.3.2");
    EXPECT_EQ(about[2], "The encoding engine is based on LAME");
    EXPECT_EQ(list(l, 16), (std::vector<std::string>{"mpg1l3"}));
    EXPECT_EQ(list(l, 17), (std::vector<std::string>{"MPEG 1.0 Layer III (LAME)"}));
    EXPECT_EQ(list(l, 18), (std::vector<std::string>{"*.mp3"}));
    EXPECT_EQ(intSlot(l, 22), 0x0e00083f);
    // init, free, the instance, file type, format, other-info and stream operations
    for (int i : {7, 8, 11, 12, 19, 20, 21, 25, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                  46, 47, 48})
        EXPECT_NE(slot(l, i), nullptr) << i;
    dlclose(l.handle);
}

TEST(PluginRecord, EachPluginKeepsItsOwnLibraryState)
{
    Loaded dec = load(GU_DECPLUG_PATH);
    Loaded enc = load(GU_ENCPLUG_PATH);
    // Only the handles are needed, as this test works through exported functions and not through
    // the record.
    ASSERT_TRUE(dec.handle && enc.handle);
    using Set = void (*)(int);
    using Get = int (*)(void);
    auto dec_set = (Set)dlsym(dec.handle, "guSetDebugLevel");
    auto dec_get = (Get)dlsym(dec.handle, "guGetDebugLevel");
    auto enc_set = (Set)dlsym(enc.handle, "guSetDebugLevel");
    auto enc_get = (Get)dlsym(enc.handle, "guGetDebugLevel");
    ASSERT_TRUE(dec_set && dec_get && enc_set && enc_get);
    // The same name must resolve to a different function in each file; a shared one would mean a
    // shared debug level.
    EXPECT_NE((void *)dec_set, (void *)enc_set);
    dec_set(42);
    EXPECT_EQ(dec_get(), 42);
    // Still at its starting value of -1 after the decoder was set to 42. The next step checks the
    // other direction: 7 in the encoder leaves the 42 alone.
    EXPECT_EQ(enc_get(), -1);
    enc_set(7);
    EXPECT_EQ(dec_get(), 42);
    // Put back because a library that stays mapped after dlclose would keep its level for a later
    // load.
    dec_set(-1);
    enc_set(-1);
    dlclose(dec.handle);
    dlclose(enc.handle);
}

}  // namespace
