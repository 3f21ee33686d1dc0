// Debug lines caught through the print function, for tests that check
// traces.  Header only, so the thread-sanitizer tree can use it without
// the rest of the test support; safe when traced threads print at once.
#ifndef GU_DEBUG_CAPTURE_H
#define GU_DEBUG_CAPTURE_H

#include <mutex>
#include <string>

#include "guBase.h"

namespace gutest {

// While it lives, lines up to level are collected instead of printed.
// A plug-in file has its own copy of the library: the setters it exports
// catch its lines.
class DebugCapture {
public:
    using PrintSetter = void (*)(guPrintFunc);
    using LevelSetter = void (*)(int);

    explicit DebugCapture(int level, PrintSetter set_print = guSetPrintFunc,
                          LevelSetter set_level = guSetDebugLevel)
        : set_print_(set_print), set_level_(set_level)
    {
        {
            std::lock_guard<std::mutex> hold(lock());
            text().clear();
        }
        set_print_(collect);
        set_level_(level);
    }
    ~DebugCapture()
    {
        set_level_(-1);
        set_print_(nullptr);
    }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    std::string lines() const
    {
        std::lock_guard<std::mutex> hold(lock());
        return text();
    }
    bool has(const std::string &line) const { return lines().find(line) != std::string::npos; }
    // Forgets what was caught so far; catching goes on.
    void clear()
    {
        std::lock_guard<std::mutex> hold(lock());
        text().clear();
    }

private:
    PrintSetter set_print_;
    LevelSetter set_level_;

    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::string &text()
    {
        static std::string t;
        return t;
    }
    static void collect(const char *line)
    {
        std::lock_guard<std::mutex> hold(lock());
        text() += line;
    }
};

}  // namespace gutest

#endif
