// Menus: bars and popups of items held in a table, so tests can look into them. The host
// frame's bar and the system menus of windows live here too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::menu {

using HMENU = Handle;

// Item flags and state bits carry the platform's values.
enum : uint32_t {
    MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000, MF_BYCOMMAND = 0x0000,
    MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
    MFT_RADIOCHECK = 0x0200, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800,
};
constexpr uint32_t kNoItem = 0xFFFFFFFFu;

// System menu commands.
enum : uint32_t {
    SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060, SC_RESTORE = 0xF120, SC_TASKLIST = 0xF130,
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and the popups it holds.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// `item` is a command id, or a popup handle with MF_POPUP.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t item, const std::string& text);
// Before the entry at `position` (MF_BYPOSITION; past the end appends) or before the item
// with that command id.
bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item, const std::string& text);
// DeleteMenu destroys a popup entry's menu, RemoveMenu only takes it out.
bool DeleteMenu(HMENU menu, uint32_t item, uint32_t flags);
bool RemoveMenu(HMENU menu, uint32_t item, uint32_t flags);
// Replaces an entry's kind, id and text (its state bits are the given flags).
bool ModifyMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t newItem, const std::string& text);

// -1 for no menu.
int GetMenuItemCount(HMENU menu);
// 0 for a separator, kNoItem for a popup or no entry.
uint32_t GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The text; empty for no entry.
std::string GetMenuString(HMENU menu, uint32_t item, uint32_t flags);
// State bits with MF_POPUP / MF_SEPARATOR, or kNoItem when there is no such entry.
uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
// Both give the previous state (MF_GRAYED|MF_DISABLED, MF_CHECKED) or kNoItem.
uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);
uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// Checks `check` as a radio item and clears the other entries of first..last.
bool CheckMenuRadioItem(HMENU menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags);

// Pictures drawn in an item's check place instead of the mark, unchecked and checked (os::bitmap
// handles, 0 for the standard mark; the caller keeps them and deletes them after the menu).
bool SetMenuItemBitmaps(HMENU menu, uint32_t item, uint32_t flags, Handle unchecked, Handle checked);
bool GetMenuItemBitmaps(HMENU menu, uint32_t item, uint32_t flags, Handle* unchecked, Handle* checked);
// The check place's size: the height in the high word, the width in the low word.
int32_t GetMenuCheckMarkDimensions();

// The host frame: its menu bar (SetFrameMenu gives the previous one) and the commands
// posted to it, journalled as "frame" entries ("menu <handle>", "drawmenubar", "command <id>").
HMENU SetFrameMenu(HMENU menu);
HMENU GetFrameMenu();
void DrawMenuBar();
void PostFrameCommand(uint32_t id);

// A window's system menu, made on first use with Restore, Move, Size, Minimize, Maximize,
// a separator, Close, a separator and Task List.
HMENU GetSystemMenu(Handle window);

// A popup menu tracked at a screen point for its owner window. Headless, the next answer
// queued with QueuePopupAnswer picks the command (0 or none dismisses the menu); a command
// that is not an enabled item of the menu dismisses it too. With TPM_RETURNCMD the command
// is the result, otherwise WM_COMMAND is posted to the owner and the result is nonzero when
// a command was chosen. Journalled as "popup" ("<menu> at x,y -> id").
enum : uint32_t { TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_RETURNCMD = 0x0100 };
uint32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved, Handle owner,
                        const void* unused);
void QueuePopupAnswer(uint32_t command);
void ClearPopupAnswers();
// A real host shows a tracked menu instead: a popup window of its items at the point (kept
// on the screen) whose input the menu takes, the presenter called each turn until an item
// is chosen or Escape, a click outside, the owner's end or a false from it dismisses the
// menu. An empty function restores the headless answers.
void SetPopupPresenter(std::function<bool(Handle popup)> presenter);

// Menus alive, for leak checks.
size_t MenuCount();

} // namespace os::menu
OS_API_END
