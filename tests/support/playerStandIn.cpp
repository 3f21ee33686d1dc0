// Stand-in players written as /bin/sh scripts; every program they call is
// named by its absolute path, so their PATH can hold only stand-ins.
#include "playerStandIn.h"

#include "guTestSupport.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace gutest {
namespace {

void writeScript(const std::string &path, const std::string &text)
{
    // The file is created without execute permission, so the chmod is what lets a shell or exec
    // start it.
    writeFile(path, text);
    chmod(path.c_str(), 0755);
}

}  // namespace

StandIns::StandIns(const std::string &dir) : dir_(dir), bin_(dir + "/bin"), records_(dir + "/records")
{
    // The parent goes first, as mkdir makes one level at a time; the folder above dir must already
    // exist. Folders already there are kept, with their records.
    mkdir(dir_.c_str(), 0755);
    mkdir(bin_.c_str(), 0755);
    mkdir(records_.c_str(), 0755);
}

void StandIns::writePlayer(const std::string &path, const std::string &name, int status)
{
    writeScript(path, playerScript(name, "exit " + std::to_string(status) + "\n"));
}

std::string StandIns::playerScript(const std::string &name, const std::string &ending) const
{
    // The folders come from the test tree and hold no single quote.
    std::string rec = "'" + records_ + "/" + name + "'";
    // The first loop leaves the last argument in last. Arguments are written with a NUL after
    // each, to a .tmp file that mv renames in one step, so a waiting test sees no half-written
    // .args. A call without arguments still leaves an empty .args, which counts as a run. The
    // ending runs after all of this.
    return "#!/bin/sh\n"
           "last=\n"
           "for a in \"$@\"; do last=$a; done\n"
           "if [ -f \"$last\" ]; then /bin/cat -- \"$last\" > " + rec + ".bytes; fi\n"
           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > " + rec + ".tmp\n"
           "/bin/mv -f " + rec + ".tmp " + rec + ".args\n" + ending;
}

void StandIns::addPlayer(const std::string &name, int status) { writePlayer(bin_ + "/" + name, name, status); }

// The lines that record the script's pid, whole once it is there.
std::string StandIns::pidRecord(const std::string &name) const
{
    std::string pid = "'" + records_ + "/" + name + ".pid'";
    return "echo $$ > " + pid + ".tmp\n/bin/mv -f " + pid + ".tmp " + pid + "\n";
}

void StandIns::addSleepingPlayer(const std::string &name)
{
    // The pid is the sleep's: exec keeps it.
    writeScript(bin_ + "/" + name, playerScript(name, pidRecord(name) + "exec /bin/sleep 60\n"));
}

void StandIns::addReadingPlayer(const std::string &name)
{
    // IFS= and -r keep blanks and backslashes of the line as sent. If the input ends before a
    // newline, the script exits with 1 and leaves no .line record. The arguments and pid are
    // recorded before the read, so a test can wait for them and then send the line.
    std::string rec = "'" + records_ + "/" + name + ".line'";
    writeScript(bin_ + "/" + name, playerScript(name, pidRecord(name) + "IFS= read -r line || exit 1\n"
                                                                        "printf '%s' \"$line\" > " + rec + "\n"));
}

pid_t StandIns::sleeperPid(const std::string &name) const
{
    std::string path = records_ + "/" + name + ".pid";
    if (!within(5, [&] { return access(path.c_str(), F_OK) == 0; })) return -1;
    return (pid_t)atol(readFile(path).c_str());
}

std::string StandIns::lineRead(const std::string &name) const { return readFile(records_ + "/" + name + ".line"); }

void StandIns::addTool(const std::string &name, const std::string &path)
{
    // exec replaces the shell, so the caller gets the real program's own exit status. The path is
    // pasted unquoted and must hold no blanks.
    writeScript(bin_ + "/" + name, "#!/bin/sh\nexec " + path + " \"$@\"\n");
}

bool StandIns::ran(const std::string &name) const
{
    return access((records_ + "/" + name + ".args").c_str(), F_OK) == 0;
}

std::vector<std::string> StandIns::args(const std::string &name) const
{
    // Each NUL ends one argument, so "-c", NUL, "2", NUL gives {"-c", "2"}, and an empty argument
    // comes back as an empty string. No record and a call without arguments both give an empty
    // list; ran() tells them apart.
    std::string text = readFile(records_ + "/" + name + ".args");
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\0') continue;
        out.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

std::string StandIns::bytes(const std::string &name) const { return readFile(records_ + "/" + name + ".bytes"); }

bool StandIns::waitFor(const std::string &name) const
{
    return within(5, [&] { return ran(name); });
}

// Afterwards ran() is false again, so waitFor() waits for a new call instead of finding the last
// one's record.
void StandIns::clearRecords() const
{
    DIR *d = opendir(records_.c_str());
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") unlink((records_ + "/" + n).c_str());
    }
    closedir(d);
}

PathScope::PathScope(const std::string &dir)
{
    const char *old = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer from getenv. had_ keeps an unset PATH
    // apart from an empty one, so the destructor can restore either. PATH belongs to the whole
    // process: nested scopes must end in reverse order.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("PATH", dir.c_str(), 1);
}

PathScope::~PathScope()
{
    if (had_) setenv("PATH", old_.c_str(), 1);
    else unsetenv("PATH");
}

CwdScope::CwdScope(const std::string &dir)
{
    char buf[4096];
    // An empty old_ means there is nothing to go back to, either because the old folder could not
    // be read or because the change to dir failed.
    if (getcwd(buf, sizeof(buf)) != nullptr) old_ = buf;
    if (chdir(dir.c_str()) != 0) old_.clear();
}

CwdScope::~CwdScope()
{
    if (!old_.empty() && chdir(old_.c_str()) != 0) old_.clear();
}

int threadCount()
{
    // ThreadSanitizer starts a helper thread of its own with the first
    // thread a program creates: one started here first keeps it out of
    // every count.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    // This folder has one entry per thread, the calling one included, so a single-threaded program
    // counts 1. The dot entries are skipped; -1 means the folder could not be opened.
    DIR *d = opendir("/proc/self/task");
    if (d == nullptr) return -1;
    int n = 0;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

bool waitForThreadCount(int count)
{
    // Fewer threads than count also pass, as one that was running when count was taken may have
    // ended since.
    return within(5, [&] { return threadCount() <= count; });
}

}  // namespace gutest
