// Between the window table (window.cpp) and the modules that extend windows: styles and
// window data, non-client layout, MDI, scroll bars, input routing, dropped files, controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/window.h"

namespace os::window::detail {

// Per-window data kept beside the window table (window_data.cpp).
struct Extra {
    uint32_t style = 0, exStyle = 0;
    uintptr_t id = 0;
    Handle instance = 0;
    intptr_t userData = 0;
    std::vector<uint8_t> bytes;   // the class's window bytes
    WndProc proc = nullptr;       // set when subclassed
    uint64_t z = 0;               // larger is nearer the top among siblings
    Rect normal;                  // placement before maximising or minimising
    bool hasNormal = false;
    uint64_t activated = 0;       // when it was last made active (0: never)
};
Extra* ExtraOf(HWND window);
WndProc ClassProc(HWND window);
Extra& NewExtra(HWND window);
uint64_t NextZ();

// The class information beyond the procedure (window_data.cpp).
const WndClass* ClassOf(const std::string& name);
// Registers a class the layer itself provides ("MDICLIENT", "LISTBOX", "SysListView32")
// when `name` is one of them (ignoring case); its registered name, else empty.
std::string BuiltInClass(const std::string& name);

// The window table (window.cpp).
bool RawRect(HWND window, Rect* out);   // in the parent's client coordinates
void SetRawRect(HWND window, const Rect& r);
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildrenOf(HWND window);

// Default handling of the messages the extensions add (window_nc.cpp).
intptr_t DefWindowProcEx(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Called once a window's record is going: every module forgets it.
void Forget(HWND window);
void ResetExtensions();
// Maximised windows fill their parent's client area (the screen's work area at the top);
// restored ones go back where they were. Sends WM_SIZE.
void PlaceForShow(HWND window, bool wasZoomed, bool wasIconic);

// MDI (window_mdi.cpp).
intptr_t MdiClientProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void MdiForget(HWND window);
void MdiReset();
bool IsMdiClient(HWND window);

// Scroll bars (window_scroll.cpp).
void ScrollForget(HWND window);
void ScrollReset();
// A press on a window's scroll bar (HTHSCROLL or HTVSCROLL) at a screen point.
void ScrollTrackStart(HWND window, int32_t hit, Point screen);
// While a scroll bar is tracked it takes the mouse; false when none is.
bool ScrollTrackMove(Point screen);
bool ScrollTrackUp(Point screen);
bool ScrollBarVisible(HWND window, int bar);
// Where a shown bar lies, window coordinates; empty when hidden (window_nc.cpp).
Rect ScrollBarRect(HWND window, int bar);
// A shown bar's arrow size and its thumb along it (offset from the bar's start; length 0
// without a thumb); false when the bar is not shown.
bool ScrollThumb(HWND window, int bar, int32_t* arrow, int32_t* offset, int32_t* length, bool* enabled);
// Paints a child's non-client parts (a plain border, the client edge, scroll bars; not a
// caption or sizing frame, which such windows draw themselves) into a context in which the
// window's top-left corner lies at (x, y).
void PaintFrame(HWND window, Handle dc, int32_t x, int32_t y);
// After a window painted: its own frame and its visible children's go into the surface of
// the window they lie on, so they show around the children's client areas.
void PaintFrames(HWND window);
// A window drawn on through a context of its own: the presenter shows it (as after a paint).
void ShowDrawn(HWND window);

// Input (window_input.cpp).
void InputForget(HWND window);
void InputReset();
uint32_t KeyFlags();
// Keeps the pointer inside the ClipCursor rectangle (or the screen).
void ClampPointer();
// Queues a message ahead of every other (a translated character follows its key at once).
bool PostFront(const Message& message);

// Controls (window_listbox.cpp, window_listview.cpp).
intptr_t ListBoxProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ListViewProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void ControlsForget(HWND window);
void ControlsReset();
void ListBoxForget(HWND window);
void ListBoxReset();
// The standard controls and the dialog class (os/src/controls, os/src/dialog): the class
// of a built-in name, false for others.
bool StandardClass(const std::string& name, WndClass* out);

inline intptr_t MakeLParam(int32_t lo, int32_t hi) {
    return static_cast<intptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
inline int32_t LoSigned(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
inline int32_t HiSigned(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

} // namespace os::window::detail
