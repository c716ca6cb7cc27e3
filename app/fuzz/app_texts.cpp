// Command lines, file names and the settings file as outside input: the path rules, the
// splitter and the command line never read past their text, and the settings reader takes
// any file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const rt::OstrelSYS& s = rt::OstrelSYS::Instance();
    const rt::CommandLine cl = rt::ParseCommandLine(text);
    if (cl.file.size() > text.size()) __builtin_trap();
    std::vector<std::string> parts;
    const int n = rt::SplitString(text, parts, "|;");
    if (n < 0 || size_t(n) != parts.size() || size_t(n) > text.size()) __builtin_trap();
    s.GetExtension(text);
    s.GetTitle(text);
    s.GetFolder(text);
    s.GetRoot(text);
    s.SkipRoot(text);
    s.BuildPath2(text, text);
    s.GetCommonPath(text, "C:\\a\\b");
    if (s.CompactPathByChars(text, 20).size() > 20) __builtin_trap();
    s.MatchSpec(text, "*.tif;?a*");
    rt::KWStripDrive(text);
    // The same bytes as the user's settings file.
    static const std::string dir = [] {
        const std::string d = vxtest::MakeProcessTempDir("app-fuzz-");
        setenv("XDG_CONFIG_HOME", d.c_str(), 1);
        rt::SetProgramFolder(d);
        return d;
    }();
    std::string folder = rt::UserFolder();
    rt::MakeFolder(folder);
    std::ofstream(rt::SettingsFilePath(), std::ios::binary) << text;
    rt::Settings settings;
    rt::ReadSettingsFile(&settings);
    if (settings.SourceDir.size() > 254) __builtin_trap();
    return 0;
}
