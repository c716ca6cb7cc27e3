// Printing the shown document: the engine's print and fax dialogs, printing with the
// caller's settings or the stored ones, and printing one rectangle of the page.
#include <cstring>

#include "view_control.h"
#include "view_engine.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csu.h"

namespace vx::view {

using namespace os::com;

namespace {

// Returned without mapping, for a zoomMode that kZoomScales does not hold. It is negative, so it
// counts as a failure.
constexpr int32_t kInvalidParameters = -4;

struct Pair {
    int32_t from, to;
};
// zoomMode to the engine's print scale mode.
constexpr Pair kZoomScales[] = {{3, 1}, {6, 2}, {11, 3}, {12, 4}, {13, 5}};
// The stored print settings' bits to the API's values.
constexpr Pair kStoredModes[] = {{0x40, 1}, {0x20, 2}, {0x24, 4}, {0x80, 8}, {0x100, 16}, {0x200, 32}, {0x400, 64}};
// The results do not follow the order of the bits: 16 gives 4 but 8 gives 5. That is why this is a
// table and not a count of the bit's position.
constexpr Pair kStoredScales[] = {{1, 1}, {2, 2}, {4, 3}, {16, 4}, {8, 5}, {32, 6}, {64, 7}};
constexpr Pair kStoredOrientations[] = {{4, 1}, {1, 2}, {2, 3}, {8, 4}, {16, 5}};

// Matches the whole value, not single bits. In kStoredModes 0x24 has its own entry and gives 4,
// while 0x60 matches neither 0x40 nor 0x20 and gives -1. No table may hold -1 as a result, because
// callers read it as not found.
template <size_t N>
int32_t Lookup(const Pair (&table)[N], int32_t v) {
    for (const Pair& p : table)
        if (p.from == v) return p.to;
    return -1;
}

// The stamp switch of the settings set for one print call and put back on every way out.
class StampSwitch {
public:
    // Changes the settings object in place, so other users of it see the new value until the
    // destructor runs. Without settings nothing is switched and printing goes on.
    explicit StampSwitch(VARIANT_BOOL stamp)
        : settings_(static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))) {
        if (!settings_) return;
        saved_ = settings_->print;
        // The sign is kept, so VARIANT_TRUE is stored as -1.
        settings_->print = int32_t(int16_t(stamp));
    }
    // Runs after the return expression has been worked out, so the print call is over before the
    // old value comes back.
    ~StampSwitch() {
        if (settings_) settings_->print = saved_;
    }
    // A copy would write the saved value back a second time when it was destroyed, so copying is
    // ruled out.
    StampSwitch(const StampSwitch&) = delete;
    StampSwitch& operator=(const StampSwitch&) = delete;

private:
    CFG_WatermarkSettings* settings_;
    int32_t saved_ = 0;
};

} // namespace

#define VIEW_ENGINE_TEST                                                                          \
    if (!owner_->EngineReady()) return S_FALSE

HRESULT PrintPart::FaxDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_FaxDocument(owner_->Docwin()));
    });
}

HRESULT PrintPart::PrintDialog() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_PrintDocument(owner_->Docwin()));
    });
}

HRESULT PrintPart::PrintDocument(int32_t pageRange, int32_t firstPage, int32_t lastPage, int32_t numCopies,
                                 int32_t mode, VARIANT_BOOL bTile, int32_t zoomMode, int32_t orient,
                                 VARIANT_BOOL banner, VARIANT_BOOL stamp) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        // Checked before the stamp is touched, so a refused zoomMode leaves the settings alone.
        // For example 12 becomes scale 4, while 4 is not listed and ends the call.
        const int32_t scale = Lookup(kZoomScales, zoomMode);
        if (scale == -1) return kInvalidParameters;
        // The object needs a name: an unnamed temporary would put the old value back at the end of
        // this statement, before anything was printed. The early return below restores it too.
        StampSwitch keep(stamp);
        if (!owner_->CurrentPage()) return S_FALSE;
        return ctl::MapEngineResult(Engine().printDocumentWindow(owner_->DocwinId(), 0, 0, pageRange, firstPage,
                                                                 lastPage, numCopies, mode, int16_t(bTile), scale,
                                                                 orient, int16_t(banner)));
    });
}

HRESULT PrintPart::PrintArea(int32_t unitType, int32_t x1, int32_t y1, int32_t x2, int32_t y2, VARIANT_BOOL banner,
                             VARIANT_BOOL stamp) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // Held until the engine call has returned, as in PrintDocument. There is no test for a
        // page here; the engine's result decides.
        StampSwitch keep(stamp);
        return ctl::MapEngineResult(
            Engine().printAreaDocumentWindow(owner_->DocwinId(), unitType, x1, y1, x2, y2, int16_t(banner)));
    });
}

// Once the engine is ready the answer is enabled; neither the page nor Availability is asked.
HRESULT PrintPart::get_FaxDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!r) return E_POINTER;
        *r = VN_UI_ENABLED;
        return S_OK;
    });
}

HRESULT PrintPart::get_PrintDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!r) return E_POINTER;
        // Without a page the dialog is reported greyed with S_OK, and Availability is not asked.
        if (!owner_->CurrentPage()) {
            *r = VN_UI_GREYED;
            return S_OK;
        }
        return owner_->Availability(1032, r);
    });
}

// The caller gives only the pages; copies, mode, tiling, scale, orientation and banner come from
// the stored settings. The stamp setting is left as it stands, with no StampSwitch.
HRESULT PrintPart::SimplePrintDocumentEx(int32_t pageRange, int32_t firstValue, int32_t secondValue) {
    // No ready test: without a window the engine answers for itself.
    return ctl::MemberFrame([&]() -> HRESULT {
        const auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
        if (!p) return -1;
        // The orientation is read from the field called mode, and the print mode from printMode.
        // Stored values 0x24, 16 and 2 become mode 4, scale 4 and orientation 3. One value that is
        // missing from its table stops the print with -1, so nothing is printed with a guessed
        // setting.
        const int32_t mode = Lookup(kStoredModes, p->printMode), scale = Lookup(kStoredScales, p->scaleType),
                      orientation = Lookup(kStoredOrientations, p->mode);
        if (mode == -1 || scale == -1 || orientation == -1) return -1;
        // The copies are widened without a sign, so a stored 40000 stays 40000; tile and banner
        // keep theirs.
        return ctl::MapEngineResult(Engine().printDocumentWindow(
            owner_->DocwinId(), 0, 0, pageRange, firstValue, secondValue, int32_t(uint16_t(p->copies[0])), mode,
            int32_t(int16_t(p->tile)), scale, orientation, int32_t(int16_t(p->banner))));
    });
}

HRESULT PrintPart::SimplePrintDocument() {
    return ctl::MemberFrame([&]() -> HRESULT {
        const auto* p = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
        // The stored choice is turned round by 3 - choice: 0 becomes 3, 1 becomes 2 and 2 becomes
        // 1. Missing settings count as 0 here, but SimplePrintDocumentEx looks them up again and
        // returns -1 if they are still missing.
        const int32_t choice = p ? p->pageRange : 0;
        // The print library's last request: selection word, a word, then the first and last
        // page as 16-bit values. Without the library there is no request: all pages.
        int32_t first = 0, last = 0, range = 3 - choice;
        if (const auto* request = static_cast<const uint8_t*>(Engine().printRequest())) {
            // Copied byte by byte because the request is only known as raw memory; memcpy needs no
            // alignment and breaks no aliasing rule. Being signed, the page numbers keep their
            // sign when widened.
            int16_t f = 0, l = 0;
            std::memcpy(&f, request + 8, sizeof f);
            std::memcpy(&l, request + 10, sizeof l);
            first = f, last = l;
        } else {
            // The stored choice is dropped here, since there are no page numbers to go with it.
            range = VN_PRINT_ALL_PAGES;
        }
        // The called method opens a MemberFrame of its own, so the frames are nested on this path.
        return SimplePrintDocumentEx(range, first, last);
    });
}

} // namespace vx::view
