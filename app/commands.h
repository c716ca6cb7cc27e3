// The typed-command table: its rows, the searches the key handler makes over them, and the
// shared bits of the drawing and edit commands (feature interfaces, error passing).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/com.h"
#include "os/forms.h"

namespace rt {

class kwCommand {
public:
    std::string Key, Command{std::string(1, '\0')}, Options, Help;
    bool GetPoints = false, HasSubCmds = false;
    // Assigning asks the handler first; a handler that cancels keeps the old value.
    std::function<void(bool* cancel, const os::com::Variant& oldValue, const os::com::Variant& newValue)> ValChanged;
    const os::com::Variant& PropValue() const { return value_; }
    void SetPropValue(const os::com::Variant& v);

private:
    os::com::Variant value_;
};

class kwCommands {
public:
    kwCommand& Add(const std::string& CmdName, const std::string& cmdOptions, const std::string& cmdHelp,
                   bool RequiresPoints, bool HasSubCmds);
    kwCommand* Item(int index);               // from 1
    kwCommand* Item(const std::string& key);
    int Count() const { return int(rows_.size()); }
    void Remove(int index);
    void Remove(const std::string& key);
    int ParseCommand(const std::string& incmd);
    bool IsCommand(const std::string& incmd);
    bool IsLegalCharacter(const std::string& incmd) const;
    bool ParseSubCommand(const std::string& incmd, const std::string& SubCmd);
    std::string GetCommands(const std::string& incmd) const;
    bool HasActiveCmd();
    void ClearActiveCmd() {}
    // The row the last search matched; an empty row when none did.
    kwCommand& ActiveCommand();

private:
    std::vector<std::unique_ptr<kwCommand>> rows_;
    kwCommand* active_ = nullptr;
    kwCommand empty_;
};

// "frmCommands": the table as a report list.
struct CommandsWindow {
    std::unique_ptr<os::forms::Form> form;
    std::vector<std::pair<std::string, std::string>> ListView1;   // text (and key), description
    os::window::HWND list = 0, exit = 0;                          // the report list and "Exit"
    bool dropped = false;                                         // "Exit" pressed: loaded again at the next show
};

// The 41 rows in the order the main window adds them.
void FillCommandTable(kwCommands& table);

// ---- shared by the command files ----
namespace iid {
inline constexpr const char* DocContents = "{E1628B11-9655-11D1-8114-020701190C00}";
inline constexpr const char* DocProperties = "{E1628B12-9655-11D1-8114-020701190C00}";
inline constexpr const char* ActivePage = "{A26D0E01-8D16-11D1-810B-020701190C00}";
inline constexpr const char* LayerDisplay = "{A26D0E06-8D16-11D1-810B-020701190C00}";
inline constexpr const char* Miscellaneous = "{A26D0E07-8D16-11D1-810B-020701190C00}";
inline constexpr const char* PrintView = "{A26D0E03-8D16-11D1-810B-020701190C00}";
inline constexpr const char* ScaleScroll = "{A26D0E04-8D16-11D1-810B-020701190C00}";
inline constexpr const char* SimplifyView = "{A26D0E05-8D16-11D1-810B-020701190C00}";
inline constexpr const char* RasterTools = "{22B7B2BF-4EFA-11D2-81FC-0000D1108734}";
inline constexpr const char* RasterBatch = "{22B7B2C0-4EFA-11D2-81FC-0000D1108734}";
inline constexpr const char* Markup = "{CA5948F7-E0F8-11D1-9A59-0000929B58F0}";
inline constexpr const char* UserTools = "{CA5948F9-E0F8-11D1-9A59-0000929B58F0}";
inline constexpr const char* VectorEdit = "{CA5948FE-E0F8-11D1-9A59-0000929B58F0}";
inline constexpr const char* VectorProperties = "{CA5948FF-E0F8-11D1-9A59-0000929B58F0}";
// The markup control has no group functions yet: calls through it raise and are passed over.
inline constexpr const char* GroupFunctions = "{CA5948FD-E0F8-11D1-9A59-0000929B58F0}";
inline constexpr const char* ViewExt = "{C1BF456F-AB54-11D4-B22B-0000929B7891}";
inline constexpr const char* MeasWin = "{C3046A10-F09A-11D5-B28E-0001032FEFD8}";
} // namespace iid

template <class F>
void PassOver(F&& f) {
    try {
        f();
    } catch (const os::forms::Error&) {
    }
}
int32_t VariantI4(const os::com::Variant& v);
double VariantR8(const os::com::Variant& v);

} // namespace rt
