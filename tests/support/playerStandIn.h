// Stand-ins for outside players: shell scripts that record how they were
// called, on a PATH that holds nothing else, so no real player (nor any
// other program a test did not put there) can ever be found.
#ifndef GU_PLAYER_STAND_IN_H
#define GU_PLAYER_STAND_IN_H

#include <string>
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

// The threads of this process now (from /proc), and a wait of five seconds
// at most until they are back to count: a command thread still finishing
// must not overlap the next test's changes to the debug switches.
int threadCount();
bool waitForThreadCount(int count);

}  // namespace gutest

#endif
