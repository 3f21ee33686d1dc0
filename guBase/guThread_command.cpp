// Command threads: a shell command line on a thread of its own, with a
// status callback, and the release of the thread's handle at its end or at
// guExit, whichever comes first.
#include "guThread.h"

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guBase.h"
#include "guBase_file.h"
#include "guBase_path.h"
#include "guBase_string.h"
#include "guFile_text.h"
#include "guMemory.h"

namespace {

// Guards the handles of running command threads and the list below.  A
// plain static mutex: it is never destroyed, so a thread that outlives
// guExit and the static destructors can still take it.
pthread_mutex_t gu_command_lock = PTHREAD_MUTEX_INITIALIZER;
// Threads whose exit callback is registered, so guExit may release them.
guCommandThreadRec *gu_command_list = nullptr;

constexpr int kFirstWordSize = 256;

long handleNumber(const void *handle) { return (long)(intptr_t)handle; }

char *copyText(const std::string &text)
{
    char *copy = (char *)xguMalloc((long)text.size() + 1);
    if (copy != nullptr) memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Every character taken literally by the shell.  Byte by byte: a UTF-8 or
// Shift_JIS byte before a quote must not keep the quote from its escape.
std::string doubleQuoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The command line to run: a first word naming an existing NAME.app
// becomes the bundle's executable.  Only a word with that suffix of its
// own: a bare "play" must stay the player on PATH even where someone has
// put a play.app.  A first word cut by the buffer is never rewritten, as
// its cut form may name another bundle.
char *commandLine(const char *command)
{
    static const char *label = "guCreateCommandThread";
    char first[kFirstWordSize];
    const char *rest = guSGetNextNColumn(first, sizeof(first), command);
    if (rest == nullptr) return copyText(command);
    guDebug(10, label, "buf = %s\n", first);
    if (strlen(first) >= sizeof(first) - 1 || !guEqSuffix(first, ".app") || !guExists(first))
        return copyText(command);
    char *base = xguGetBaseName(first);
    if (base == nullptr) return copyText(command);
    guRemoveSuffix(base, nullptr);
    guDebug(10, label, "exename = %s\n", base);
    std::string exe = std::string(first) + "/Contents/MacOS/" + base;
    _xguFree(base);
    std::string line = doubleQuoted(exe) + " " + guSkipWhite(rest);
    guDebug(10, label, "command = %s\n", line.c_str());
    return copyText(line);
}

void unlinkRecord(guCommandThreadRec *rec)
{
    for (guCommandThreadRec **p = &gu_command_list; *p != nullptr; p = &(*p)->next) {
        if (*p == rec) {
            *p = rec->next;
            rec->next = nullptr;
            return;
        }
    }
}

void exitCallbackEntry(void *data) { commandThreadExitCallback((guThread *)data); }

void *threadEntry(void *data) { return commandThread((guCommandThreadRec *)data); }

// At the body's end: releases the handle and the exit callback unless
// guExit has already taken them.  False when an exit callback that is
// about to run still needs the record (it frees it then).
bool releaseOwnHandle(guCommandThreadRec *rec)
{
    bool keep_record = false;
    pthread_mutex_lock(&gu_command_lock);
    guThread *thread = rec->thread;
    if (thread != nullptr) {
        if (!rec->registered || guRemoveExitCallback(exitCallbackEntry, thread)) {
            if (rec->registered) unlinkRecord(rec);
            rec->thread = nullptr;
            guDestroyThread(thread);
        } else {
            // guExit took the callback but has not run it yet: the handle
            // is its to release, and the record stays until it does.
            rec->ended = 1;
            keep_record = true;
        }
    }
    pthread_mutex_unlock(&gu_command_lock);
    return !keep_record;
}

}  // namespace

extern "C" {

int guCreateCommandThread(const char *command, guCommandStatusFunc callback, void *data)
{
    static const char *label = "guCreateCommandThread";
    if (command == nullptr || command[0] == '\0') return 0;
    guDebug(10, label, "command = %s\n", command);
    guCommandThreadRec *rec = (guCommandThreadRec *)xguMalloc((long)sizeof(guCommandThreadRec));
    if (rec == nullptr) return 0;
    memset(rec, 0, sizeof(*rec));
    rec->command = commandLine(command);
    if (rec->command == nullptr) {
        _xguFree(rec);
        return 0;
    }
    rec->callback = callback;
    rec->data = data;
    // Held until the handle is stored and registered, so a thread that
    // ends at once finds both in place.
    pthread_mutex_lock(&gu_command_lock);
    guThread *thread = guCreateThread(0, nullptr, threadEntry, rec);
    if (thread == nullptr) {
        pthread_mutex_unlock(&gu_command_lock);
        _xguFree(rec->command);
        _xguFree(rec);
        return 0;
    }
    rec->thread = thread;
    if (guAddExitCallback(exitCallbackEntry, thread)) {
        rec->registered = 1;
        rec->next = gu_command_list;
        gu_command_list = rec;
    }
    pthread_mutex_unlock(&gu_command_lock);
    guDebug(10, label, "done\n");
    return 1;
}

void *commandThread(guCommandThreadRec *rec)
{
    // Taken now: once the handle is released an exit callback may free the
    // record.
    char *command = rec->command;
    guCommandStatusFunc callback = rec->callback;
    void *data = rec->data;
    if (callback != nullptr) callback(0, 0, data);
    errno = 0;
    long status = system(command);
    int state = (status != 0 && errno != 0) ? 3 : 2;
    if (callback != nullptr) callback(state, status, data);
    // Before the last report, so a caller that sees state 1 knows the
    // thread holds nothing of the library any more.
    bool free_record = releaseOwnHandle(rec);
    if (callback != nullptr) callback(1, 0, data);
    _xguFree(command);
    if (free_record) _xguFree(rec);
    return nullptr;
}

void commandThreadExitCallback(guThread *thread)
{
    if (thread == nullptr) return;
    bool free_record = false;
    guCommandThreadRec *rec = nullptr;
    pthread_mutex_lock(&gu_command_lock);
    for (guCommandThreadRec *r = gu_command_list; r != nullptr; r = r->next) {
        if (r->thread == thread) {
            rec = r;
            break;
        }
    }
    if (rec != nullptr) {
        unlinkRecord(rec);
        rec->thread = nullptr;
        free_record = rec->ended != 0;
    }
    pthread_mutex_unlock(&gu_command_lock);
    guDebug(1, "commandThreadExitCallback", "command thread %ld is destroyed\n", handleNumber(thread));
    guDestroyThread(thread);
    if (free_record) _xguFree(rec);
}

}  // extern "C"
