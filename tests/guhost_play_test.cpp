// guhost play as a person runs it, against stand-in players on a PATH that
// holds nothing else: the WAV the player gets, which template wins, names
// and temporary folders that must run nothing, and the failure lines.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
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

const char kTry[] = "Try 'guhost --help' for more information.\n";

// A folder to run guhost in, with a stereo MP3, a temporary folder of its
// own and stand-ins for aplay and play (and touch, to catch injections).
struct PlayHost {
    std::string dir, mp3, tmp;
    StandIns standins;

    explicit PlayHost(const std::string &name, const std::string &tmp_name = "tmp")
        : dir(gutest::scratchDir(name)), tmp(dir + "/" + tmp_name), standins(dir + "/tools")
    {
        std::string wav = decstream::makeSignal(dir, "s", 44100, 2, 0.5);
        mp3 = decstream::lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
        gutest::runCommand({"mkdir", "-p", tmp});
        standins.addPlayer("aplay");
        standins.addPlayer("play");
        standins.addTool("touch", "/usr/bin/touch");
    }

    // guhost [global] play ARGS, in dir, with only the stand-ins on PATH.
    std::vector<std::string> command(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                                     const std::vector<std::string> &global = {}) const
    {
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "GU_PLAYER", "-C", dir,
                                         "PATH=" + standins.bin(), "TMPDIR=" + tmp};
        argv.insert(argv.end(), env.begin(), env.end());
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
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
            int null = open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) dup2(null, fd);
            std::vector<char *> list;
            for (const std::string &a : argv) list.push_back(const_cast<char *>(a.c_str()));
            list.push_back(nullptr);
            execv(list[0], list.data());
            _exit(127);
        }
        if (pid > 0) setpgid(pid, pid);
        return pid;
    }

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
    bool pwned() const { return access((dir + "/PWNED").c_str(), F_OK) == 0; }
};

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
        host.standins.clearRecords();
        CommandResult r = host.run(c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.runs << ": " << r.err;
        for (const char *name : {"A", "B", "aplay", "play"})
            EXPECT_EQ(host.standins.ran(name), std::string(name) == c.runs) << c.runs << " / " << name;
        std::vector<std::string> args = host.standins.args(c.runs);
        ASSERT_EQ(args.size(), c.num_args) << c.runs;
        EXPECT_TRUE(isTempName(args.back(), host.tmp)) << args.back();
    }
    EXPECT_EQ(host.standins.args("A")[0], "%F");
    // Without aplay the next default on PATH plays.
    unlink((host.standins.bin() + "/aplay").c_str());
    host.standins.clearRecords();
    EXPECT_EQ(host.run({host.mp3}).status, 0);
    ASSERT_TRUE(host.standins.ran("play"));
    EXPECT_EQ(host.standins.args("play")[0], "-q");
}

TEST(guhostPlay, HostileNamesAndTemporaryFolderRunNothing)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_names", "a b'$(touch PWNED)");
    std::string mp3 = gutest::readFile(host.mp3);
    for (std::string name : gutest::hostileNames()) {
        name.replace(name.size() - 4, 4, ".mp3");
        gutest::writeFile(host.dir + "/" + name, mp3);
        host.standins.clearRecords();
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
    CommandResult r = host.run({"--player", "P %s", host.mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(host.standins.ran("P"));
    // The count goes to a template that asks for it.
    host.standins.clearRecords();
    r = host.run({"--player", "P -c %C -r %H %F", host.mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args = host.standins.args("P");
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
    gutest::writeFile(host.standins.bin() + "/K",
                      "#!/bin/sh\n"
                      "read -r pid comm state ppid rest < /proc/$PPID/stat\n"
                      "kill -TERM $ppid\n"
                      "exit 0\n");
    gutest::runCommand({"chmod", "755", host.standins.bin() + "/K"});
    CommandResult r = host.run({"--player", "K %F", host.mp3});
    EXPECT_EQ(r.status, -1);  // ended by the signal
    EXPECT_TRUE(host.tmpFiles().empty());
}

// A process's state letter from /proc (R, S, T, Z...), 0 when it is gone.
char processState(pid_t pid)
{
    std::string stat = gutest::readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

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
// runs in a process group of its own, so the terminal's Ctrl-C (SIGINT
// to guhost's group) is passed on as well.  guhost then ends by the same
// signal with its temporary file gone.
TEST(guhostPlay, SignalsReachThePlayer)
{
    SKIP_WITHOUT_TOOLS();
    PlayHost host("guhost_play_forward");
    host.standins.addSleepingPlayer("S");
    struct Case {
        int sig;
        bool to_group;
        const char *what;
    } cases[] = {{SIGTERM, false, "SIGTERM"}, {SIGHUP, false, "SIGHUP"}, {SIGINT, true, "Ctrl-C"}};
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

// Ctrl-Z (SIGTSTP to guhost's group) stops the player with guhost, and a
// continued guhost continues it.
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
}

}  // namespace
