// Loading a plug-in file the way the plug-in host does: dlopen, the three
// entry points, the version check, and the record.
#ifndef GUHOST_PLUGIN_H
#define GUHOST_PLUGIN_H

#include <string>

#include "../guMpeg/guPlugin.h"

namespace guhost {

// Host side of the plug-in system: this host is version 1007 and takes
// plug-ins built for systems 1003 to 1007.
constexpr int kHostSystemVersion = 1007;
constexpr int kOldestSystemVersion = 1003;

struct Plugin {
    void *handle = nullptr;
    std::string path;
    int system_version = 0;
    int supported_version = 0;
    const guPluginRec *rec = nullptr;
    bool is_input = false;
};

// Where plug-in files are looked up: --plugin-dir, else $GU_PLUGIN_DIR,
// else the folder holding the guhost executable, never the current
// folder; false when none of them is known.
void setPluginDir(const std::string &dir);
bool pluginDir(std::string *dir);
// A name with a '/' as it stands, any other in that folder (".so" added
// when only that names a file); false with the one-line reason.
bool resolvePluginPath(const std::string &name, std::string *path, std::string *error);

// Loads and checks a plug-in; on failure returns false with a one-line
// reason in *error.
bool loadPlugin(const std::string &name, Plugin *plugin, std::string *error);
void unloadPlugin(Plugin *plugin);

// Sets the plug-in library's debug level when the plug-in exports its
// setter; returns false when it does not.
bool setPluginDebugLevel(const Plugin &plugin, int level);

}  // namespace guhost

#endif
