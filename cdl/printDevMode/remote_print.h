// The remote print options of a remote printer: scale, output format, banner and timestamp.
#pragma once

#include <string>

#include "cdl_base.h"

namespace vx::cdl {

class SRemotePrintDlg : public SDialog {
public:
    explicit SRemotePrintDlg(HWND parent) : SDialog(451, parent) {}
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int32_t id, int32_t code) override;

    std::string scaleChoices;   // the printer record's comma-separated list (256)
    std::string scale;          // 20
    std::string banner;         // 80; "none" offers none
    int32_t timestamp = -1;     // -1 not offered
    int32_t format = 0;         // an engine format id
    std::string printer;        // the title

private:
    SComboBox scales_, formats_;
};

} // namespace vx::cdl
