// The options dialog: a list of option pages on the left (the node list, one row per node,
// children indented under their group) and the chosen page on the right under a title
// banner. Global mode edits the core's settings records; local modes edit one document
// window's view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opt_page.h"
#include "vx/com.h"
#include "vx/obj.h"

namespace vx::cdl {

// Control ids of template 505 and the dialog's private message.
enum : int32_t {
    kOptionsTemplate = 505, kTree = 10107, kBanner = 10108, kPageArea = 10109,
    kOk = 1, kCancel = 2, kHelp = 9, kSave = 10110, kReset = 10111, kSetAll = 10112,
};
inline constexpr uint32_t kShowNodeMessage = 0x8064;

// Group bits and their change bits.
enum : uint32_t {
    kGroupSystem = 1, kGroupFile = 2, kGroupTools = 4, kGroupFormats = 8, kGroupEdit = 16, kGroupView = 32,
    kGroup3D = 64,
    kChangedSystem = 0x400000, kChangedFile = 0x800000, kChangedEdit = 0x1000000, kChangedView = 0x2000000,
    kChangedTools = 0x4000000, kChangedFormats = 0x8000000, kChanged3D = 0x10000000,
};
// Modes the pages read.
enum : int32_t { kModeGlobal = 1, kModeFontRemap = 4, kModeView = 8, kModeSelection = 16 };

struct OptionNode {
    CInsertedDlg* page = nullptr;
    int32_t templateId = 0;
    CInsertedDlg* parent = nullptr;
    std::string label;
    std::string group;
};

class COptionsDlg {
public:
    COptionsDlg(int32_t global, COM_GUI* owner, uint32_t groups, int32_t start);
    ~COptionsDlg();
    static COptionsDlg* FromWindow(os::window::HWND w);

    intptr_t Run();
    int32_t BuildGroups(int32_t load, int32_t addNodes);
    void SaveGroups(int32_t force);
    int32_t AddNode(CInsertedDlg* page, CInsertedDlg* parent, const std::string& label, const std::string& group);
    int32_t ShowPage(int32_t index);
    void LayoutButtons();
    // A symbol file for the symbol and hotspot pages (shown on both when it loads).
    void SetSymbolFile(const char* name);
    void ShowSymbolFile(const char16_t* name);
    // Carries the view pages' changes to the document window (refresh bits of the mask),
    // and to every page of the document with 0x100.
    void ApplyView(int32_t threeD);
    void ApplyToAllPages();
    void Apply3D();
    // A page of the dialog by class name (NULL when its class is not registered).
    CInsertedDlg* Page(const char* className) const;
    // The page shown first; NULL shows none.
    void SetFirstPage(CInsertedDlg* p) {
        firstPage_ = p;
        firstChosen_ = true;
    }
    const std::vector<std::unique_ptr<CInsertedDlg>>& AllPages() const { return pages_; }
    size_t NodeCount() const { return nodes_.size(); }
    // Takes the nodes of a page's template out of the list (before the dialog runs).
    void RemoveNode(int32_t templateId);
    COM_GUI* Owner() const { return owner_; }
    static intptr_t Proc(os::window::HWND d, uint32_t m, uintptr_t wp, intptr_t lp);

    // Read by the pages.
    int32_t mode = 0;
    VXLPARAM map = 0;
    int32_t colourMode = 0;
    // The view's display record (view property 35) the samples draw their colours through.
    VXLPARAM display = 0;
    OBJ_Object* docWin = nullptr;
    OBJ_Object* currentPage = nullptr;
    OBJ_Object* editLayer = nullptr;
    int32_t layerFlag = 0;
    uint32_t changeMask = 0;
    int32_t global = 0;
    uint32_t groups = 0;
    int32_t start = 0;
    bool languageChanged = false;   // set by the Interface page's store
    // The local Tools group's records: the selection's attribute block and the tool record
    // the pages read it through.
    std::vector<uint8_t> localParms, localRecord;

private:
    bool Init(os::window::HWND d);
    bool Command(int32_t id, int32_t code);
    bool OkProcessing();
    void CreateAllPages();

    os::window::HWND hwnd_ = 0;
    COM_GUI* owner_ = nullptr;
    std::vector<OptionNode> nodes_;
    int32_t current_ = -1;
    os::window::Rect pageRect_{};
    CInsertedDlg* firstPage_ = nullptr;
    bool firstChosen_ = false;
    std::vector<std::unique_ptr<CInsertedDlg>> pages_;
    bool ownMap_ = false;
};

// A Tools or Edit page of the global table, for the local groups of an edit layer.
struct LocalToolsRow {
    const char* page;
    int32_t label, gate;
    uint32_t bit;   // the page's bit in the layer kinds' table
    bool line, fill;
    std::vector<int32_t> starts;
};
void LocalToolsGroup(COptionsDlg& dlg, const std::vector<LocalToolsRow>& rows, int32_t load, int32_t addNodes);
void LocalEditGroup(COptionsDlg& dlg, const std::vector<LocalToolsRow>& rows, int32_t load, int32_t addNodes);

// The group routines' tables (one file per concern: the groups, the system and view pages).
void BuildGroup(COptionsDlg& dlg, uint32_t bit, int32_t load, int32_t addNodes, int32_t force);
int32_t GroupFeature(uint32_t bit);
uint32_t GroupChangeBit(uint32_t bit);
// The plain page of a group's template among the dialog's pages.
CInsertedDlg* GroupPageOf(const std::vector<std::unique_ptr<CInsertedDlg>>& pages, int32_t templateId);
// The window classes of the pages' own controls.
void RegisterPageWindowClasses();
// The build and save order of the groups.
extern const uint32_t kGroupOrder[7];
// Every page class the dialog makes, whatever groups are shown.
extern const char* const kPageClasses[];
extern const size_t kPageClassCount;

} // namespace vx::cdl
