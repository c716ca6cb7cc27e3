// The base of the File, format and 3D pages: the tool pages' rows (measures, radio pairs,
// check boxes, colour rows) over settings records of their own, plus the small helpers
// those pages share (an integer edit with bounds, the override colour and invert rows).
#pragma once

#include <cstdint>
#include <string>

#include "tool_page.h"
#include "vx/cfg.h"

namespace vx::cdl {

inline CFG_FileSettings* FileSettings(uint32_t reload = 0) {
    return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, reload));
}

inline constexpr uint32_t kNoOverride = 0x8000000, kNoInvert = 2;

class SSettingsPage : public SToolPage {
public:
    SSettingsPage(int32_t templateId, int32_t helpId, uint32_t changeBits) : SToolPage(templateId, helpId) {
        changeBits_ = int32_t(changeBits);
    }
    void LoadSettings(int32_t reload) override { Load(uint32_t(reload)); }
    void StoreSettings() override { Store(); }
    virtual void Load(uint32_t reload) = 0;
    virtual void Store() = 0;

protected:
    int32_t Int(int32_t id, int32_t def) const;
    void SetInt(int32_t id, int32_t v) const;
    std::string Text(int32_t id) const;
    void SetText(int32_t id, const std::string& t) const;
    void Limit(int32_t id, int32_t chars) const;
    void Spin(int32_t id, int32_t lo, int32_t hi) const;
    void Mark() { MarkChanged(changeBits_); }
    // The invert row: a check box in its group's caption over two radios (2: none).
    void ShowInvert(int32_t box, int32_t first, int32_t second, int32_t value);
    int32_t ReadInvert(int32_t box, int32_t first, int32_t second) const;
    void InvertClicked(int32_t box, int32_t first, int32_t second);
    // The override colour: a check box enabling a colour combo (0x8000000: none).
    void ShowOverride(int32_t box, int32_t combo, uint32_t value);
    uint32_t ReadOverride(int32_t box, int32_t combo) const;
    void FillOverride(int32_t combo) const;
};

} // namespace vx::cdl
