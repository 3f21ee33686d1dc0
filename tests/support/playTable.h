// The file names and templates every playing test runs through: names
// that would break out of naive quoting in each context a template can put
// them in, and what the stand-in player P must receive for each.
#ifndef GU_PLAY_TABLE_H
#define GU_PLAY_TABLE_H

#include <unistd.h>

#include <string>
#include <vector>

#include "guTestSupport.h"
#include "playerStandIn.h"

namespace gutest {

inline const std::vector<std::string> &hostileNames()
{
    static const std::vector<std::string> names = {
        "a b.wav",          "it's.wav",    "say \"hi\".wav",  "a;b.wav",           "$(touch PWNED).wav",
        "`touch PWNED`.wav", "new\nline.wav", "back\\slash.wav", "-dash.wav", "\xff\xfe.wav",
    };
    return names;
}

struct PlayTemplate {
    const char *text;
    int channels;
    bool gets_file;  // the last argument is the file itself
    // The arguments P receives for the name as the shell sees it.
    std::vector<std::string> (*args)(const std::string &name);
};

inline const std::vector<PlayTemplate> &playTemplates()
{
    static const std::vector<PlayTemplate> templates = {
        {"P %F", 1, true, [](const std::string &n) { return std::vector<std::string>{n}; }},
        {"P '%F'", 1, true, [](const std::string &n) { return std::vector<std::string>{n}; }},
        {"P \"%F\"", 1, true, [](const std::string &n) { return std::vector<std::string>{n}; }},
        {"P \"x%F0\"", 1, false, [](const std::string &n) { return std::vector<std::string>{"x" + n + "0"}; }},
        {"P -c %C -r %H %W", 2, true,
         [](const std::string &n) { return std::vector<std::string>{"-c", "2", "-r", "44100", n}; }},
        {"P %F | cat", 1, true, [](const std::string &n) { return std::vector<std::string>{n}; }},
        // An escaped backslash before a placeholder stays a backslash
        // before the name, and the quoting after it is still known.
        {"P \\\\%F \"\\\\%W\" \\\\%C\"%s x\"", 1, false,
         [](const std::string &n) { return std::vector<std::string>{"\\" + n, "\\" + n, "1" + n + " x"}; }},
    };
    return templates;
}

// The name a player gets: "./" before a leading dash.
inline std::string playedName(const std::string &name) { return name[0] == '-' ? "./" + name : name; }

// A folder holding a file of each hostile name (its bytes tell it apart),
// and stand-ins for P, cat and touch, the last a real touch so that a name
// that got run as a command would leave PWNED behind.
struct PlayBench {
    std::string dir;
    StandIns standins;

    explicit PlayBench(const std::string &name) : dir(scratchDir(name)), standins(dir + "/tools")
    {
        standins.addPlayer("P");
        standins.addTool("cat", "/bin/cat");
        standins.addTool("touch", "/usr/bin/touch");
        for (size_t i = 0; i < hostileNames().size(); i++)
            writeFile(dir + "/" + hostileNames()[i], contents(i));
    }
    static std::string contents(size_t i) { return "sample bytes of file " + std::to_string(i) + "\n"; }
    bool pwned() const { return access((dir + "/PWNED").c_str(), F_OK) == 0; }
};

}  // namespace gutest

#endif
