/* Operations of the MPEG input plug-in, reached by the host only through
 * the plug-in record. */
#ifndef DECPLUG_H
#define DECPLUG_H

#ifdef __cplusplus
extern "C" {
#endif

/* An incomplete type is enough here, since only pointers to it pass through these declarations. */
struct guSongInfoV2;

/* Returns 1 with nothing to set up: the plug-in record is constant-initialised and stream state
   lives in each instance. */
int guInitPluginMpeg(void);
/* Releases nothing itself; the exit callbacks run from a destructor when the plug-in file is
   unloaded. */
int guFreePluginMpeg(void);

/* the stream */
void *guInitPluginInstanceMpeg(void);
int guFreePluginInstanceMpeg(void *instance);
int guOpenPluginMpeg(void *instance, const char *filename);
int guClosePluginMpeg(void *instance);
/* Decoded bytes that do not fit in buf stay in the instance's o_buf, from o_start on, for a later
   read. */
long guReadPluginMpeg(void *instance, void *buf, long n);
int guSeekPluginMpeg(void *instance, long position);
int guStopPluginMpeg(void *instance);
int guPausePluginMpeg(void *instance);
int guRestartPluginMpeg(void *instance);
int guGetPluginStateMpeg(void *instance);
/* Sample values short of a whole sample frame are held in pos_rest: with two channels, five values
   make two frames and leave one. */
long guGetPluginCurrentPositionMpeg(void *instance);
long guGetPluginTotalLengthMpeg(void *instance);

/* files, formats and decoder options */
int guIsSupportedByPluginMpeg(const char *path);
int guSetPluginFileTypeMpeg(void *instance, int index);
int guGetPluginFileTypeMpeg(void *instance);
const char *guGetPluginBestSuffixMpeg(void *instance);
int guSetPluginSampleBitMpeg(void *instance, int bits);
int guGetPluginSampleBitMpeg(void *instance, int *bits);
int guSetPluginChannelMpeg(void *instance, int channels);
int guGetPluginChannelMpeg(void *instance, int *channels);
int guSetPluginSampleRateMpeg(void *instance, double rate);
int guGetPluginSampleRateMpeg(void *instance, double *rate);
int guSetPluginOtherInfoMpeg(void *instance, const char *id, void *data);
int guGetPluginOtherInfoMpeg(void *instance, const char *id, void *data);

/* song info */
int guSetPluginSongInfoMpeg(void *instance, struct guSongInfoV2 *info);
int guGetPluginSongInfoMpeg(void *instance, struct guSongInfoV2 *info);

#ifdef __cplusplus
}
#endif

#endif
