// Hook points: the services of neighbouring modules that library start and stop, the
// timing log and the stubs call. Each is one function in selhooks.cpp; a module that is
// not part of the build leaves its hook doing nothing.
#pragma once

#include <cstdint>
#include <string>

#include "vx/types.h"

namespace vx::selhook {

// Memory manager: empty the sub-allocator's bins and clear its counters (first open);
// clear the counters (last close).
void ResetMemory();
void ClearMemoryCounters();
// Blocks still in use, after writing the heap walk's log lines.
int32_t HeapWalk();

// Strings: the built-in table, and family 0 from the language files of a folder.
void InitStrings();
void AddLanguageFamily(const char* folder, const char* pattern);
// The current language's help file name; empty when no language is loaded.
std::string LanguageHelpFile();

// Log and message modes: forget the log and every process's mode (first open); the
// number of entries written since the log was set up; the current mode; the product name.
void ResetMessageLog();
int32_t LogEntryCount();
int32_t CurrentMessageMode();
std::string ProductName();
// A raw log line: message `id` formatted with `text`; a LOG entry likewise.
void LogLine(uint16_t id, const char* text);
void LogEntry(uint16_t id, const char* text);

// The S6 text reader's buffers.
void FreeS6Buffers();

// System settings (category 0): a value read as an integer, and a text.
int32_t SystemSettingInt(const char* key, int32_t def);
std::string SystemSettingText(const char* key);

// Width of a text in a device context's logical units; 0 when it cannot be measured.
int32_t MeasureText(VXHANDLE dc, const char* text, int32_t length);
// The screen's size in pixels and its colour count (-1 for more than 256 colours).
void ScreenSize(int32_t* width, int32_t* height);
int32_t ScreenColours();

// Destroy the engine's top-level frame window (class "Vexilor:Frame"), when there is one.
void DestroyFrameWindow();

} // namespace vx::selhook
