/* Probes of the machine the library runs on: whether the processor has a
 * vector unit, and whether the running system can be named. */
#ifndef GUPLATFORMPROBE_H
#define GUPLATFORMPROBE_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 and *present (1 or 0) when the processor can be asked; 0 when this
 * build has no way to ask. */
int guPlatformHasVectorUnit(int *present);
/* 1 when the running system's name and release can be had (uname). */
int guPlatformHasSystemVersion(void);

#ifdef __cplusplus
}
#endif

#endif
