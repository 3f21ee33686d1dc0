// guhost play: decodes a file with the input plug-in into a temporary WAV
// file and plays that through an outside player, the command line the
// audio library makes run by the shell in a process group of its own, which
// holds the terminal while it plays as a shell's job would; the temporary
// file goes whatever happens.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "guWave_play.h"
#include "guhost.h"
#include "guhostInput.h"
#include "guhostWav.h"

namespace guhost {
namespace {

// Tried in this order when neither --player nor GU_PLAYER names one.
const char *const kDefaultPlayers[] = {
    "aplay -q %F",
    "paplay %F",
    "play -q %F",
    "ffplay -nodisp -autoexit -loglevel quiet %F",
};

const int kCleanupSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr size_t kNumSignals = sizeof(kCleanupSignals) / sizeof(kCleanupSignals[0]);

// The temporary file's name where a signal handler can reach it.
char gu_temp_path[4096];
volatile sig_atomic_t gu_temp_made = 0;
// The player's process group while it runs, and the first signal that
// was passed on to it.
volatile sig_atomic_t gu_player_group = 0;
volatile sig_atomic_t gu_passed_signal = 0;

// Removes the temporary file and ends the process as the signal would;
// to_group sends the signal to guhost's whole process group.
void removeAndDie(int sig, bool to_group = false)
{
    if (gu_temp_made) unlink(gu_temp_path);
    // Ctrl-\ asks for the play to end; a core file of guhost would only
    // litter the folder.
    if (sig == SIGQUIT) {
        struct rlimit core;
        if (getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = 0;
            setrlimit(RLIMIT_CORE, &core);
        }
    }
    signal(sig, SIG_DFL);
    if (to_group) kill(0, sig);
    raise(sig);
}

// While the player runs, a signal goes on to its group (Ctrl-C reaches
// guhost's group only when the player does not hold the terminal) and
// guhost ends once the player has; a stopped player is woken to take it.
void onCleanupSignal(int sig)
{
    pid_t group = (pid_t)gu_player_group;
    if (group <= 0) {
        removeAndDie(sig);
        return;
    }
    int saved = errno;
    kill(-group, sig);
    kill(-group, SIGCONT);
    if (gu_passed_signal == 0) gu_passed_signal = sig;
    errno = saved;
}

// A SIGTSTP to guhost (Ctrl-Z when the player does not hold the terminal)
// goes on to the player; guhost stops once the player has stopped.
void onStopSignal(int)
{
    int saved = errno;
    pid_t group = (pid_t)gu_player_group;
    if (group > 0) kill(-group, SIGTSTP);
    else raise(SIGSTOP);
    errno = saved;
}

bool ignored(int sig)
{
    struct sigaction now;
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Stops guhost by the signal that stopped its player, so the shell that
// started it shows the job stopped (and why); SIGSTOP stands in for a
// stop signal guhost was started to ignore.  to_group stops guhost's whole
// process group by SIGTSTP (never by a SIGSTOP standing in for it).
void stopLikePlayer(int sig, bool to_group)
{
    if (sig != SIGTSTP && sig != SIGTTIN && sig != SIGTTOU) sig = SIGSTOP;
    if (sig != SIGSTOP && ignored(sig)) sig = SIGSTOP;
    struct sigaction dfl = {}, old = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    if (sig != SIGSTOP) sigaction(sig, &dfl, &old);
    sigset_t one, old_mask;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, &old_mask);
    if (to_group && sig == SIGTSTP) kill(0, sig);
    else raise(sig);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (sig != SIGSTOP) sigaction(sig, &old, nullptr);
}

// SIGTTOU held back while guhost sets the terminal's group or modes: a
// process outside the foreground group would be stopped for it.
class TtouHeld {
public:
    TtouHeld()
    {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &old_);
    }
    ~TtouHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    TtouHeld(const TtouHeld &) = delete;
    TtouHeld &operator=(const TtouHeld &) = delete;

private:
    sigset_t old_;
};

// The terminal on standard input while the player runs.  When guhost's
// group holds it, the player's group gets it, as a shell hands the terminal
// to a job, so that a player reading keys or writing under `stty tostop` is
// not stopped and Ctrl-C, Ctrl-\ and Ctrl-Z reach it; guhost takes it back,
// with the modes it had, when the player stops or ends, since a player
// killed in raw mode would leave the terminal so.  In the background or
// without a terminal nothing is touched.
class PlayerTerminal {
public:
    // Before the player starts: true when it is to get the terminal.
    bool claim()
    {
        claimed_ = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
                   tcgetattr(STDIN_FILENO, &own_) == 0;
        return claimed_;
    }
    void hand(pid_t group)
    {
        if (!claimed_) return;
        TtouHeld held;
        if (player_saved_) tcsetattr(STDIN_FILENO, TCSADRAIN, &player_);
        tcsetpgrp(STDIN_FILENO, group);
        handed_ = true;
    }
    // When the player has stopped, its modes are kept for its continuing.
    void takeBack(bool stopped)
    {
        claimed_ = false;
        if (!handed_) return;
        handed_ = false;
        TtouHeld held;
        if (stopped) player_saved_ = tcgetattr(STDIN_FILENO, &player_) == 0;
        tcsetpgrp(STDIN_FILENO, getpgrp());
        tcsetattr(STDIN_FILENO, TCSADRAIN, &own_);
    }
    // After guhost is continued: in the foreground again, the player gets
    // the terminal back.
    void handAgain(pid_t group)
    {
        if (claim()) hand(group);
    }
    bool handed() const { return handed_; }

private:
    bool claimed_ = false, handed_ = false, player_saved_ = false;
    struct termios own_ = {}, player_ = {};
};

// The temporary WAV file: made with mode 0600 under a name no one else
// can take, removed by the destructor or by a signal that ends guhost.
class TempWav {
public:
    TempWav() = default;
    TempWav(const TempWav &) = delete;
    TempWav &operator=(const TempWav &) = delete;
    ~TempWav()
    {
        if (!gu_temp_made) return;
        unlink(gu_temp_path);
        gu_temp_made = 0;
        for (size_t i = 0; i < kNumSignals; i++) sigaction(kCleanupSignals[i], &old_[i], nullptr);
    }

    bool make(std::string *error)
    {
        const std::string dir = temporaryFolder();
        std::string name = dir + "/guhost-XXXXXX.wav";
        if (name.size() >= sizeof(gu_temp_path)) {
            *error = "cannot make a temporary file in " + quoted(dir) + ": " + strerror(ENAMETOOLONG);
            return false;
        }
        memcpy(gu_temp_path, name.c_str(), name.size() + 1);
        // Handlers first, so no signal falls between the file's making and
        // the means of removing it.
        struct sigaction sa = {};
        sa.sa_handler = onCleanupSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : kCleanupSignals) sigaddset(&sa.sa_mask, sig);
        sigset_t blocked, old_mask;
        sigemptyset(&blocked);
        for (int sig : kCleanupSignals) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, &old_mask);
        int fd = mkstemps(gu_temp_path, 4);
        int saved = errno;
        if (fd >= 0) {
            close(fd);
            gu_temp_made = 1;
            for (size_t i = 0; i < kNumSignals; i++) {
                sigaction(kCleanupSignals[i], &sa, &old_[i]);
                // What guhost was started to ignore (nohup's SIGHUP) it
                // and its player keep ignoring.
                if (old_[i].sa_handler == SIG_IGN) sigaction(kCleanupSignals[i], &old_[i], nullptr);
            }
        }
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        if (fd < 0) {
            *error = "cannot make a temporary file in " + quoted(dir) + ": " + strerror(saved);
            return false;
        }
        return true;
    }
    std::string path() const { return gu_temp_path; }

private:
    struct sigaction old_[kNumSignals] = {};
};

// True when PATH holds an executable regular file of that name, as the
// shell would find it (an empty entry is the current folder).
bool onPath(const std::string &program)
{
    const char *path = getenv("PATH");
    if (path == nullptr || program.empty()) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string file = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// --player, else GU_PLAYER, else the first default whose program is on
// PATH; "" when there is none.
std::string chooseTemplate(const Args &args)
{
    for (const auto &option : args.options)
        if (option.first == "--player") return option.second;
    const char *env = getenv("GU_PLAYER");
    if (env != nullptr && env[0] != '\0') return env;
    for (const char *player : kDefaultPlayers) {
        std::string text = player;
        if (onPath(text.substr(0, text.find(' ')))) return text;
    }
    return "";
}

// The signals a terminal sends its foreground group that end a process.
bool fromTheTerminal(int sig) { return sig == SIGINT || sig == SIGQUIT || sig == SIGHUP; }

// Waits for the player's end; when it stops, guhost stops as it did and
// continues it once continued itself.  Its wait status, or -1 with errno;
// key_signal is the terminal's signal that ended the player while it held
// the terminal, else 0.
int waitForPlayer(pid_t pid, PlayerTerminal *terminal, int *key_signal)
{
    int status = -1;
    for (;;) {
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            status = -1;
            break;
        }
        if (!WIFSTOPPED(status)) break;
        // Ctrl-Z reached the player's group alone, as it held the
        // terminal: guhost's own group (a script that runs guhost) stops
        // as it would have.
        bool key = terminal->handed() && WSTOPSIG(status) == SIGTSTP;
        terminal->takeBack(true);
        stopLikePlayer(WSTOPSIG(status), key);
        terminal->handAgain(pid);
        kill(-pid, SIGCONT);
    }
    int saved = errno;
    bool handed = terminal->handed();
    terminal->takeBack(false);
    *key_signal = handed && status != -1 && WIFSIGNALED(status) && fromTheTerminal(WTERMSIG(status)) &&
                          !ignored(WTERMSIG(status))
                      ? WTERMSIG(status)
                      : 0;
    errno = saved;
    return status;
}

// Runs the command line with /bin/sh in a process group of its own and
// waits for it; its wait status, or -1 with errno when it cannot start
// (key_signal as waitForPlayer gives it).
int runPlayer(const std::string &line, int *key_signal)
{
    PlayerTerminal terminal;
    bool handing = terminal.claim();
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    for (int sig : kCleanupSignals) sigaddset(&blocked, sig);
    sigaddset(&blocked, SIGTSTP);
    sigaddset(&blocked, SIGTTOU);
    struct sigaction stop = {}, old_stop = {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    // No signal falls between the start and the group being known.
    sigprocmask(SIG_BLOCK, &blocked, &old_mask);
    // A SIGTSTP guhost was started to ignore stays ignored by both.
    sigaction(SIGTSTP, nullptr, &old_stop);
    if (old_stop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &stop, nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Also here, SIGTTOU held: the player must not start before it has
        // the terminal.
        if (handing) tcsetpgrp(STDIN_FILENO, getpid());
        for (int sig : kCleanupSignals)
            if (!ignored(sig)) signal(sig, SIG_DFL);
        if (!ignored(SIGTSTP)) signal(SIGTSTP, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        execl("/bin/sh", "sh", "-c", line.c_str(), (char *)nullptr);
        _exit(127);
    }
    int saved = errno;
    if (pid > 0) {
        setpgid(pid, pid);  // also here: the child may not have run yet
        terminal.hand(pid);
        gu_player_group = pid;
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    int status = -1;
    if (pid < 0) errno = saved;
    else status = waitForPlayer(pid, &terminal, key_signal);
    saved = errno;
    gu_player_group = 0;
    sigaction(SIGTSTP, &old_stop, nullptr);
    errno = saved;
    return status;
}

int playFile(const std::string &file, const std::string &tmpl, InputStream *in)
{
    TempWav temp;
    std::string error;
    if (!temp.make(&error)) return fail(kExitFailed, error);
    int status = decodeToWav(file, in, temp.path());
    if (status != kExitOk) return status;
    // The WAV header tells the player the channels: only a template that
    // asks for the count gets it, so "play %s" is never refused a stereo
    // file.
    int channels = guPlayTemplateUses(tmpl.c_str(), "C") ? in->channels : 1;
    double rate = in->rate;
    closeInput(in);
    char line[1024];
    int made = guGetPlayCommandLine(temp.path().c_str(), channels, rate, line, (int)sizeof line);
    if (made < 0)
        return fail(kExitFailed, "the player's command line would be longer than " +
                                     std::to_string(sizeof line - 1) +
                                     " characters with the temporary file's name: " + quoted(tmpl));
    if (made == 0) return fail(kExitFailed, "the player's command line cannot be made: " + quoted(tmpl));
    int key_signal = 0;
    int played = runPlayer(line, &key_signal);
    if (played == -1) return fail(kExitFailed, std::string("cannot run the player: ") + strerror(errno));
    // A signal passed on to the player ends guhost as it would have.  A
    // key that reached the player's group alone, as it held the terminal,
    // goes on to guhost's own group, which would have had it otherwise: a
    // script that runs guhost ends with it, as after any other command.
    if (gu_passed_signal != 0) removeAndDie(gu_passed_signal);
    if (key_signal != 0) removeAndDie(key_signal, true);
    if (!WIFEXITED(played) || WEXITSTATUS(played) != 0) return fail(kExitFailed, "the player failed: " + quoted(tmpl));
    return kExitOk;
}

const OptionSpec kPlayOptions[] = {
    {"--player", "TEMPLATE",
     "the player's command line (%F the file, %C channels, %H Hz, %K kHz, %% a percent sign); "
     "else $GU_PLAYER, else aplay, paplay, play or ffplay on PATH"},
};

int cmdPlay(const Options &options, const Args &args);

}  // namespace

const CommandSpec kPlayCommand = {
    "play", "FILE", "play an MPEG audio file through an outside player, decoded with decplug.so",
    kPlayOptions, sizeof(kPlayOptions) / sizeof(kPlayOptions[0]), 1, 1, cmdPlay,
};

namespace {

int cmdPlay(const Options &options, const Args &args)
{
    bool given = false;
    for (const auto &option : args.options) given = given || option.first == "--player";
    std::string tmpl = chooseTemplate(args);
    if (given && tmpl.empty()) return usageError("play: --player takes a command template");
    if (tmpl.empty()) return fail(kExitFailed, "no player found: give --player or set GU_PLAYER");
    if (!guPlayTemplateUses(tmpl.c_str(), "FWs")) tmpl += " %F";
    useLibrary(options);
    if (!guSetPlayCommand(tmpl.c_str())) {
        if (given) return usageError("play: --player takes a template of at most 1023 characters");
        return fail(kExitFailed, "GU_PLAYER holds a template longer than 1023 characters");
    }
    InputStream in;
    const std::string &file = args.operands[0];
    int status = openInput(options, file, nullptr, &in);
    if (status == kExitOk) status = playFile(file, tmpl, &in);
    closeInput(&in);
    return status;
}

}  // namespace
}  // namespace guhost
