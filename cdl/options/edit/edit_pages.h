// The Edit group's pages: the rubout pen, the area eraser, cut and copy, and paste. They
// read no settings themselves: the options dialog hands each its part of the tool
// defaults record (take) and gets it back (give).
#pragma once

#include "tool_page.h"

namespace vx::cdl {

class SEditToolPage : public SToolPage {
public:
    SEditToolPage(int32_t templateId, int32_t helpId) : SToolPage(templateId, helpId) {
        changeBits_ = int32_t(kChangedEdit);
    }
    virtual void Take(const CFG_ToolSettings& t) = 0;
    virtual void Give(CFG_ToolSettings& t) const = 0;
    // The dialog hands the record over: nothing is read or written here.
    void LoadSettings(int32_t) override {}
    void StoreSettings() override {}
    void LoadTool(const CFG_ToolSettings& t) override { Take(t); }
    void StoreTool(CFG_ToolSettings& t) override { Give(t); }
};

} // namespace vx::cdl
