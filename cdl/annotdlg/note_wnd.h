// The note window: a small window over a document view showing a PDF note's title, date and
// text, which writes its place and size back into the note element when it closes.
#pragma once

#include <cstdint>
#include <string>

#include "cdl_base.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/eel.h"
#include "vx/mpl.h"

namespace vx::cdl {

// The longest note text or title taken from a record; PDF notes are far shorter.
inline constexpr size_t kNoteTextMax = 32767;

// The record as the window takes it: the fixed fields, and wide copies of its three texts,
// each read no further than the record says it holds.
struct NoteCopy {
    EEL_EXTENDED record{};
    std::u16string text, title, face;
};
NoteCopy CopyNoteRecord(const EEL_EXTENDED& record);

// The note's date: its calendar fields normalised (64-bit, no overflow) and written day
// first, "%02d/%02d/%02d" of day, month 1-12 and the full year.
std::string NoteDateText(const int32_t date[9]);
// The hue-lightness-saturation lightness of a 0x00BBGGRR colour on the scale 0-240.
int32_t NoteLightness(uint32_t colour);

// The read-only rich text of the note; it tells its window of focus and of Escape.
class SNoteEdit : public SWnd {
public:
    void Subclass(HWND edit);

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    os::window::WndProc base_ = nullptr;
};

class SNoteWnd : public SModelessDialog {
public:
    explicit SNoteWnd(HWND owner);
    ~SNoteWnd() override;
    // Steps of the build: defaults, the map, the record copied, position, size, texts, colours.
    void Build(COM_GUI* gui, EEL_OBJECT* element);
    bool OnInitDialog() override;
    bool OnCommand(int32_t id, int32_t code) override;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) override;
    void OnCancel() override { Close(); }
    void OnOK() override {}
    void PostNcDestroy() override { delete this; }
    // The element's state cleared, corner and size written back, the window gone.
    void Close();

    // The caption band inside the frame (window coordinates), and its bitmap for a state
    // (0 inactive, 1 active), drawn when missing or when the band changed.
    os::window::Rect CaptionRect() const;
    os::gdi::HBITMAP CaptionBitmap(int32_t active);
    void DiscardCaption();
    os::window::Rect CloseButtonRect() const;   // inside the caption band

    MPL_Map map{};
    bool haveMap = false;
    MPL_Rect range{};   // the view's extended work range, which corners and sizes keep within
    SNoteEdit text;
    int32_t captionState = -1;
    int32_t width = 0, height = 0, x = 0, y = 0;
    bool fitToText = false;
    std::u16string title = u"Annotation", date, note;
    os::gdi::COLORREF captionColour = 0xB4FFFF, captionTextColour = 0;
    os::window::Rect cachedCaption{};
    os::gdi::HBITMAP bitmaps[2] = {0, 0};
    os::Handle titleFont = 0, dateFont = 0;
    int32_t naturalWidth = 0, naturalHeight = 0;
    os::gdi::COLORREF background = 0xB4FFFF;
    os::controls::CharFormat format;
    EEL_OBJECT* element = nullptr;

private:
    void MakeFonts();
    void DrawCaption(os::gdi::HDC dc, const os::window::Rect& band, int32_t active) const;
    void SetCaptionState(int32_t state);
    void StoreCorner();
    os::window::Point CornerInOwner() const;
    MPL_Point ToXwork(os::window::Point p) const;
    bool Track(uint32_t m, intptr_t lp);
    int32_t drag_ = 0;                      // the hit code being dragged, 0 none
    os::window::Point dragFrom_{};
    os::window::Rect dragRect_{};
};

// The open note windows, oldest first (tests).
size_t NoteWindowCount();
SNoteWnd* NoteWindow(size_t index);

} // namespace vx::cdl

extern "C" int32_t iCDL_Extended(COM_GUI* gui, EEL_OBJECT* element);
