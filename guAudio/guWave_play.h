/* Playing a sample file through an outside command-line player, run by the
 * shell: a template set by the caller, or the built-in line for `wavtap`.
 *
 * Template placeholders: %C the channel count ("%d"; only a template that
 * uses it plays 2 channels or more), %F, %W and %s the file name, %H the
 * rate in Hz ("%.0f"), %K the rate in kHz ("%.2f"), %% one percent sign;
 * numbers print in the C locale.  A percent sign before any other letter
 * is dropped, a backslash copies the character after it and never itself
 * (so "\\%F" puts a backslash in front of the name).
 * Templates and command lines hold at most 1023 characters; a longer one
 * runs nothing.
 *
 * No file name can steer the shell: the command line begins with
 * `set -- 'NAME';` and every file placeholder becomes a reference to that
 * parameter, quoted for where it stands in the template ("${1}" outside
 * quotes, ${1} inside the template's double quotes, '"${1}"' inside its
 * single quotes).  The shell never parses an expansion again, so no byte
 * of a name is ever taken for a command.  A relative name beginning with
 * '-' gets "./" in front, so no player takes it for an option.  The
 * template itself is configuration and runs as written, pipes and
 * redirections included; one that hands its arguments to another shell
 * (`sh -c`, `eval`) has them parsed again, which is its writer's choice.
 *
 * The template, the play function and the flag are process-wide and
 * unguarded: set them before other threads play. */
#ifndef GUWAVE_PLAY_H
#define GUWAVE_PLAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* file, channels, async (1: on a command thread), sampling rate in Hz */
typedef int (*guPlayFunc)(const char *file, int num_channel, int async, double samp_rate);

/* 0 for NULL, an empty text or one over 1023 characters (the template in
 * use stays); else the template and its expander are installed, 1. */
int guSetPlayCommand(const char *command_template);
/* 1: the built-in `wavtap` line plays when no play function is set */
void guPlayFileUseWavport(int flag);
void guPlayFileUseWav(void);

/* 1 when the file played (synchronous: the command exited 0;
 * asynchronous: its command thread started), else 0 and nothing ran. */
int guPlayFile(const char *file, int num_channel, double samp_rate);
int guPlayFileAsync(const char *file, int num_channel, double samp_rate);
int guPlayFile_Main(const char *file, int num_channel, int async, double samp_rate);
int guPlayFile_Option(const char *file, int num_channel, int async, double samp_rate);
int guPlayRawFile_Wavport(const char *file, int num_channel, int async, double samp_rate);

/* The command line guPlayFile_Option would run for these values, traced
 * at level 10 as it runs, into line (size bytes), for a caller that runs
 * it itself (in a process group of its own, say): 1 when it is there; -1
 * when it is longer than 1023 characters or than line holds; 0 when the
 * expander refuses it (no file, no template, channels the template does
 * not take). */
int guGetPlayCommandLine(const char *file, int num_channel, double samp_rate, char *line, int size);

/* 1 when the template's walk meets a placeholder of one of the letters
 * (as "FWs" for the file, "C" for the channels), by the expander's own
 * rules: "%%F" holds none. */
int guPlayTemplateUses(const char *command_template, const char *letters);

#ifdef __cplusplus
}
#endif

#endif
