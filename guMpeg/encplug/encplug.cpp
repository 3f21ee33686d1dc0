// The MPEG-1 Layer III output plug-in's record, its entry points and its
// plug-in-wide operations.
#include "encplug.h"

#include "../guPlugin.h"
#include "guBase.h"

#define GU_EXPORT __attribute__((visibility("default")))

namespace {

const char *const gu_mpeg_file_type_list[] = {"mpg1l3", nullptr};
const char *const gu_mpeg_file_desc_list[] = {"MPEG 1.0 Layer III (LAME)", nullptr};
const char *const gu_mpeg_file_filter_list[] = {"*.mp3", nullptr};

// Constant-initialised: nothing runs when the plug-in file is loaded.
constexpr guPluginRec gu_output_plugin_mpeg = {
    .plugin_id = "output 1.3",
    .plugin_name = "MPEG",
    .host_value1 = 3,
    .host_value2 = 1,
    .init = guInitPluginMpeg,
    .free = guFreePluginMpeg,
    .description = "MPEG Output Plugin",
    .about = "MPEG Output Plugin Version 0.3.2\n"
             "Writes MPEG-1 Layer III at a constant bit rate with an ID3v2 or ID3v1 tag\n"
             "The encoding engine is based on LAME",
    .init_instance = guInitPluginInstanceMpeg,
    .free_instance = guFreePluginInstanceMpeg,
    .init_options = guInitPluginOptionsMpeg,
    .free_options = guFreePluginOptionsMpeg,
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
    .write = guWritePluginMpeg,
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
GU_EXPORT const guPluginRec *guGetPluginRec(void) { return &gu_output_plugin_mpeg; }

}  // extern "C"
