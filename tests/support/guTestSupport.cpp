// Helpers shared by the test programs.
#include "guTestSupport.h"

#include <clocale>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace gutest {

// Forks, execs argv[0] and then feeds input and drains both outputs from one poll loop, so neither
// side can stall on a full pipe. Blocks until the command has closed both outputs and ended.
CommandResult runCommand(const std::vector<std::string> &argv, const std::string &input)
{
    CommandResult result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child's copies must go: a write end of in_pipe left open here would keep the command
        // from seeing the end of its input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // A failed exec ends up here, so the caller sees status 127. _exit skips the stdio flush,
        // which would write out buffered text copied from the parent a second time.
        _exit(127);
    }
    // With the parent's copies of the write ends closed, read can return 0 once the command ends;
    // otherwise the loop below would wait forever.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A command that quits before reading all its input makes write fail instead of killing the
    // test program. The setting stays in force after the return.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // Closing at once gives the command an immediate end of input; -1 marks the pipe as closed and
    // keeps it out of the poll set.
    if (input.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    // A blocking write of a large input could hang while the command itself waits for its output
    // to be drained.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    struct pollfd fds[3];
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open || in_pipe[1] >= 0) {
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
        if (poll(fds, n, -1) < 0) break;
        for (int i = 0; i < n; i++) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_pipe[1]) {
                // A write may take part of the rest: if 65536 of 100000 bytes go first, the next
                // round offers the remaining 34464.
                ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
                if (w > 0) written += (size_t)w;
                if (w < 0 || written >= input.size()) {
                    close(in_pipe[1]);
                    in_pipe[1] = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof(buf));
            // End of stream and a read error are treated alike; the other stream goes on being
            // read.
            if (r <= 0) {
                if (fds[i].fd == out_pipe[0]) out_open = false;
                else err_open = false;
                continue;
            }
            (fds[i].fd == out_pipe[0] ? result.out : result.err).append(buf, (size_t)r);
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Reaped after the draining, since a command blocked on a full output pipe would not exit.
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveProgram(const std::string &program)
{
    // command -v is built into the shell, hence sh. The name is pasted in unquoted, so it must be
    // a plain word.
    return runCommand({"sh", "-c", "command -v " + program}).status == 0;
}

std::string scratchDir(const std::string &name)
{
    // The environment variable wins over the folder compiled in. Whatever an earlier run left
    // under the same name is deleted, so two tests must not share a name.
    const char *base = getenv("GU_TEST_WORK_DIR");
    std::string dir = std::string(base != nullptr ? base : GU_TEST_WORK_DIR) + "/" + name;
    runCommand({"rm", "-rf", dir});
    runCommand({"mkdir", "-p", dir});
    return dir;
}

std::string readFile(const std::string &path)
{
    // A file that cannot be opened reads as "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::map<std::string, std::string> ffprobeTags(const std::string &path)
{
    CommandResult r = runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
    std::map<std::string, std::string> tags;
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos) end = r.out.size();
        std::string line = r.out.substr(pos, end - pos);
        pos = end + 1;
        if (line.compare(0, 4, "TAG:") != 0) continue;
        // Split at the first '=', so a value may hold more of them: "TAG:title=a=b" has eq 9,
        // giving key "title" and value "a=b". A repeated key keeps its last value.
        size_t eq = line.find('=');
        tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    return tags;
}

std::string sndfileText(const std::string &flag, const std::string &path)
{
    std::string out = runCommand({"sndfile-metadata-get", flag, path}).out;
    // The text starts after the first ": ", so "Name: a: b" gives "a: b". Trailing newlines and
    // spaces are dropped, including any that belong to the string.
    size_t colon = out.find(": ");
    out = colon == std::string::npos ? "" : out.substr(colon + 2);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

FILE *fileWith(const std::string &bytes)
{
    FILE *fp = tmpfile();
    if (fp == nullptr) return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), fp);
    // Needed for reading from the start, and C requires a reposition between writing and reading a
    // stream. The caller closes the file, which also deletes it.
    rewind(fp);
    return fp;
}

std::string writtenBytes(const std::function<void(FILE *)> &write)
{
    FILE *fp = tmpfile();
    if (fp == nullptr) return "";
    write(fp);
    fflush(fp);
    // The size is the position write leaves behind, so a callback that seeks must finish at the
    // end of its data.
    long size = ftell(fp);
    std::string bytes(size > 0 ? (size_t)size : 0, '\0');
    rewind(fp);
    if (!bytes.empty() && fread(&bytes[0], 1, bytes.size(), fp) != bytes.size()) bytes.clear();
    fclose(fp);
    return bytes;
}

std::string testLocaleDir()
{
    return GU_TEST_LOCALE_DIR;
}

bool useTestLocale(const char *name)
{
    // Must come before setlocale, which looks up LOCPATH when it loads a locale. Child processes
    // inherit it, and it stays set even when the locale is refused.
    setenv("LOCPATH", GU_TEST_LOCALE_DIR, 1);
    return setlocale(LC_ALL, name) != nullptr;
}

}  // namespace gutest
