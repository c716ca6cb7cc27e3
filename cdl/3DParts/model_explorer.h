// The parts and assemblies explorer: the structure of the 3D model of a document window in a
// tree, asked of the solid-model plug-in for solid-model pages and of the exchange plug-in
// for every other 3D page; selection and visibility in the tree are told to the same plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cdl_tool_window.h"
#include "cdl_tree.h"
#include "os/controls.h"
#include "os/gmem.h"
#include "tab_ctrl.h"
#include "vx/com.h"

namespace vx::cdl {

enum : int32_t { kNodeDocument = 1, kNodeAssembly = 2, kNodePart = 3, kNodeFace = 4 };
enum : int32_t { kExplorerTree = 5800, kExplorerTab = 5801 };
// The context menu's commands.
enum : uint32_t {
    kCmdHide = 1599, kCmdShow = 1598, kCmdShowAll = 1594, kCmdHideAll = 1595, kCmdToggle = 1600,
    kCmdTransformationWin = 1592, kCmdTransformReset = 1567,
};

struct ExplorerNode {
    int32_t id = 0, kind = 0;
    uint8_t shown = 1;
    std::string name;
    bool loaded = false;   // its children were asked for
};

// The solid-model plug-in's structure block: parts with their face type codes, or, for a
// model without parts, the model's own faces.
struct SolidStructure {
    std::vector<int32_t> parts;
    std::vector<std::vector<int32_t>> faces;   // per part, or one list when there are no parts
};
// nullopt when a count is negative or runs past the block.
std::optional<SolidStructure> ParseSolidStructure(const uint8_t* data, size_t size);

// An answer of the exchange plug-in (commands 0 to 3): entries, with kinds and names for
// commands 0 and 1. Every block the record names is freed once, names first; nullopt when
// the record has entries without an id array or a block is shorter than the count.
struct ExchangeEntry {
    int32_t id = 0, kind = 0;
    std::string name;
};
std::optional<std::vector<ExchangeEntry>> TakeExchangeAnswer(int32_t record[14], bool withKinds);

// What the context menu removes for a selection; `none` when there is no menu.
struct MenuFacts {
    bool solid = false;
    int32_t selected = 0;             // items selected
    bool rootOnly = false;            // the one selected item is the root
    bool otherKind = false;           // a selected item (or the one) is neither part nor assembly
    int32_t shown = 0, hidden = 0;    // among the selected parts and assemblies, or the tree's for the root
};
struct MenuPrune {
    bool none = false;
    std::set<uint32_t> removed;
};
MenuPrune ExplorerMenuPrune(const MenuFacts& facts);

class SModelExplorerWnd;

class SPartsAndAssemblyTree : public STreeCtrl {
public:
    ~SPartsAndAssemblyTree() override;
    void Subclass(HWND tree, SModelExplorerWnd* owner);
    void CreateImageLists();
    os::controls::HTREEITEM Insert(os::controls::HTREEITEM parent, const std::string& text, int32_t image,
                                   int32_t stateImage, bool button, ExplorerNode node);
    ExplorerNode* NodeOf(os::controls::HTREEITEM item) const;
    int32_t StateImage(os::controls::HTREEITEM item) const;
    void SetStateImage(os::controls::HTREEITEM item, int32_t image) const;
    // Selected as the plug-in says, without telling it back.
    void MarkSelected(os::controls::HTREEITEM item) const;
    os::controls::HTREEITEM Root() const;
    os::controls::HTREEITEM Child(os::controls::HTREEITEM item) const;
    os::controls::HTREEITEM NextSibling(os::controls::HTREEITEM item) const;
    os::controls::HTREEITEM ParentOf(os::controls::HTREEITEM item) const;
    // Every item in pre-order.
    std::vector<os::controls::HTREEITEM> All() const;
    os::controls::HTREEITEM FindById(int32_t id, bool directChildrenOfRoot) const;
    void RebuildSelection();
    void DeleteAll();

    std::vector<os::controls::HTREEITEM> selection;   // as after the last selection change
    os::controls::HIMAGELIST images = 0, states = 0;

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    std::vector<std::unique_ptr<ExplorerNode>> nodes_;
    SModelExplorerWnd* owner_ = nullptr;
    os::window::WndProc chained_ = nullptr;
};

class SModelExplorerWnd : public SToolWindow<SModelessDialog> {
public:
    SModelExplorerWnd(HWND parent, OBJ_Object* docwin, OBJ_Object* page);
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnTextsChanged() override;
    void OnUpdate() override;
    void OnItemRefresh() override;
    void Close() override;

    // A click on a state image or Space on a part: shown and hidden switch.
    void ToggleItem(os::controls::HTREEITEM item);
    void ContextMenu(os::window::Point screen);
    MenuFacts FactsOfSelection() const;
    // Decided on the active document window's page, or the stored one.
    bool ActiveSolid() const;

    STabCtrl tab;
    SPartsAndAssemblyTree tree;
    int32_t pageId = 0, docwinId = 0;

private:
    void Layout();
    void Fill();
    void FillExchange();
    void FillSolid();
    void LoadChildren(os::controls::HTREEITEM item);
    void ExpandLoading(os::controls::HTREEITEM item);
    void InsertEntries(os::controls::HTREEITEM parent, const std::vector<ExchangeEntry>& entries, bool shown);
    void ApplyExchangeState(bool showAllWhenNoneHidden);
    void ApplySolidState(bool showAllWhenNoneHidden);
    void OnSelChanged(const os::controls::NmTreeView& n);
    void SelectInPlugin(os::controls::HTREEITEM item, bool select, bool solid);
    void DeselectFaces();
    // Shown or hidden as wanted: one request per item whose state differs.
    void SetShown(os::controls::HTREEITEM item, bool shown, bool solid, bool withDescendants);
    void ShowHide(bool shown, bool all);
    void Toggle();
    int32_t ExchangeShow(int32_t id, bool hide);
    void MarkTree(os::controls::HTREEITEM item, bool shown, bool descendants);
};

// The open explorer (tests).
SModelExplorerWnd* ModelExplorer();

} // namespace vx::cdl

extern "C" int32_t iCDL_PartsAndAssemblyExplorer(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);
