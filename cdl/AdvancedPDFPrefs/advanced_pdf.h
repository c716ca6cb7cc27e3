// The advanced PDF settings: whether PDF pages are colour managed, whether an image's own
// profile is used, the RGB and CMYK profiles (the colour folder's, and files added from
// elsewhere) and the rendering intent, kept in the File settings.
#pragma once

#include <cstdint>

#include "cdl_base.h"

namespace vx::cdl {

// A node of the colour library's profile lists (its layout: the library allocates them).
struct PdfProfileNode {
    int32_t isDefault;
    char path[260];
    char description[60];
    PdfProfileNode* next;
};

class SAdvancedPDFDlg : public SDialog {
public:
    explicit SAdvancedPDFDlg(HWND owner);
    ~SAdvancedPDFDlg() override;
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    void OnOK() override;

    // A profile file offered to a kind's list (0 RGB, 1 CMYK): appended when it is a profile
    // of that colour space; the kind's list control is filled again with it selected.
    bool AddProfile(int32_t kind, const char* path);
    void FillList(int32_t kind) const;
    void EnableByColourManagement() const;
    PdfProfileNode* List(int32_t kind) const { return kind == 0 ? rgb_ : cmyk_; }

    SStatic frame, profileGroup, rgbGroup, cmykGroup, intentLabel;
    SButton colourBox, embeddedBox, rgbAdd, cmykAdd, ok, cancel, help;
    SComboBox rgbList, cmykList, intentList;
    int32_t colourManagement = 1;
    int32_t useEmbeddedProfile = 1;
    int32_t renderingIntent = 0;
    int32_t changed = 0;

private:
    void Browse(int32_t kind);
    PdfProfileNode* rgb_ = nullptr;
    PdfProfileNode* cmyk_ = nullptr;
};

} // namespace vx::cdl
