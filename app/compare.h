// The comparison window "frmCompare" with its own document and view controls.
#pragma once

#include <memory>
#include <string>

#include "app.h"

namespace rt {

// Compares two files in a form of its own. The owner sets CompareDocument.Path and calls Load,
// which binds each view to its document and starts kwCompare; that opens the files, imports layers
// and applies the colours. OverlayMode tells Resize whether to show one view or both side by side.
struct CompareWindow {
    explicit CompareWindow(MainWindow& owner);
    ~CompareWindow();
    MainWindow& main;
    std::unique_ptr<os::forms::Form> form;
    std::unique_ptr<os::activex::Container> container;
    Ctl QuorelDoc1, QuorelDoc2, CompareView1, CompareView2;
    bool OverlayMode = true;
    int32_t DocColor1 = 0xFF0000, DocColor2 = 255, lblDoc1Color = 0, lblDoc2Color = 0;
    std::string lblDoc1, lblDoc2;
    DocumentRecord CompareDocument;
    void Load();
    void kwCompare(const std::string& path1, const std::string& path2, bool overlay);
    void KWRect() {}
    void OverlayColours();
    void CompareRight();
    void CopyVisibleArea(Ctl& from, Ctl& to);
    void Resize();
    void ToolbarClick(const std::string& key);
    int32_t LayerOf(Ctl& doc, int32_t page, int16_t n);
    int32_t ShownPage(Ctl& view);

private:
    void SetColor(Ctl& view, int32_t layer, int32_t colour);
    void Show(bool visible, Ctl& view);
};

} // namespace rt
