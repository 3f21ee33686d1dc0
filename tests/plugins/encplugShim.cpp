// A stand-in output plug-in for the host's tests: encplug.so's own record
// with its option slots changed, to show what a host does with a plug-in
// that offers no options (GU_SHIM_NO_OPTIONS) or lacks the switch rows
// (otherwise: only the bit-rate row is left in the container, and the
// language "refuse" gets no container at all).
#include <dlfcn.h>
#include <string.h>

#include "guOption.h"
#include "guPlugin.h"

namespace {

guPluginRec shim_rec;
const guPluginRec *real_rec = nullptr;

#ifndef GU_SHIM_NO_OPTIONS
guOptions *bitRateOnly(void *instance, const char *language)
{
    if (language != nullptr && strcmp(language, "refuse") == 0) return nullptr;
    guOptions *options = real_rec->init_options(instance, language);
    if (options != nullptr && options->num_option > 1) options->num_option = 1;
    return options;
}
#endif

const guPluginRec *shimRecord()
{
    if (real_rec != nullptr) return &shim_rec;
    void *handle = dlopen(GU_ENCPLUG_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    auto get_rec = reinterpret_cast<guGetPluginRecFunc>(dlsym(handle, "guGetPluginRec"));
    if (get_rec == nullptr || (real_rec = get_rec()) == nullptr) return nullptr;
    shim_rec = *real_rec;
#ifdef GU_SHIM_NO_OPTIONS
    shim_rec.init_options = nullptr;
    shim_rec.free_options = nullptr;
#else
    shim_rec.init_options = bitRateOnly;
#endif
    return &shim_rec;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) int guPluginSystemVersion(void) { return GU_PLUGIN_SYSTEM_VERSION; }
__attribute__((visibility("default"))) int guPluginSupportedVersion(void) { return GU_PLUGIN_SUPPORTED_VERSION; }
__attribute__((visibility("default"))) const guPluginRec *guGetPluginRec(void) { return shimRecord(); }
}
