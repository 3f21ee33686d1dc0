// The MPEG input plug-in's record, its entry points and its plug-in-wide
// operations.
#include "decplug.h"

#include "../guPlugin.h"
#include "guBase.h"

#define GU_EXPORT __attribute__((visibility("default")))

namespace {

const char *const gu_mpeg_file_type_list[] = {
    "mpg1l3", "mpg2l3", "mpg1l2", "mpg2l2", "mpg1l1", "mpg2l1", nullptr,
};
const char *const gu_mpeg_file_desc_list[] = {
    "MPEG 1.0 Layer III", "MPEG 2.0 Layer III", "MPEG 1.0 Layer II",
    "MPEG 2.0 Layer II",  "MPEG 1.0 Layer I",   "MPEG 2.0 Layer I",
    nullptr,
};
const char *const gu_mpeg_file_filter_list[] = {
    "*.mp3", "*.mp3", "*.mp2", "*.mp2", "*.mpg", "*.mpg", nullptr,
};

// Constant-initialised: nothing runs when the plug-in file is loaded.
constexpr guPluginRec gu_input_plugin_mpeg = {
    .plugin_id = "input 1.3",
    .plugin_name = "MPEG",
    .host_value1 = 4,
    .host_value2 = 1,
    .init = guInitPluginMpeg,
    .free = guFreePluginMpeg,
    .description = "MPEG Input Plugin",
    .about = "MPEG Input Plugin Version 0.4\n"
             "Reads MPEG-1, MPEG-2 and MPEG-2.5 audio of Layers I, II and III\n"
             "The decoding engine is based on libmpg123",
    .init_instance = guInitPluginInstanceMpeg,
    .free_instance = guFreePluginInstanceMpeg,
    .file_type_list = gu_mpeg_file_type_list,
    .file_desc_list = gu_mpeg_file_desc_list,
    .file_filter_list = gu_mpeg_file_filter_list,
    .is_supported = guIsSupportedByPluginMpeg,
    .set_file_type = guSetPluginFileTypeMpeg,
    .get_file_type = guGetPluginFileTypeMpeg,
    .song_info_mask = GU_PLUGIN_SONG_INFO_MASK,
    .set_song_info = guSetPluginSongInfoMpeg,
    .get_song_info = guGetPluginSongInfoMpeg,
    .get_best_suffix = guGetPluginBestSuffixMpeg,
    .set_sample_bit = guSetPluginSampleBitMpeg,
    .get_sample_bit = guGetPluginSampleBitMpeg,
    .set_channel = guSetPluginChannelMpeg,
    .get_channel = guGetPluginChannelMpeg,
    .set_sample_rate = guSetPluginSampleRateMpeg,
    .get_sample_rate = guGetPluginSampleRateMpeg,
    .set_other_info = guSetPluginOtherInfoMpeg,
    .get_other_info = guGetPluginOtherInfoMpeg,
    .open = guOpenPluginMpeg,
    .close = guClosePluginMpeg,
    .get_state = guGetPluginStateMpeg,
    .get_current_position = guGetPluginCurrentPositionMpeg,
    .stop = guStopPluginMpeg,
    .pause = guPausePluginMpeg,
    .restart = guRestartPluginMpeg,
    .read = guReadPluginMpeg,
    .seek = guSeekPluginMpeg,
    .get_total_length = guGetPluginTotalLengthMpeg,
};

}  // namespace

extern "C" {

int guInitPluginMpeg(void) { return 1; }
int guFreePluginMpeg(void) { return 1; }

// The plug-in's own copy of the libraries keeps process-wide state whose
// exit callbacks (the text converter's lock, command threads) would
// otherwise run only through a guExit that a host never calls: run them
// when the file is unloaded, before its code and data go away.
__attribute__((destructor)) static void releaseOnUnload(void) { guEmitExitCallback(); }

GU_EXPORT int guPluginSystemVersion(void) { return GU_PLUGIN_SYSTEM_VERSION; }
GU_EXPORT int guPluginSupportedVersion(void) { return GU_PLUGIN_SUPPORTED_VERSION; }
GU_EXPORT const guPluginRec *guGetPluginRec(void) { return &gu_input_plugin_mpeg; }

}  // extern "C"
