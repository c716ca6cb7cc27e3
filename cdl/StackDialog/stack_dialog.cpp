/*
 * Keeps a group of child dialogs over one placeholder, with at most one marked visible, and turns
 * a shared result block into values for display. A pane copies the host's block handle and units
 * while it is being created, so the host has to set them before AddPane. After that ShowPane
 * switches between panes by template id. Shown() reads the block afresh and converts it from model
 * to display units, so the block itself stays in model units.
 */
#include "stack_dialog.h"

#include <algorithm>
#include <cstring>

#include "cdl_supp.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace og = os::gmem;

MeasureResult ReadResult(const uint8_t* data, size_t size) {
    MeasureResult r;
    if (!data) return r;
    size = std::min(size, kResultRecordBytes);
    if (size >= 4) std::memcpy(&r.kind, data, 4);
    for (int i = 1; i <= 21; ++i) {
        // Value i starts at 8 + 8 * (i - 1): value 1 at byte 8, value 21 at 168, ending at 176. A
        // value that doesn't fit wholly into size is skipped and stays 0.
        const size_t at = 8 + 8 * size_t(i - 1);
        if (at + 8 <= size) std::memcpy(&r.v[i], data + at, 8);
    }
    return r;
}

void WriteResult(const MeasureResult& r, uint8_t* data, size_t size) {
    if (!data) return;
    size = std::min(size, kResultRecordBytes);
    if (size >= 4) std::memcpy(data, &r.kind, 4);
    for (int i = 1; i <= 21; ++i) {
        const size_t at = 8 + 8 * size_t(i - 1);
        if (at + 8 <= size) std::memcpy(data + at, &r.v[i], 8);
    }
}

namespace {
double Convert(double v, int32_t to, int32_t from) {
    MPL_Meas s{from, v}, d{to, 0};
    MPL_XlatMEAStoMEAS(&s, &d, nullptr);
    return d.value;
}
} // namespace

void ConvertResult(MeasureResult& r, int32_t to, int32_t from, int32_t toAngle, int32_t fromAngle) {
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18}) r.v[i] = Convert(r.v[i], to, from);
    // A value in 12 decides how 14 is read. For areas, 32 is added to both length unit codes.
    // Values 20 and 21 are left unconverted.
    const bool area = r.v[12] != 0;
    r.v[14] = area ? Convert(r.v[14], to + 32, from + 32) : Convert(r.v[14], to, from);
    r.v[12] = Convert(r.v[12], to + 32, from + 32);
    r.v[13] = Convert(r.v[13], toAngle, fromAngle);
    r.v[19] = Convert(r.v[19], toAngle, fromAngle);
}

int32_t ModelUnitsOf(int32_t answer) {
    switch (answer) {
    case 2: return 2;
    case 3: return 4;
    case 5: return 1;
    case 6: return 5;
    default: return 3;
    }
}

// ---- the pane ----

SStackPane::SStackPane(uint32_t templateId, SStackHost* h) : SModelessDialog(templateId, h ? h->Handle() : 0), host(h) {}

bool SStackPane::OnInitDialog() {
    SDialog::OnInitDialog();
    if (host) record = host->record, linearUnits = host->linearUnits, angleUnits = host->angleUnits;
    return true;
}

MeasureResult SStackPane::Record() const {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!record || !og::Read(record, &data, &size)) return {};
    return ReadResult(data, size);
}

MeasureResult SStackPane::Shown() const {
    MeasureResult r = Record();
    ConvertResult(r, linearUnits, modelUnits, angleUnits, 16);
    return r;
}

// Writes the first four bytes straight into the block, so the values behind the kind stay as they
// are.
void SStackPane::SetKind(int32_t kind) const {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (record && og::Read(record, &data, &size) && size >= 4) std::memcpy(const_cast<uint8_t*>(data), &kind, 4);
}

std::string SStackPane::Format(double v) const {
    char16_t out[64] = {};
    cdl_FormatDouble(out, 64, v, host ? host->accuracy : 3);
    return Utf8(out);
}

void SStackPane::QueryModelUnits() {
    if (host) modelUnits = ModelUnitsOf(ACIS_PreProcess(34, host->pageId, 1, 0));
}

// ---- the host ----

SStackHost::SStackHost(uint32_t templateId, HWND parent, int32_t placeholder)
    : SModelessDialog(templateId, parent), placeholder_(placeholder) {}

SStackHost::~SStackHost() { DestroyPanes(); }

SStackPane* SStackHost::AddPane(uint32_t templateId) {
    // The entry is added before the pane is created and stays if that fails. Its created flag is
    // then false, and ShowPane and DestroyPanes skip it.
    entries_.push_back(Entry{});
    Entry& e = entries_.back();
    e.templateId = templateId;
    e.pane.reset(CreatePane(templateId));
    if (!e.pane || !e.pane->Create() || !e.pane->Handle()) return nullptr;
    ow::Rect r;
    ow::GetWindowRect(Item(placeholder_), &r);
    ow::Point p{r.left, r.top};
    ow::ScreenToClient(hwnd_, &p);
    ow::SetWindowPos(e.pane->Handle(), 0, p.x, p.y, 0, 0, ow::SWP_NOSIZE | ow::SWP_NOZORDER | ow::SWP_NOACTIVATE);
    ow::EnableWindow(e.pane->Handle(), true);
    e.pane->OnCreated();
    e.created = true;
    return e.pane.get();
}

SStackPane* SStackHost::Visible() const {
    for (const Entry& e : entries_)
        if (e.visible) return e.pane.get();
    return nullptr;
}

SStackPane* SStackHost::PaneOf(uint32_t templateId) const {
    for (const Entry& e : entries_)
        if (e.templateId == templateId) return e.pane.get();
    return nullptr;
}

void SStackHost::HidePane(SStackPane* pane) {
    for (Entry& e : entries_)
        if (e.pane.get() == pane && e.visible) {
            // OnHide runs while the pane's window is still shown, and the host hears of it only
            // after the flag is cleared.
            pane->OnHide();
            ow::ShowWindow(pane->Handle(), ow::SW_HIDE);
            e.visible = false;
            OnPaneShown(e.templateId, false);
        }
}

void SStackHost::ShowPane(uint32_t templateId) {
    Entry* want = nullptr;
    for (Entry& e : entries_)
        if (e.templateId == templateId) {
            want = &e;
            break;
        }
    // The current pane is hidden even if the wanted one is unknown or was never created, so
    // nothing is visible then. Showing the visible pane again runs its OnHide and OnShow too.
    if (SStackPane* v = Visible()) HidePane(v);
    if (!want || !want->created) return;
    ow::ShowWindow(want->pane->Handle(), ow::SW_SHOW);
    ow::InvalidateRect(want->pane->Handle(), nullptr, true);
    ow::UpdateWindow(want->pane->Handle());
    want->pane->OnShow();
    want->visible = true;
    OnPaneShown(templateId, true);
}

// Panes that were never shown get OnHide as well. The list is emptied at the end, so a second
// call, as from a destructor after WM_DESTROY, does nothing.
void SStackHost::DestroyPanes() {
    for (Entry& e : entries_)
        if (e.created && e.pane) {
            e.pane->OnHide();
            e.pane->OnClose();
            if (e.pane->Handle()) ow::DestroyWindow(e.pane->Handle());
        }
    entries_.clear();
}

} // namespace vx::cdl
