// The batch print dialog: the open dialog with a list of the chosen files under it, each
// opened as an engine document at once so its pages are counted, printed together in the
// list's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cdl_base.h"
#include "os/dialog.h"

struct OBJ_Object;

namespace vx::cdl {

class CBatchPrintDlg;

// A report list that sorts by a clicked heading (numbers, dates, then texts), shows the
// direction by an arrow beside the heading, and deletes and moves rows from its context
// menu. Each row keeps a copy of its texts as its item data, which the sort compares.
class SSortListCtrl : public SWnd {
public:
    struct RowRecord {
        std::vector<std::string> texts;
        intptr_t previous = 0;   // the item data the row had before
    };
    ~SSortListCtrl() override;
    void Subclass(HWND list, CBatchPrintDlg* owner);
    void EnableHeaderArrows(bool on, int32_t column);
    void SetRowTexts(int32_t row, const std::vector<std::string>& texts);
    void FreeRowRecords();
    void AddExtendedStyles() const;
    void InsertColumn(int32_t index, const std::string& caption, int32_t width, int32_t fmt);
    // A heading's click: ascending for a new column, the other way for the same one.
    void SortBy(int32_t column);
    // The context menu's commands and the Delete key.
    void DeleteSelected();
    void Move(int32_t command);
    void Exchange(int32_t a, int32_t b) const;
    // <0, 0, >0: numbers as numbers, dates as dates, else code unit by code unit.
    static int32_t Compare(const std::string& a, const std::string& b);
    std::string Text(int32_t row, int32_t column) const;
    int32_t Count() const;

    int32_t ascending = 0;
    int32_t arrowsShown = 0;
    int32_t sortColumn = 0;
    int32_t upImage = 0, downImage = 1;

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    static int32_t CompareRows(intptr_t a, intptr_t b, intptr_t self);
    void ContextMenu(int32_t x, int32_t y);
    void RewriteHeadings() const;
    os::window::WndProc base_ = nullptr;
    CBatchPrintDlg* owner_ = nullptr;
    std::vector<std::string> captions_;
};

class CBatchPrintDlg {
public:
    CBatchPrintDlg();
    ~CBatchPrintDlg();
    // The modal run: ends with Print or Cancel.
    void DoModal();

    // The row's document leaves the list (a row was deleted); its pages leave the total.
    void RowDeleted(const std::string& path, const std::string& pagesText);

    // What the tests look at while the dialog runs.
    static CBatchPrintDlg* Running();
    HWND Template() const { return child_; }
    HWND FileDialog() const { return dialog_; }
    SSortListCtrl& List() { return list_; }
    OBJ_Object* Documents() const { return documents_; }
    int32_t FileCount() const { return files_; }
    int32_t PageCount() const { return pages_; }

private:
    static intptr_t HookProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    void OnInitDialog(HWND child);
    void OnSize();
    bool OnFileNameOK(const os::dialog::OpenFileName* ofn);
    void OnPrint();
    void OnDestroy();
    void AddRow(const std::string& path, int32_t pages);
    void ShowTotals();
    void PutInRowOrder();
    int32_t FindDocument(const std::string& path) const;

    SStatic group_, pageTotal_, fileTotal_;
    SButton help_, cancel_, options_, print_;
    SSortListCtrl list_;
    std::vector<std::string> chosen_;
    int32_t files_ = 0;
    int32_t pages_ = 0;
    OBJ_Object* documents_ = nullptr;
    HWND child_ = 0, dialog_ = 0;
};

} // namespace vx::cdl
