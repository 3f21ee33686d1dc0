// Playing sample files through an outside player: template expansion with
// the file name handed over as a shell parameter, the built-in wavtap
// line, and the choice of the play function.
#include "guWave_play.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guBase.h"
#include "guBase_clocale.h"
#include "guThread.h"

namespace {

constexpr size_t kCommandSize = 1024;
constexpr size_t kNumberSize = 192;

char gu_play_command[kCommandSize];
guPlayFunc gu_play_func = nullptr;
int gu_play_use_wav_port = 0;

// Where the template's text stands for the shell, so that a file
// placeholder becomes the reference that keeps the name one word there.
class ShellContext {
public:
    void feed(char c)
    {
        if (escaped_) {
            escaped_ = false;
            return;
        }
        if (quote_ == '\'') {
            if (c == '\'') quote_ = 0;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == quote_) {
            quote_ = 0;
        } else if (quote_ == 0 && (c == '\'' || c == '"')) {
            quote_ = c;
        }
    }
    // A backslash the template copied just before the placeholder would
    // take the reference's first character; it gets a backslash of its own
    // and stays a backslash in front of the name.
    std::string takeNameReference()
    {
        std::string ref = escaped_ ? "\\" : "";
        escaped_ = false;
        if (quote_ == '\'') return ref + "'\"${1}\"'";
        if (quote_ == '"') return ref + "${1}";
        return ref + "\"${1}\"";
    }

private:
    char quote_ = 0;  // the open quote, or 0 outside quotes
    bool escaped_ = false;
};

bool isPlaceholder(char c) { return c != '\0' && strchr("CFWsHK", c) != nullptr; }

bool isFilePlaceholder(char c) { return c == 'F' || c == 'W' || c == 's'; }

// Calls text(c) for every character the template copies and
// placeholder(letter) for every placeholder, in order.
template <typename Text, typename Placeholder>
void walkTemplate(const char *tmpl, Text text, Placeholder placeholder)
{
    int prev = 0;
    for (const char *p = tmpl; *p != '\0'; p++) {
        if (*p == '\\') {
            if (p[1] == '\0') break;
            p++;
            text(*p);
            prev = (unsigned char)*p;
        } else if (*p == '%' && prev == '%') {
            // The pair is done: "%%%%" gives two percent signs, not three.
            text('%');
            prev = 0;
        } else if (*p == '%') {
            if (isPlaceholder(p[1])) {
                p++;
                placeholder(*p);
                prev = (unsigned char)*p;
            } else {
                prev = '%';
            }
        } else {
            text(*p);
            prev = (unsigned char)*p;
        }
    }
}

// A number printed in the C locale; false when it would not fit the
// scratch (a cut number would give the player another value).
bool printNumber(std::string *out, const char *format, double value)
{
    guCLocaleScope c_locale;
    char scratch[kNumberSize];
    int n = snprintf(scratch, sizeof(scratch), format, value);
    if (n < 0 || (size_t)n >= sizeof(scratch)) return false;
    *out += scratch;
    return true;
}

// `set -- 'NAME'; `: the name as the shell's first parameter, single-quoted
// with each quote as '\'' and "./" before a leading dash.
std::string nameParameter(const char *file)
{
    std::string out = "set -- '";
    if (file[0] == '-') out += "./";
    for (const char *p = file; *p != '\0'; p++) {
        if (*p == '\'') out += "'\\''";
        else out += *p;
    }
    return out + "'; ";
}

// A command line the buffer of 1023 characters holds, traced as it will
// run; false with a report when it is longer.
bool lineFits(const std::string &line)
{
    if (line.size() >= kCommandSize) {
        guDebug(1, nullptr, "The command line is longer than %d characters.\n", (int)kCommandSize - 1);
        return false;
    }
    guDebug(10, nullptr, "%s\n", line.c_str());
    return true;
}

// Runs a finished command line: synchronously through system() (1 when
// it exited 0), or on a command thread when async is 1.
int runPlayLine(const std::string &line, int async)
{
    if (!lineFits(line)) return 0;
    if (async == 1) return guCreateCommandThread(line.c_str(), nullptr, nullptr);
    return system(line.c_str()) == 0 ? 1 : 0;
}

int refuseChannels()
{
    guDebug(1, nullptr, "Multi channel data can't be played.\n");
    return 0;
}

int playThrough(const char *file, int num_channel, int async, double samp_rate)
{
    if (gu_play_func != nullptr) return gu_play_func(file, num_channel, async, samp_rate);
    if (gu_play_use_wav_port == 1) {
        gu_play_func = guPlayRawFile_Wavport;
        return gu_play_func(file, num_channel, async, samp_rate);
    }
    return 0;
}

// The template expanded for a file: false when it runs nothing (no file,
// no template, channels it does not take, a number too long).
bool expandTemplate(const char *file, int num_channel, double samp_rate, std::string *line)
{
    if (file == nullptr || file[0] == '\0' || gu_play_command[0] == '\0') return false;
    *line = nameParameter(file);
    ShellContext context;
    auto put = [&](const std::string &text) {
        *line += text;
        for (char c : text) context.feed(c);
    };
    bool used_channels = false;
    bool numbers_fit = true;
    walkTemplate(
        gu_play_command, [&](char c) { put(std::string(1, c)); },
        [&](char letter) {
            std::string number;
            if (isFilePlaceholder(letter)) {
                *line += context.takeNameReference();
            } else if (letter == 'C') {
                used_channels = true;
                put(std::to_string(num_channel));
            } else if (letter == 'H') {
                numbers_fit = numbers_fit && printNumber(&number, "%.0f", samp_rate);
                put(number);
            } else if (letter == 'K') {
                numbers_fit = numbers_fit && printNumber(&number, "%.2f", samp_rate / 1000.0);
                put(number);
            }
        });
    if (num_channel >= 2 && !used_channels) {
        refuseChannels();
        return false;
    }
    return numbers_fit;
}

}  // namespace

extern "C" {

int guSetPlayCommand(const char *command_template)
{
    if (command_template == nullptr || command_template[0] == '\0') return 0;
    if (strlen(command_template) >= kCommandSize) {
        guDebug(1, nullptr, "The play command is longer than %d characters.\n", (int)kCommandSize - 1);
        return 0;
    }
    strcpy(gu_play_command, command_template);
    gu_play_func = guPlayFile_Option;
    guDebug(10, nullptr, "%s\n", gu_play_command);
    return 1;
}

void guPlayFileUseWavport(int flag) { gu_play_use_wav_port = flag; }

void guPlayFileUseWav(void) {}

int guPlayFile(const char *file, int num_channel, double samp_rate)
{
    return playThrough(file, num_channel, 0, samp_rate);
}

int guPlayFileAsync(const char *file, int num_channel, double samp_rate)
{
    return playThrough(file, num_channel, 1, samp_rate);
}

int guPlayFile_Main(const char *file, int num_channel, int async, double samp_rate)
{
    return playThrough(file, num_channel, async, samp_rate);
}

int guPlayFile_Option(const char *file, int num_channel, int async, double samp_rate)
{
    std::string line;
    if (!expandTemplate(file, num_channel, samp_rate, &line)) return 0;
    return runPlayLine(line, async);
}

int guGetPlayCommandLine(const char *file, int num_channel, double samp_rate, char *line, int size)
{
    std::string made;
    if (line == nullptr || size < 1 || !expandTemplate(file, num_channel, samp_rate, &made)) return 0;
    if (!lineFits(made) || made.size() >= (size_t)size) return -1;
    memcpy(line, made.c_str(), made.size() + 1);
    return 1;
}

int guPlayRawFile_Wavport(const char *file, int num_channel, int async, double samp_rate)
{
    if (file == nullptr || file[0] == '\0') return 0;
    if (num_channel >= 3) return refuseChannels();
    std::string line = nameParameter(file);
    line += "wavtap -f native -o ";
    line += num_channel == 2 ? "stereo" : "mono";
    line += " -s ";
    if (!printNumber(&line, "%.0f", samp_rate)) return 0;
    line += " \"${1}\"";
    return runPlayLine(line, async);
}

int guPlayTemplateUses(const char *command_template, const char *letters)
{
    if (command_template == nullptr || letters == nullptr) return 0;
    bool found = false;
    walkTemplate(
        command_template, [](char) {},
        [&](char letter) { found = found || strchr(letters, letter) != nullptr; });
    return found ? 1 : 0;
}

}  // extern "C"
