// Stand-ins for outside players: shell scripts that record how they were
// called, on a PATH that holds nothing else, so no real player (nor any
// other program a test did not put there) can ever be found.
#ifndef GU_PLAYER_STAND_IN_H
#define GU_PLAYER_STAND_IN_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace gutest {

class StandIns {
public:
    // Programs go into DIR/bin, their records into DIR/records.
    explicit StandIns(const std::string &dir);

    // A player NAME: it writes its arguments NUL-separated to the record
    // NAME.args and, when its last argument is a file, that file's bytes
    // to NAME.bytes (the bytes first, so a record that exists is whole),
    // then exits with status.
    void addPlayer(const std::string &name, int status = 0);
    // A player NAME that records as addPlayer does, then its pid, and
    // sleeps for a minute unless a signal ends it.
    void addSleepingPlayer(const std::string &name);
    // A player NAME that records as addPlayer does, then its pid, reads a
    // line from its standard input and records that as NAME.line.
    void addReadingPlayer(const std::string &name);
    // A sleeping or reading player's pid once it is recorded (five seconds
    // at most), else -1.
    pid_t sleeperPid(const std::string &name) const;
    // The line a reading player read, "" before it has.
    std::string lineRead(const std::string &name) const;
    // A program running the real one at path, for commands a test wants
    // to see work when injected (touch) or that templates pipe into (cat).
    void addTool(const std::string &name, const std::string &path);
    // A program anywhere (a bundle's executable) that records as NAME.
    void writePlayer(const std::string &path, const std::string &name, int status = 0);

    const std::string &bin() const { return bin_; }
    bool ran(const std::string &name) const;
    std::vector<std::string> args(const std::string &name) const;
    std::string bytes(const std::string &name) const;
    // Waits for NAME's record, five seconds at most.
    bool waitFor(const std::string &name) const;
    void clearRecords() const;

private:
    std::string playerScript(const std::string &name, const std::string &ending) const;
    std::string pidRecord(const std::string &name) const;

    std::string dir_, bin_, records_;
};

// Runs while PATH is only dir, restoring it afterwards.
class PathScope {
public:
    explicit PathScope(const std::string &dir);
    ~PathScope();
    PathScope(const PathScope &) = delete;
    PathScope &operator=(const PathScope &) = delete;

private:
    std::string old_;
    bool had_ = false;
};

// Works in dir while it lives.
class CwdScope {
public:
    explicit CwdScope(const std::string &dir);
    ~CwdScope();
    CwdScope(const CwdScope &) = delete;
    CwdScope &operator=(const CwdScope &) = delete;

private:
    std::string old_;
};

// Polls cond every 5 ms for that many seconds at most; false when it
// never held.
template <typename Cond>
bool within(int seconds, Cond cond)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The threads of this process now (from /proc), and a wait of five seconds
// at most until they are back to count: a command thread still finishing
// must not overlap the next test's changes to the debug switches.
int threadCount();
bool waitForThreadCount(int count);

}  // namespace gutest

#endif
