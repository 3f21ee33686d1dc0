// guhost play as a person runs it, against stand-in players on a PATH that
// holds nothing else: the WAV the player gets, which template wins, names
// and temporary folders that must run nothing, the failure lines, signals,
// and the terminal (a pseudo-terminal of the test's own).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "decstreamSupport.h"
#include "guTestSupport.h"
#include "playTable.h"
#include "playerStandIn.h"

namespace {

using gutest::CommandResult;
using gutest::StandIns;

#define SKIP_WITHOUT_TOOLS() \
    if (!decstream::haveTools()) GTEST_SKIP() << "test tools missing"

// The second line of each usage error; the failures of a run with a correct command line come
// without it.
const char kTry[] = "Try 'guhost --help' for more information.\n";

// Runs argv in this (forked) process, with no core files for the stand-ins
// that Ctrl-\ ends.
[[noreturn]] void execList(const std::vector<std::string> &argv)
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::vector<char *> list;
    for (const std::string &a : argv) list.push_back(const_cast<char *>(a.c_str()));
    list.push_back(nullptr);
    execv(list[0], list.data());
    _exit(127);
}

// A folder to run guhost in, with a stereo MP3, a temporary folder of its
// own and stand-ins for aplay and play (and touch, to catch injections).
struct PlayHost {
    // Members are initialised in the order of declaration, and tmp and standins are built from
    // dir, so dir has to stay the first.
    std::string dir, mp3, tmp;
    StandIns standins;

    explicit PlayHost(const std::string &name, const std::string &tmp_name = "tmp")
        : dir(gutest::scratchDir(name)), tmp(dir + "/" + tmp_name), standins(dir + "/tools")
    {
        std::string wav = decstream::makeSignal(dir, "s", 44100, 2, 0.5);
        mp3 = decstream::lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
        // The folder's name is passed as one argument of its own, so a name with quotes or $( ) in
        // it is created literally.
        gutest::runCommand({"mkdir", "-p", tmp});
        standins.addPlayer("aplay");
        standins.addPlayer("play");
        standins.addTool("touch", "/usr/bin/touch");
    }

    // env running the rest in dir, with only the stand-ins on PATH.
    std::vector<std::string> inDir(const std::vector<std::string> &env) const
    {
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "GU_PLAYER", "-C", dir,
                                         "PATH=" + standins.bin(), "TMPDIR=" + tmp};
        argv.insert(argv.end(), env.begin(), env.end());
        return argv;
    }
    // guhost [global] play ARGS, in dir, with only the stand-ins on PATH.
    std::vector<std::string> command(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                                     const std::vector<std::string> &global = {}) const
    {
        std::vector<std::string> argv = inDir(env);
        argv.push_back(GU_GUHOST_PATH);
        argv.insert(argv.end(), global.begin(), global.end());
        argv.push_back("play");
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    CommandResult run(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                      const std::vector<std::string> &global = {}) const
    {
        return gutest::runCommand(command(args, env, global));
    }
    // The same started in a process group of its own, as a shell starts a
    // job, its output thrown away, the signals at their defaults but
    // `ignored`; the pid is also the group's.
    pid_t start(const std::vector<std::string> &args, int ignored = 0) const
    {
        std::vector<std::string> argv = command(args);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
            int null = open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) dup2(null, fd);
            execList(argv);
        }
        if (pid > 0) setpgid(pid, pid);
        return pid;
    }

    // Lists what is left in the temporary folder. Names that start with a dot are left out, which
    // also drops the folder's own two entries. A folder that cannot be opened gives an empty list,
    // the same as a clean one.
    std::vector<std::string> tmpFiles() const
    {
        std::vector<std::string> names;
        DIR *d = opendir(tmp.c_str());
        while (d != nullptr && (errno = 0, true)) {
            struct dirent *e = readdir(d);
            if (e == nullptr) break;
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        if (d != nullptr) closedir(d);
        return names;
    }
    // True once a touch PWNED hidden in a name has been run by some shell, as guhost works in dir.
    bool pwned() const { return access((dir + "/PWNED").c_str(), F_OK) == 0; }
};

// Accepts tmp/guhost-XXXXXX.wav, where the 10 characters after the prefix are any six and the
// ending. The length is compared first, so the later subtraction of 4 cannot go below zero.
bool isTempName(const std::string &path, const std::string &tmp)
{
    std::string prefix = tmp + "/guhost-";
    return path.size() == prefix.size() + 10 && path.compare(0, prefix.size(), prefix) == 0 &&
           path.compare(path.size() - 4, 4, ".wav") == 0;
}

TEST(guhostPlay, PlayerGetsTheWavThatDecodeWrites)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_samples");
    std::string ref = host.dir + "/ref.wav";
    // The reference comes from guhost decode itself, so the test asks for the same bytes by both
    // ways, header included.
    ASSERT_EQ(gutest::runCommand({GU_GUHOST_PATH, "decode", host.mp3, ref}).status, 0);
    CommandResult r = host.run({host.mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // aplay comes first of the players on PATH.
    ASSERT_TRUE(host.standins.ran("aplay"));
    EXPECT_FALSE(host.standins.ran("play"));
    std::vector<std::string> args = host.standins.args("aplay");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "-q");
    EXPECT_TRUE(isTempName(args[1], host.tmp)) << args[1];
    std::string got = host.standins.bytes("aplay");
    // Sizes are compared apart so that a short file shows as two numbers; the contents are
    // compared as a bool to keep binary data out of the log.
    EXPECT_EQ(got.size(), gutest::readFile(ref).size());
    EXPECT_TRUE(got == gutest::readFile(ref));
    EXPECT_TRUE(host.tmpFiles().empty());
}

TEST(guhostPlay, PlayerOptionOverEnvironmentOverDefault)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_choice");
    host.standins.addPlayer("A");
    host.standins.addPlayer("B");
    // --player beats GU_PLAYER, and an empty GU_PLAYER counts as unset, so aplay runs. The count
    // shows how a template was completed: "B -q" becomes -q and the file, 2 arguments. In "A %%F"
    // the doubled sign is a literal %F and names no file, so the file is added here too.
    struct Case {
        std::vector<std::string> args, env;
        const char *runs;
        size_t num_args;
    } cases[] = {
        {{"--player", "A -x %F", host.mp3}, {"GU_PLAYER=B %F"}, "A", 2},
        {{host.mp3}, {"GU_PLAYER=B %F"}, "B", 1},
        {{host.mp3}, {"GU_PLAYER="}, "aplay", 2},
        // " %F" joins a template that names no file.
        {{host.mp3}, {"GU_PLAYER=B -q"}, "B", 2},
        {{"--player=A %%F", host.mp3}, {}, "A", 2},
    };
    for (const Case &c : cases) {
        // Without this a player from an earlier case would still count as having run.
        host.standins.clearRecords();
        CommandResult r = host.run(c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.runs << ": " << r.err;
        for (const char *name : {"A", "B", "aplay", "play"})
            EXPECT_EQ(host.standins.ran(name), std::string(name) == c.runs) << c.runs << " / " << name;
        std::vector<std::string> args = host.standins.args(c.runs);
        ASSERT_EQ(args.size(), c.num_args) << c.runs;
        EXPECT_TRUE(isTempName(args.back(), host.tmp)) << args.back();
    }
    // Reads the record of the last case, where %%F must arrive as the literal %F. A case added
    // after it would clear that record.
    EXPECT_EQ(host.standins.args("A")[0], "%F");
    // Without aplay the next default on PATH plays.
    unlink((host.standins.bin() + "/aplay").c_str());
    // The records of the loop go first, so what is found for play comes from this run.
    host.standins.clearRecords();
    EXPECT_EQ(host.run({host.mp3}).status, 0);
    ASSERT_TRUE(host.standins.ran("play"));
    EXPECT_EQ(host.standins.args("play")[0], "-q");
}

TEST(guhostPlay, HostileNamesAndTemporaryFolderRunNothing)
{
    SKIP_WITHOUT_TOOLS();
    // The temporary folder's name holds a space, a quote and a command substitution, so every path
    // given to the player carries them, whatever the name of the MP3.
    PlayHost host("guhost_play_names", "a b'$(touch PWNED)");
    std::string mp3 = gutest::readFile(host.mp3);
    for (std::string name : gutest::hostileNames()) {
        // Swaps the last four characters for .mp3, so each name must have at least four; the loop
        // variable is a copy for this reason.
        name.replace(name.size() - 4, 4, ".mp3");
        gutest::writeFile(host.dir + "/" + name, mp3);
        host.standins.clearRecords();
        // The -- ends the options, so a name that begins with a dash is still taken as the file.
        CommandResult r = host.run({"--", name});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        ASSERT_TRUE(host.standins.ran("aplay")) << name;
        EXPECT_TRUE(isTempName(host.standins.args("aplay").back(), host.tmp)) << name;
        EXPECT_FALSE(host.pwned()) << name;
        EXPECT_TRUE(host.tmpFiles().empty()) << name;
    }
}

TEST(guhostPlay, StereoPlaysThroughATemplateWithoutChannels)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_stereo");
    host.standins.addPlayer("P");
    // This template has no place for the channel count, and a stereo file must play all the same.
    CommandResult r = host.run({"--player", "P %s", host.mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(host.standins.ran("P"));
    // The count goes to a template that asks for it.
    host.standins.clearRecords();
    r = host.run({"--player", "P -c %C -r %H %F", host.mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args = host.standins.args("P");
    // The five are -c, 2, -r, 44100 and the file, so the values filled in sit at 1 and 3.
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], "2");
    EXPECT_EQ(args[3], "44100");
}

TEST(guhostPlay, DebugLevelShowsTheCommandLine)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_debug");
    CommandResult r = host.run({host.mp3}, {}, {"--debug", "10"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The path is set as a quoted positional parameter and the command refers to it as "${1}", so
    // the file's name never becomes part of the command text the shell parses.
    EXPECT_NE(r.err.find("set -- '" + host.tmp + "/guhost-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(".wav'; aplay -q \"${1}\"\n"), std::string::npos) << r.err;
}

TEST(guhostPlay, FailuresGiveOneLine)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_failures");
    host.standins.addPlayer("P1", 1);
    gutest::writeFile(host.dir + "/junk.mp3", std::string(4000, 'j'));
    gutest::writeFile(host.dir + "/notes.txt", "text");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--player", "P1 %F", host.mp3}, "guhost: the player failed: P1 %F\n"},
        {{"--player", "P1", host.mp3}, "guhost: the player failed: P1 %F\n"},
        {{"--player", "P1\t%F", host.mp3}, "guhost: the player failed: 'P1\\t%F'\n"},
        {{"--player", "P1", "junk.mp3"}, "guhost: junk.mp3: no MPEG audio stream found\n"},
        {{"--player", "P1", "notes.txt"}, "guhost: notes.txt: not a file decplug.so reads\n"},
    };
    for (const Case &c : cases) {
        CommandResult r = host.run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(host.tmpFiles().empty()) << c.err;
    }
    // No player on PATH at all.
    for (const char *name : {"aplay", "play"}) unlink((host.standins.bin() + "/" + name).c_str());
    CommandResult r = host.run({host.mp3});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "guhost: no player found: give --player or set GU_PLAYER\n");

    // A temporary folder so deep that the command line cannot hold its
    // file's name: no player runs, and the line says why.
    std::string deep;
    for (int i = 0; i < 5; i++) deep += std::string(i > 0 ? "/" : "") + std::string(200, 'd');
    PlayHost long_tmp("guhost_play_long_tmpdir", deep);
    long_tmp.standins.addPlayer("P1");
    r = long_tmp.run({"--player", "P1 %F", long_tmp.mp3});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "guhost: the player's command line would be longer than 1023 characters with the "
                     "temporary file's name: P1 %F\n");
    EXPECT_FALSE(long_tmp.standins.ran("P1"));
    EXPECT_TRUE(long_tmp.tmpFiles().empty());
}

TEST(guhostPlay, UsageErrorsExit2)
{
    PlayHost host("guhost_play_usage");
    // None of the files named here exist. The command line is judged before a file is opened, so
    // the usage message must win over one about a missing file.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "guhost: play takes 1 operand (FILE), not 0\n"},
        {{"a.mp3", "b.mp3"}, "guhost: play takes 1 operand (FILE), not 2\n"},
        {{"a.mp3", "--player"}, "guhost: play: option '--player' needs a value (TEMPLATE)\n"},
        {{"--player", "", "a.mp3"}, "guhost: play: --player takes a command template\n"},
        {{"--player", "P " + std::string(1100, 'a'), "a.mp3"},
         "guhost: play: --player takes a template of at most 1023 characters\n"},
        {{"--loud", "a.mp3"}, "guhost: play: unknown option '--loud'\n"},
    };
    for (const Case &c : cases) {
        CommandResult r = host.run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message + kTry);
    }
}

// A signal that ends guhost while it holds the temporary file removes it:
// this player sends SIGTERM to guhost (its shell's parent) and waits.
TEST(guhostPlay, SignalRemovesTheTemporaryFile)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_signal");
    // The fourth field of /proc/PID/stat is the parent's process number. $PPID is the shell that
    // guhost started, so that shell's parent is guhost. read splits at spaces, which works as long
    // as the shell's name in the second field has none.
    gutest::writeFile(host.standins.bin() + "/K",
                      "#!/bin/sh\n"
                      "read -r pid comm state ppid rest < /proc/$PPID/stat\n"
                      "kill -TERM $ppid\n"
                      "exit 0\n");
    // The script is written as a plain file and needs its execute bit before the shell can run it
    // by name.
    gutest::runCommand({"chmod", "755", host.standins.bin() + "/K"});
    CommandResult r = host.run({"--player", "K %F", host.mp3});
    // env is replaced by guhost, so the signal that ends guhost is what runCommand sees. guhost
    // therefore has to clean up and still die of the signal, not exit with a status of its own.
    EXPECT_EQ(r.status, -1);  // ended by the signal
    EXPECT_TRUE(host.tmpFiles().empty());
}

// What /proc tells of a process: its state letter (R, S, T, Z...; 0 when
// it is gone), its group and session, and its terminal's foreground group.
struct ProcStat {
    char state = 0;
    pid_t group = 0, session = 0, foreground = 0;
};

ProcStat procStat(pid_t pid)
{
    std::string stat = gutest::readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    ProcStat st;
    int ppid, group, session, tty, foreground;
    if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %c %d %d %d %d %d", &st.state, &ppid, &group,
                                             &session, &tty, &foreground) == 6) {
        st.group = group;
        st.session = session;
        st.foreground = foreground;
    }
    return st;
}

char processState(pid_t pid) { return procStat(pid).state; }

// Ten seconds: a bound for a hang, not a speed check.
template <typename Cond>
bool within10s(Cond cond)
{
    return gutest::within(10, cond);
}

bool ended(pid_t pid)
{
    char state = processState(pid);
    return state == 0 || state == 'Z';
}

// guhost's wait status once it has ended or stopped (with WUNTRACED); -1
// after ten seconds, when it and the player are killed.
int waitFor(pid_t guhost, pid_t player, int flags = 0)
{
    int status = -1;
    if (within10s([&] { return waitpid(guhost, &status, WNOHANG | flags) == guhost; })) return status;
    kill(-guhost, SIGKILL);
    if (player > 0) kill(player, SIGKILL);
    waitpid(guhost, &status, 0);
    return -1;
}

// A signal to guhost while the player plays reaches the player too: it
// runs in a process group of its own, so Ctrl-C and Ctrl-\ from a terminal
// guhost keeps (SIGINT, SIGQUIT to guhost's group; no terminal here) are
// passed on as well.  guhost then ends by the same signal with its
// temporary file gone.
TEST(guhostPlay, SignalsReachThePlayer)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_forward");
    host.standins.addSleepingPlayer("S");
    struct Case {
        int sig;
        bool to_group;
        const char *what;
    } cases[] = {{SIGTERM, false, "SIGTERM"},
                 {SIGHUP, false, "SIGHUP"},
                 {SIGQUIT, false, "SIGQUIT"},
                 {SIGINT, true, "Ctrl-C"},
                 {SIGQUIT, true, "Ctrl-\\"}};
    for (const Case &c : cases) {
        host.standins.clearRecords();
        pid_t guhost = host.start({"--player", "S %F", host.mp3});
        ASSERT_GT(guhost, 0);
        pid_t player = host.standins.sleeperPid("S");
        EXPECT_GT(player, 0) << c.what;
        EXPECT_FALSE(ended(player)) << c.what;
        EXPECT_EQ(host.tmpFiles().size(), 1u) << c.what;
        kill(c.to_group ? -guhost : guhost, c.sig);
        int status = waitFor(guhost, player);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.what << ": status " << status;
        EXPECT_TRUE(within10s([&] { return ended(player); })) << c.what;
        EXPECT_TRUE(host.tmpFiles().empty()) << c.what;
        if (player > 0) kill(player, SIGKILL);
    }
    // Started under nohup, guhost and its player outlive a hangup.
    host.standins.clearRecords();
    pid_t guhost = host.start({"--player", "S %F", host.mp3}, SIGHUP);
    ASSERT_GT(guhost, 0);
    pid_t player = host.standins.sleeperPid("S");
    EXPECT_GT(player, 0);
    kill(guhost, SIGHUP);
    kill(player, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    EXPECT_EQ(waitpid(guhost, &status, WNOHANG), 0);
    EXPECT_FALSE(ended(player));
    kill(guhost, SIGTERM);
    status = waitFor(guhost, player);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(within10s([&] { return ended(player); }));
    EXPECT_TRUE(host.tmpFiles().empty());
    if (player > 0) kill(player, SIGKILL);
}

// Ctrl-Z (SIGTSTP to guhost's group, no terminal here) stops the player
// with guhost, and a continued guhost continues it; a SIGTSTP guhost was
// started to ignore stops neither.
TEST(guhostPlay, CtrlZStopsThePlayerWithGuhost)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_stop");
    host.standins.addSleepingPlayer("S");
    pid_t guhost = host.start({"--player", "S %F", host.mp3});
    ASSERT_GT(guhost, 0);
    pid_t player = host.standins.sleeperPid("S");
    ASSERT_GT(player, 0);
    kill(-guhost, SIGTSTP);
    int status = waitFor(guhost, player, WUNTRACED);
    EXPECT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(within10s([&] { return processState(player) == 'T'; })) << processState(player);
    kill(-guhost, SIGCONT);
    EXPECT_TRUE(within10s([&] { return processState(player) == 'S'; })) << processState(player);
    kill(guhost, SIGTERM);
    status = waitFor(guhost, player);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(within10s([&] { return ended(player); }));
    EXPECT_TRUE(host.tmpFiles().empty());
    kill(player, SIGKILL);

    // Started to ignore SIGTSTP, neither stops.
    host.standins.clearRecords();
    guhost = host.start({"--player", "S %F", host.mp3}, SIGTSTP);
    ASSERT_GT(guhost, 0);
    player = host.standins.sleeperPid("S");
    ASSERT_GT(player, 0);
    kill(-guhost, SIGTSTP);
    kill(player, SIGTSTP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waitpid(guhost, &status, WNOHANG | WUNTRACED), 0);
    EXPECT_EQ(processState(player), 'S');
    kill(guhost, SIGTERM);
    status = waitFor(guhost, player);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(within10s([&] { return ended(player); }));
    kill(player, SIGKILL);
}


// A job-control shell (bash) on a pseudo-terminal of its own, as a person
// has one: the leader of a new session whose controlling terminal it is,
// working in the host's folder with only the stand-ins on PATH and guhost's
// path in $G.  Every process of its session is killed when a wait runs
// out, so that no test can hang on a stopped player.
class TerminalShell {
public:
    explicit TerminalShell(const PlayHost &host)
    {
        std::vector<std::string> argv =
            host.inDir({"PROMPT_COMMAND=", "PS1=ready> ", "TERM=dumb", "HISTFILE=/dev/null", "HOME=" + host.dir,
                        std::string("G=") + GU_GUHOST_PATH, "/bin/bash", "--norc", "--noprofile", "-i"});
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        std::string slave = ptsname(master_);
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = 200;  // no wrapped command lines in the output
        ioctl(master_, TIOCSWINSZ, &size);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int fd = open(slave.c_str(), O_RDWR);
            if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
            for (int i : {0, 1, 2}) dup2(fd, i);
            if (fd > 2) close(fd);
            close(master_);
            for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGPIPE})
                signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execList(argv);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~TerminalShell()
    {
        if (pid_ > 0 && !ended_) {
            killSession();
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    TerminalShell(const TerminalShell &) = delete;
    TerminalShell &operator=(const TerminalShell &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string &output() const { return out_; }

    void type(const std::string &keys)
    {
        if (write(master_, keys.data(), keys.size()) != (ssize_t)keys.size()) ADD_FAILURE() << "cannot type";
    }
    // Thirty seconds at most, reading the terminal all the while (a
    // terminal nobody reads stops its writers); the session is killed
    // when cond never held.
    template <typename Cond>
    bool await(Cond cond)
    {
        if (gutest::within(30, [&] {
                drain();
                return cond();
            }))
            return true;
        killSession();
        return false;
    }
    // Waits for text in the output after what the last expect found.
    bool expect(const std::string &text)
    {
        return await([&] {
            size_t at = out_.find(text, seen_);
            if (at != std::string::npos) seen_ = at + text.size();
            return at != std::string::npos;
        });
    }
    // Leaves the shell; false when it did not end.
    bool finish()
    {
        type("exit\n");
        int status = 0;
        ended_ = await([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        return ended_ && WIFEXITED(status);
    }

private:
    void drain()
    {
        char buf[4096];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0) out_.append(buf, (size_t)n);
    }
    void killSession()
    {
        DIR *d = opendir("/proc");
        while (struct dirent *e = d != nullptr ? readdir(d) : nullptr) {
            pid_t pid = (pid_t)atol(e->d_name);
            if (pid > 0 && procStat(pid).session == pid_) kill(pid, SIGKILL);
        }
        if (d != nullptr) closedir(d);
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string out_;
    size_t seen_ = 0;
};

// What a person does at a terminal, guhost run from a job-control shell:
// the player holds the terminal while it plays, so it reads keys, writes
// under `stty tostop`, and gets Ctrl-C, Ctrl-\ and Ctrl-Z itself; guhost
// follows it (ends by the same signal with its file gone, stops with it
// and continues it on `fg`) and gives the terminal back as it found it.
// In the background nothing changes hands.
TEST(guhostPlay, PlayerHoldsTheTerminal)
{
    SKIP_WITHOUT_TOOLS();
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    PlayHost host("guhost_play_terminal");
    host.standins.addPlayer("P");
    host.standins.addSleepingPlayer("S");
    host.standins.addReadingPlayer("R");
    // Steps: "type:KEYS", "expect:TEXT" (the shell's output shows it),
    // "holds" (the player runs and holds the terminal), "stopped" (the
    // player is stopped).
    struct Case {
        const char *what;
        std::string line;  // typed at the shell
        const char *player;
        std::vector<std::string> steps;
        const char *read;  // the line the reading player must get
    } cases[] = {
        {"reads a line", "\"$G\" play --player 'R %F' s.mp3; echo END $?\n", "R",
         {"holds", "type:hello\n", "expect:END 0"}, "hello"},
        {"writes under tostop", "/bin/stty tostop; \"$G\" play --player 'P %F; echo wr\"\"ote' s.mp3; echo END $?\n", "",
         {"expect:wrote", "expect:END 0"}, nullptr},
        {"Ctrl-\\", "\"$G\" play --player 'S %F' s.mp3; echo END $?\n", "S", {"holds", "type:\x1c", "expect:END 131"},
         nullptr},
        // A job that Ctrl-C ended ends the shell's list too.
        {"Ctrl-C", "\"$G\" play --player 'S %F' s.mp3\n", "S",
         {"holds", "type:\x03", "expect:ready> ", "type:echo END $?\n", "expect:END 130"}, nullptr},
        // Ctrl-C ends a script that runs guhost, as it would without the
        // player holding the terminal.
        {"Ctrl-C in a script", "/bin/sh -c '\"$G\" play --player \"S %F\" s.mp3; echo AF\"\"TER'\n", "S",
         {"holds", "type:\x03", "expect:ready> ", "type:echo END $?\n", "expect:END 130"}, nullptr},
        {"Ctrl-Z, fg", "\"$G\" play --player 'R %F' s.mp3; echo END $?\n", "R",
         {"holds", "type:\x1a", "expect:Stopped", "stopped", "type:fg; echo FG $?\n", "holds", "type:hello\n",
          "expect:FG 0"},
         "hello"},
        {"Ctrl-Z, fg in a script", "/bin/sh -c '\"$G\" play --player \"R %F\" s.mp3; echo AF\"\"TER'\n", "R",
         {"holds", "type:\x1a", "expect:Stopped", "stopped", "type:fg; echo FG $?\n", "holds", "type:hello\n",
          "expect:AFTER", "expect:FG 0"},
         "hello"},
        {"in the background", "\"$G\" play --player 'P %F' s.mp3 & wait $!; echo END $?\n", "", {"expect:END 0"},
         nullptr},
        // A player killed in raw mode would leave the terminal so: guhost
        // restores the modes it had whatever the player did.
        {"modes restored",
         "/bin/stty -g > before; \"$G\" play --player '/bin/stty -echo -icanon; P %F' s.mp3; /bin/stty -g > after; "
         "echo END $?\n",
         "", {"expect:END 0"}, nullptr},
    };
    for (const Case &c : cases) {
        host.standins.clearRecords();
        unlink((host.dir + "/before").c_str());
        TerminalShell shell(host);
        ASSERT_TRUE(shell.started()) << c.what;
        ASSERT_TRUE(shell.expect("ready> ")) << c.what << ": no prompt: " << shell.output();
        shell.type(c.line);
        pid_t player = -1;
        bool done = true;
        for (const std::string &step : c.steps) {
            if (step.compare(0, 5, "type:") == 0) {
                shell.type(step.substr(5));
            } else if (step.compare(0, 7, "expect:") == 0) {
                done = shell.expect(step.substr(7));
            } else {
                if (player <= 0) player = host.standins.sleeperPid(c.player);
                char want = step == "holds" ? 'S' : 'T';
                done = shell.await([&] {
                    ProcStat st = procStat(player);
                    return st.state == want && (want == 'T' || st.foreground == st.group);
                });
            }
            if (done) continue;
            ADD_FAILURE() << c.what << ": " << step << " never came:\n" << shell.output();
            break;
        }
        if (!done) {  // the shell's session is gone, guhost's file perhaps not
            for (const std::string &name : host.tmpFiles()) unlink((host.tmp + "/" + name).c_str());
            continue;
        }
        // The shell holds the terminal again.
        EXPECT_TRUE(shell.await([&] { return procStat(shell.pid()).foreground == shell.pid(); })) << c.what;
        if (c.read != nullptr) {
            EXPECT_EQ(host.standins.lineRead(c.player), c.read) << c.what;
        }
        if (access((host.dir + "/before").c_str(), F_OK) == 0) {
            EXPECT_EQ(gutest::readFile(host.dir + "/after"), gutest::readFile(host.dir + "/before")) << c.what;
        }
        if (player > 0) {
            EXPECT_TRUE(within10s([&] { return ended(player); })) << c.what;
        }
        EXPECT_TRUE(host.tmpFiles().empty()) << c.what;
        EXPECT_TRUE(shell.finish()) << c.what << ":\n" << shell.output();
    }
}

}  // namespace
