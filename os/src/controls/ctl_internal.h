// Between the standard controls, the dialog manager and the window layer: the shared
// painting and notification helpers, and the one place text is measured and drawn.
#pragma once

#include <cstdint>
#include <string>

#include "os/controls.h"
#include "os/gdi.h"
#include "os/window.h"

namespace os::controls::detail {

using os::window::HWND;
using os::window::Rect;

// Text: measured and drawn through the font layer in the control's font (0: the default
// dialog font); UTF-8 inside. This is the only place that draws or measures text.
enum : uint32_t { kLeft = 0, kCenter = 1, kRight = 2, kVCenter = 4, kPrefix = 8, kPassword = 16 };
void DrawLabel(os::gdi::HDC dc, Handle font, const Rect& box, const std::string& text, uint32_t flags,
               os::gdi::COLORREF colour);
// The x offset of character index `chars` of a line as drawn (kPassword: as stars).
int32_t TextX(Handle font, const std::string& text, size_t chars, uint32_t flags);
// The character boundary nearest x along a line.
size_t CharAtX(Handle font, const std::string& text, int32_t x, uint32_t flags);
// How many characters of a line fit in a width.
size_t FitChars(Handle font, const std::string& text, int32_t width);
// The characters of a UTF-8 text (a malformed byte counts as one).
size_t CharCount(const std::string& text);
// The byte offset of character index i (clamped to the end).
size_t ByteOfChar(const std::string& text, size_t i);

// Painting: fills, 3-D edges and frames in the classic scheme.
void Fill(os::gdi::HDC dc, const Rect& r, os::gdi::COLORREF colour);
// Raised (button) or sunken (field) edges two pixels wide.
void Edge(os::gdi::HDC dc, const Rect& r, bool raised);
void Frame(os::gdi::HDC dc, const Rect& r, os::gdi::COLORREF colour);
void Line(os::gdi::HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, os::gdi::COLORREF colour);

// A control's procedure paints through Paint(window, dc): on WM_PAINT into the window's own
// context, on WM_PRINTCLIENT into the context given.
using PaintFn = void (*)(HWND window, os::gdi::HDC dc);
// Handles WM_PAINT, WM_PRINTCLIENT, WM_SETFONT, WM_GETFONT, WM_ENABLE and the default.
intptr_t Common(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam, PaintFn paint);
Handle FontOf(HWND window);
uint32_t StyleOf(HWND window);
// WM_COMMAND to the parent with the control's id and the code.
void Notify(HWND window, uint32_t code);
inline uintptr_t MakeWParam(uint32_t lo, uint32_t hi) { return uintptr_t((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
// Copies text into a caller's buffer of `size` bytes: at most size - 1 bytes, never cutting a
// character, then a terminator; the bytes copied.
size_t CopyOut(const std::string& text, char* buffer, size_t size);

// The control procedures.
intptr_t ButtonProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t StaticProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t EditProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ComboBoxProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ScrollBarProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t TrackbarProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t UpDownProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ProgressProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t TabProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void ForgetTabs();
intptr_t RichEditProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void ForgetRichEdits();
intptr_t TreeProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void ForgetTrees();
intptr_t StatusProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ToolBarProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ToolTipProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void ForgetBars2();
// The dropped list of a combo box, a popup window of its own class.
intptr_t ComboListProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
inline constexpr const char* kComboList = "ComboLBox";

// A person picking an item of a combo box from its list (the answer script): drops the
// list, selects, closes it, with the notifications in the platform's order.
bool PickComboItem(HWND combo, intptr_t index);

void ForgetFonts();

} // namespace os::controls::detail
