/* Opening a URL with the desktop's default handler (xdg-open). */
#ifndef GUPLATFORMBROWSER_H
#define GUPLATFORMBROWSER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs xdg-open with url as its one argument, found on PATH, with no shell
 * in between, and waits for it: its exit status, or -1 when it cannot be
 * started or did not exit normally. */
int guPlatformOpenURL(const char *url);

#ifdef __cplusplus
}
#endif

#endif
