// guhost play: decodes a file with the input plug-in into a temporary WAV
// file and plays that through an outside player, the command line the
// audio library makes run by the shell in a process group of its own; the
// temporary file goes whatever happens.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kNumSignals = sizeof(kCleanupSignals) / sizeof(kCleanupSignals[0]);

// The temporary file's name where a signal handler can reach it.
char gu_temp_path[4096];
volatile sig_atomic_t gu_temp_made = 0;
// The player's process group while it runs, and the first signal that
// was passed on to it.
volatile sig_atomic_t gu_player_group = 0;
volatile sig_atomic_t gu_passed_signal = 0;

// Removes the temporary file and ends the process as the signal would.
void removeAndDie(int sig)
{
    if (gu_temp_made) unlink(gu_temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

// While the player runs, a signal goes on to its group (Ctrl-C reaches
// guhost's group only) and guhost ends once the player has; a player
// stopped at the terminal is woken to take it.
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

// Ctrl-Z stops the player with guhost, and a continued guhost continues
// it.
void onStopSignal(int)
{
    int saved = errno;
    pid_t group = (pid_t)gu_player_group;
    if (group > 0) kill(-group, SIGTSTP);
    raise(SIGSTOP);
    if (group > 0) kill(-group, SIGCONT);
    errno = saved;
}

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
        const char *tmpdir = getenv("TMPDIR");
        std::string dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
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

// Runs the command line with /bin/sh in a process group of its own and
// waits for it; its wait status, or -1 with errno when it cannot start.
int runPlayer(const std::string &line)
{
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    for (int sig : kCleanupSignals) sigaddset(&blocked, sig);
    sigaddset(&blocked, SIGTSTP);
    struct sigaction stop = {}, old_stop = {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    // No signal falls between the start and the group being known.
    sigprocmask(SIG_BLOCK, &blocked, &old_mask);
    sigaction(SIGTSTP, &stop, &old_stop);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (int sig : kCleanupSignals) {
            struct sigaction now;
            if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) signal(sig, SIG_DFL);
        }
        signal(SIGTSTP, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        execl("/bin/sh", "sh", "-c", line.c_str(), (char *)nullptr);
        _exit(127);
    }
    int saved = errno;
    if (pid > 0) {
        setpgid(pid, pid);  // also here: the child may not have run yet
        gu_player_group = pid;
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    int status = -1;
    if (pid < 0) {
        errno = saved;
    } else {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    gu_player_group = 0;
    sigaction(SIGTSTP, &old_stop, nullptr);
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
    int played = runPlayer(line);
    if (played == -1) return fail(kExitFailed, std::string("cannot run the player: ") + strerror(errno));
    // A signal passed on to the player ends guhost as it would have.
    if (gu_passed_signal != 0) removeAndDie(gu_passed_signal);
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
