/* Operations of the MPEG output plug-in, reached by the host only through
 * the plug-in record. */
#ifndef ENCPLUG_H
#define ENCPLUG_H

#ifdef __cplusplus
extern "C" {
#endif

int guInitPluginMpeg(void);
int guFreePluginMpeg(void);

#ifdef __cplusplus
}
#endif

#endif
