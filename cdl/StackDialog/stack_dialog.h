// The stack host and its panes: a window that shows one of its child dialogs at a time over a
// placeholder, and the measurement pane base with the shared result record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "cdl_base.h"
#include "os/gmem.h"

namespace vx::cdl {

// The measurement result record the modelling plug-in fills: 176 bytes, little-endian, the
// kind at 0, then values 1 to 21 as doubles from byte 8. It travels as a global memory
// block (its handle fits the plug-in's 32-bit words); the window reads it no further than
// the block's size.
inline constexpr size_t kResultRecordBytes = 176;
struct MeasureResult {
    int32_t kind = 0;
    double v[22] = {};   // v[1] to v[21]; v[0] unused
};
MeasureResult ReadResult(const uint8_t* data, size_t size);
void WriteResult(const MeasureResult& r, uint8_t* data, size_t size);
// In place: lengths (1-11, 15-18), value 14 as a length or, with an area in 12, an area,
// 12 as an area, 13 and 19 as angles.
void ConvertResult(MeasureResult& r, int32_t toUnits, int32_t fromUnits, int32_t toAngle, int32_t fromAngle);
// The plug-in's own unit numbering for a pick: 2 cm, 3 m, 5 in, 6 ft, else mm.
int32_t ModelUnitsOf(int32_t answer);

class SStackHost;

class SStackPane : public SModelessDialog {
public:
    SStackPane(uint32_t templateId, SStackHost* host);
    bool OnInitDialog() override;
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnCreated() {}
    virtual void OnClose() {}
    virtual void Reset() {}
    virtual void SetUnits(int32_t units) { linearUnits = units; Redisplay(); }
    virtual void SetAngleUnits(int32_t units) { angleUnits = units; Redisplay(); }
    virtual void OnPick() {}
    virtual void Redisplay() {}
    virtual int32_t RequestPick() { return 0; }
    void QueryModelUnits();
    // The record as read, converted to the display units.
    MeasureResult Shown() const;
    MeasureResult Record() const;
    void SetKind(int32_t kind) const;
    // A value formatted with the host's accuracy.
    std::string Format(double v) const;
    uint32_t TemplateId() const { return templateId_; }

    SStackHost* host;
    os::gmem::HGLOBAL record = 0;
    int32_t modelUnits = 3, linearUnits = 1, angleUnits = 16;
};

class SStackHost : public SModelessDialog {
public:
    SStackHost(uint32_t templateId, HWND parent, int32_t placeholder);
    ~SStackHost() override;
    virtual SStackPane* CreatePane(uint32_t templateId) = 0;
    virtual void OnPaneShown(uint32_t templateId, bool shown) = 0;
    // 0 when the factory has no pane for the template.
    SStackPane* AddPane(uint32_t templateId);
    void ShowPane(uint32_t templateId);
    void HidePane(SStackPane* pane);
    SStackPane* Visible() const;
    SStackPane* PaneOf(uint32_t templateId) const;
    void DestroyPanes();

    os::gmem::HGLOBAL record = 0;
    int32_t accuracy = 3, linearUnits = 1, angleUnits = 16;
    int32_t pageId = 0, docwinId = 0;

protected:
    struct Entry {
        bool created = false, visible = false;
        uint32_t templateId = 0;
        std::unique_ptr<SStackPane> pane;
    };
    std::list<Entry> entries_;
    int32_t placeholder_;
};

} // namespace vx::cdl
