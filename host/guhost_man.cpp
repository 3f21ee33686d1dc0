// Writes guhost's manual page (troff, section 1) from its options as
// option records; the build runs it into share/man/man1/guhost.1.  guhost
// parses its own command line: these rows only describe it, and a test
// keeps them and guhost --help one set.
#include <stdio.h>

#include "guBase.h"
#include "guOption.h"

namespace {

// Describes the options as a table and lets the option library lay out the page on standard
// output. main redirects stdout when given a path, sets the summary, registers the rows together
// with an invented one-word command line, picks the section and prints. The order matters: the
// output must be redirected before anything is printed, and the object returned by _guGetOptions
// is what the later calls work on.
constexpr unsigned short kSwitch = GU_TYPE_BOOLEAN;
// Numeric options such as --br and --seek use this type too, because the rows only describe the
// command line and nothing here needs a converted number.
constexpr unsigned short kValue = GU_TYPE_STRING;

// Switches have no label (nothing follows them on the page); options that
// take a value name it in their label.
guOption rows[] = {
    {"--plugin-dir", nullptr, "look plug-in files up in DIR (else $GU_PLUGIN_DIR, else guhost's folder)",
     "DIR", kValue, 0, 0, nullptr, nullptr},
    {"--debug", nullptr, "the plug-ins' debug level: 1 stream operations, 10 main steps, 100 every frame",
     "LEVEL", kValue, 0, 0, nullptr, nullptr},
    {"--version", nullptr, "show the version and exit", nullptr, kSwitch, 0, 0, nullptr, nullptr},
    {"-h", "--help", "show the help (of a command, after it) and exit", nullptr, kSwitch, 0, 0, nullptr,
     nullptr},
    {"--", nullptr, "after a command: end of options, what follows is a file name", nullptr, kSwitch, 0, 0,
     nullptr, nullptr},
    {"--lang", nullptr, "options: the language asked for (en, ja or a locale name; default: the host's locale)",
     "LOCALE", kValue, 0, 0, nullptr, nullptr},
    {"--reduce", nullptr, "decode: output at the full (0), half (1) or quarter (2) sample rate", "{0,1,2}",
     kValue, 0, 0, nullptr, nullptr},
    {"--convert", nullptr,
     "decode: channels as coded (0), mixed to mono (1), left only (2), right only (3)", "{0,1,2,3}", kValue, 0,
     0, nullptr, nullptr},
    {"--8bit", nullptr, "decode: 8-bit unsigned samples instead of 16-bit", nullptr, kSwitch, 0, 0, nullptr,
     nullptr},
    {"--8khz", nullptr, "decode: the 8000 Hz variant with 16-bit, 8-bit or mu-law samples (not MPEG-2.5)",
     "{16,8,ulaw}", kValue, 0, 0, nullptr, nullptr},
    {"--freq-limit", nullptr, "decode: decode no frequency above HZ", "HZ", kValue, 0, 0, nullptr, nullptr},
    {"--seek", nullptr, "decode: start at this sample (per channel)", "SAMPLES", kValue, 0, 0, nullptr,
     nullptr},
    {"--length", nullptr, "decode: write at most this many samples per channel", "SAMPLES", kValue, 0, 0,
     nullptr, nullptr},
    {"--br", nullptr,
     "encode: bit rate in kbit/s: 32, 40, 48, 56, 64, 80, 96, 112, 128 (default), 160, 192, 224, 256 or 320",
     "KBPS", kValue, 0, 0, nullptr, nullptr},
    {"--crc", nullptr, "encode: a CRC in every frame", nullptr, kSwitch, 0, 0, nullptr, nullptr},
    {"--copyright", nullptr, "encode: set the copyright bit of every frame", nullptr, kSwitch, 0, 0, nullptr,
     nullptr},
    {"--copy", nullptr, "encode: clear the original bit of every frame (the file is a copy)", nullptr, kSwitch,
     0, 0, nullptr, nullptr},
    {"--id3v2", nullptr, "encode: write the song info as an ID3v2 tag of this version (default: ID3v1)",
     "{2.2,2.3,2.4}", kValue, 0, 0, nullptr, nullptr},
    {"--title", nullptr, "encode: title (at most 127 bytes; ID3v1 keeps 30)", "TEXT", kValue, 0, 0, nullptr,
     nullptr},
    {"--artist", nullptr, "encode: artist (at most 127 bytes; ID3v1 keeps 30)", "TEXT", kValue, 0, 0, nullptr,
     nullptr},
    {"--album", nullptr, "encode: album (at most 127 bytes; ID3v1 keeps 30)", "TEXT", kValue, 0, 0, nullptr,
     nullptr},
    {"--year", nullptr,
     "encode: release date or year (at most 47 bytes; ID3v1 and ID3v2.2/2.3 keep the year)", "TEXT", kValue,
     0, 0, nullptr, nullptr},
    {"--comment", nullptr, "encode: comment (at most 127 bytes; ID3v1 keeps 30, 28 with a track)", "TEXT",
     kValue, 0, 0, nullptr, nullptr},
    {"--track", nullptr, "encode: track number N, of M tracks (ID3v1: N from 1 to 255, no M)", "N[/M]", kValue,
     0, 0, nullptr, nullptr},
    {"--genre", nullptr,
     "encode: genre (at most 31 bytes; ID3v1 keeps it only when it is an ID3v1 genre name)", "TEXT", kValue, 0,
     0, nullptr, nullptr},
    {"--player", nullptr,
     "play: the player's command line (%F the file, %C channels, %H Hz, %K kHz, %% a percent sign); else "
     "$GU_PLAYER, else the first of aplay, paplay, play and ffplay on PATH",
     "TEMPLATE", kValue, 0, 0, nullptr, nullptr},
};

// Operand names shown after the options. main passes their number as a literal 2, so a label added
// here needs that argument changed as well.
const char *const file_labels[] = {"COMMAND", "[ARGS...]"};

// Adjacent literals are joined with nothing between them, so every piece except the last ends in
// its own space; without it, two words would run together on the page.
const char kDescription[] =
    "guhost loads a plug-in file with dlopen and drives it through its plug-in record: "
    "record PLUGIN_FILE prints a record, options PLUGIN_FILE lists a plug-in's options, "
    "info FILE describes an MPEG audio file, decode IN OUT.wav decodes one to WAV with decplug.so, "
    "encode IN.wav OUT.mp3 encodes a WAV file to MPEG-1 Layer III with encplug.so, "
    "play FILE decodes one with decplug.so into a temporary WAV file and plays it through an outside player. "
    "Global options come before the command, a command's options after it.";

}  // namespace

int main(int argc, char **argv)
{
    // guPrintMan is given no stream, so stdout itself is reopened on the path in argv[1]. Without
    // an argument the page goes to the existing standard output. A path that can't be opened ends
    // with status 1, which lets the build notice the failure.
    if (argc > 1 && freopen(argv[1], "w", stdout) == nullptr) {
        perror(argv[1]);
        return 1;
    }
    // A writable array, since argv elements are char * and a string literal doesn't convert to
    // that in C++.
    char name[] = "guhost";
    // Shaped like a real argv, with a closing null that the count of 1 passed below leaves out.
    char *args[] = {name, nullptr};
    // The summary is passed as the argument of "%s", so a percent sign added to it later would not
    // be read as a conversion.
    guSetHelpMessage(nullptr, "%s", "a small plug-in host for decplug.so and encplug.so");
    // The library sees only the invented name, never the real argv, so the output path can't be
    // mistaken for an option or operand of guhost. The row count comes from sizeof, so rows can be
    // added to or removed from the table without touching this call. The cast is needed because
    // the label array is const while the parameter is not.
    guOptions *options = _guGetOptions(1, args, (int)(sizeof rows / sizeof rows[0]), rows, 2,
                                       const_cast<const char **>(file_labels));
    // Section 1 is the one for user commands. It is set before guPrintMan, which writes the page
    // from this same object.
    guSetSection(options, 1);
    guPrintMan(options, kDescription, nullptr);
    return 0;
}
