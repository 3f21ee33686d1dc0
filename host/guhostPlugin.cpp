// Plug-in file loading and checking for guhost.
#include "guhostPlugin.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guBase.h"
#include "guhost.h"

namespace guhost {
namespace {

// Empty means no folder was set: pluginDir then goes on to GU_PLUGIN_DIR and last to the
// executable's folder, so setPluginDir("") undoes an earlier choice.
std::string gu_plugin_dir;

// The folder holding guhost, from its own path only: the library's
// application folder falls back to the current folder, which would load
// whatever plug-in file lies where the user stands.  The library holds
// the root as "".
bool executableDir(std::string *dir)
{
    char path[PATH_MAX];
    if (!guGetBundleResourcesDirMac(path, (int)sizeof path)) return false;
    *dir = path[0] == '\0' ? "/" : path;
    return true;
}

bool isFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The cast is unchecked, so F has to match what the plug-in really exports under that name. A
// missing symbol comes back as null, and callers test for it before calling.
template <typename F>
F entryPoint(void *handle, const char *name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

void setPluginDir(const std::string &dir) { gu_plugin_dir = dir; }

bool pluginDir(std::string *dir)
{
    if (!gu_plugin_dir.empty()) {
        *dir = gu_plugin_dir;
        return true;
    }
    const char *env = getenv("GU_PLUGIN_DIR");
    if (env != nullptr && env[0] != '\0') {
        *dir = env;
        return true;
    }
    return executableDir(dir);
}

bool resolvePluginPath(const std::string &name, std::string *path, std::string *error)
{
    *path = name;
    // A name with a slash is accepted without looking at the disk; loadPlugin finds out through
    // notReadableFile whether it can be read.
    if (name.find('/') != std::string::npos) return true;
    std::string dir;
    if (!pluginDir(&dir)) {
        *error = "cannot find guhost's own folder to look " + quoted(name) +
                 " up in: give --plugin-dir or set GU_PLUGIN_DIR";
        return false;
    }
    *path = dir + "/" + name;
    // The exact name wins. With "decplug", "decplug.so" is taken only when no file "decplug"
    // exists and "decplug.so" does. When neither exists the path keeps the bare name and the call
    // still succeeds, so loadPlugin's message names what was asked for.
    if (!isFile(*path) && (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0)) {
        if (isFile(*path + ".so")) *path += ".so";
    }
    return true;
}

bool loadPlugin(const std::string &name, Plugin *plugin, std::string *error)
{
    *plugin = Plugin();
    if (!resolvePluginPath(name, &plugin->path, error)) return false;
    // Checking first gives a plain reason such as "is a directory", and keeps dlopen from being
    // tried on anything but a readable regular file.
    std::string why = notReadableFile(plugin->path);
    if (!why.empty()) {
        *error = "cannot load plug-in " + quoted(plugin->path) + ": " + why;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call in the middle
    // of a job. RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded
    // later, which matters because plug-ins export the same entry point names.
    void *handle = dlopen(plugin->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *why = dlerror();
        *error = "cannot load plug-in " + quoted(plugin->path) + ": " + (why ? why : "not a shared library");
        return false;
    }
    auto system_version = entryPoint<guPluginVersionFunc>(handle, "guPluginSystemVersion");
    auto supported_version = entryPoint<guPluginVersionFunc>(handle, "guPluginSupportedVersion");
    auto get_rec = entryPoint<guGetPluginRecFunc>(handle, "guGetPluginRec");
    if (system_version == nullptr || supported_version == nullptr || get_rec == nullptr) {
        dlclose(handle);
        *error = quoted(plugin->path) + " is not a plug-in: its entry points are missing";
        return false;
    }
    plugin->system_version = system_version();
    plugin->supported_version = supported_version();
    // With the limits 1003 and 1007, a plug-in of system 1005 that supports 1003 passes; system
    // 1002 or 1008 is refused, and so is a supported version of 1008.
    if (plugin->system_version < kOldestSystemVersion ||
        plugin->system_version > kHostSystemVersion ||
        plugin->supported_version > kHostSystemVersion) {
        dlclose(handle);
        *error = quoted(plugin->path) + " needs plug-in system " + std::to_string(plugin->system_version) +
                 " (supported " + std::to_string(plugin->supported_version) + "); this host is " +
                 std::to_string(kHostSystemVersion);
        return false;
    }
    plugin->rec = get_rec();
    if (plugin->rec == nullptr || plugin->rec->plugin_id == nullptr) {
        dlclose(handle);
        *error = quoted(plugin->path) + " gave no plug-in record";
        return false;
    }
    // Only the first five characters count, so an id that merely begins with "input" makes an
    // input plug-in.
    plugin->is_input = strncmp(plugin->rec->plugin_id, "input", 5) == 0;
    // The handle is stored only on success. Each failure above has already closed it, so
    // unloadPlugin after a failed load does not close it twice.
    plugin->handle = handle;
    return true;
}

void unloadPlugin(Plugin *plugin)
{
    // rec points to what the plug-in returned, so it must not be used once the library is closed;
    // the reset clears it together with the handle.
    if (plugin->handle != nullptr) dlclose(plugin->handle);
    *plugin = Plugin();
}

bool setPluginDebugLevel(const Plugin &plugin, int level)
{
    using SetLevel = void (*)(int);
    // Unlike the three entry points loadPlugin insists on, this symbol is optional, and its
    // absence is reported only by the return value.
    auto set_level = entryPoint<SetLevel>(plugin.handle, "guSetDebugLevel");
    if (set_level == nullptr) return false;
    set_level(level);
    return true;
}

}  // namespace guhost
