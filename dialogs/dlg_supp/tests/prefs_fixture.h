// The preference dialogs' fixture: the dialog library in a test engine folder with a
// language of colour and unit names, over a settings file of the test's own that holds a
// section and comments the store does not know. The file is compared before and after
// through Python's configparser.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dlg_testutil.h"
#include "objects/settings/cfg_internal.h"
#include "vx/cfg.h"

namespace dlgtest {

inline LangFile PrefsLanguage(const std::string& id, const std::string& name, int number) {
    LangFile f = LangFile::Language(id, name, 0, number);
    f.Add(962, "Black").Add(963, "Red").Add(976, "Maroon").Add(975, "Yellow").Add(977, "Olive").Add(1073, "Blue")
        .Add(981, "Navy").Add(1091, "Cyan").Add(982, "Teal").Add(1041, "Green").Add(978, "Dark Green")
        .Add(1062, "Magenta").Add(980, "Purple").Add(979, "Grey").Add(1042, "Light Grey").Add(1038, "White")
        .Add(580, name + " system");
    return f;
}

class Preferences : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(PrefsLanguage("ENG", "English", 1033), "English");
        ini_ = dir_ + "/settings.ini";
        std::ofstream(ini_) << "; kept by every writer\n[Elsewhere]\nUnknown Key=stays\n\n";
        CFG_CloseLib();
        vx::cfg::ChooseSettingsFile(ini_);
        ASSERT_NE(DLG_GetInstance(), 0u);
    }
    void TearDown() override {
        os::dialog::SetDialogPresenter({});
        for (auto it = features_.rbegin(); it != features_.rend(); ++it) CFG_UIsetConfigure(it->first, it->second);
        CFG_CloseLib();
        CFG_ClearAllChanges();
        vx::cfg::ChooseSettingsFile("");
        Library::TearDown();
    }
    void Feature(int32_t id, uint32_t value) {
        features_.emplace_back(id, uint32_t(CFG_GetUIOverride(id)));
        ASSERT_EQ(CFG_UIsetConfigure(id, value), 0) << id;
    }
    // Writes the categories' records as the store writes them, so that a later write of
    // unchanged values changes nothing.
    void Canonical(std::initializer_list<CFG_Category> categories) {
        for (CFG_Category c : categories) ASSERT_EQ(CFG_SetDefaults(c, CFG_GetDefaults(c, 0), 1), 0) << c;
    }
    std::string Bytes() const {
        std::ifstream in(ini_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // "Section/Key" of every value that differs between two versions of the file, as
    // configparser reads them (added and removed keys too).
    std::set<std::string> Changed(const std::string& before, const std::string& after) const {
        const std::string a = dir_ + "/before.ini", b = dir_ + "/after.ini";
        std::ofstream(a) << before;
        std::ofstream(b) << after;
        const std::string cmd =
            "/usr/bin/python3 -c \"import configparser,sys\n"
            "def load(p):\n"
            "  c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str; c.read(p); return c\n"
            "x,y=load(sys.argv[1]),load(sys.argv[2])\n"
            "for s in set(x.sections())|set(y.sections()):\n"
            "  for k in set(x[s] if x.has_section(s) else [])|set(y[s] if y.has_section(s) else []):\n"
            "    if x.get(s,k,fallback=None)!=y.get(s,k,fallback=None): print(s+'/'+k)\n"
            "\" '" + a + "' '" + b + "'";
        std::set<std::string> out;
        FILE* p = popen(cmd.c_str(), "r");
        char line[512];
        while (p && fgets(line, sizeof line, p)) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            out.insert(s);
        }
        if (p) pclose(p);
        return out;
    }
    std::string ini_;
    std::vector<std::pair<int32_t, uint32_t>> features_;
    COM_GUI gui_{};
};

} // namespace dlgtest
