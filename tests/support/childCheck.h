// Checks run in a child process, for code whose process-wide caches fill
// once: each case gets a fresh process, and its findings come back as text.
#ifndef GU_CHILD_CHECK_H
#define GU_CHILD_CHECK_H

#include <functional>
#include <string>

namespace gutest {

// What a child found wrong, one line per finding.
class Findings {
public:
    void expect(bool ok, const std::string &what)
    {
        if (!ok) text_ += what + "\n";
    }
    void expectEq(const std::string &got, const std::string &want, const std::string &what)
    {
        if (got != want) text_ += what + ": got \"" + got + "\", want \"" + want + "\"\n";
    }
    void expectEq(long got, long want, const std::string &what)
    {
        if (got != want)
            text_ += what + ": got " + std::to_string(got) + ", want " + std::to_string(want) + "\n";
    }
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

// Runs body in a forked child and returns its findings ("" when every
// check held, or a line saying how the child ended otherwise).
std::string inChild(const std::function<void(Findings &)> &body);

// A fresh scratch folder by its real name (no links), as getcwd reports
// the folders a child works in.
std::string realScratchDir(const std::string &name);

// A C string as text, "(null)" for NULL.
inline std::string text(const char *s) { return s != nullptr ? std::string(s) : "(null)"; }

}  // namespace gutest

#endif
