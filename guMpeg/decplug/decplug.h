/* Operations of the MPEG input plug-in, reached by the host only through
 * the plug-in record. */
#ifndef DECPLUG_H
#define DECPLUG_H

#ifdef __cplusplus
extern "C" {
#endif

int guInitPluginMpeg(void);
int guFreePluginMpeg(void);

#ifdef __cplusplus
}
#endif

#endif
