// The kept printer device mode: the library's own wide copy of the print plug-in's print
// context while the print sheet or the print setup runs, edited through the driver and the
// pages and handed back when the user accepts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cdl_base.h"

struct CFG_DeviceModeSettings;

namespace vx::cdl {

// The smallest block made here: the wide public part.
inline constexpr size_t kDevModeMinimum = 212;
enum : int32_t { kLocalPrinter = 1 };

// Wide block offsets of the fields the library copies.
namespace dmw {
inline constexpr size_t kName = 0, kSpecVersion = 64, kDriverVersion = 66, kSize = 68, kDriverExtra = 70,
                        kFields = 72, kShorts = 76, kFormName = 102, kLogPixels = 166, kLongs = 168;
inline constexpr size_t kNameChars = 32, kShortCount = 13, kLongCount = 11;
} // namespace dmw

// A wide block's public and driver lengths lie within its size and within reason; false for
// a short or oversized block, which is then never copied.
bool cdl_DevModeBlockOk(const uint8_t* block, size_t size);

uint8_t* cdl_DevModeGet();
size_t cdl_DevModeSize();
void cdl_DevModeSetField(uint32_t flag, int32_t value);
void cdl_DevModeBegin(HWND window, const char16_t* printer, int32_t kind);
bool cdl_DevModeFromContext();
// A new block with the printer's default device mode (the caller frees it with RMM_Free).
uint8_t* cdl_DevModeReadDefault(const char16_t* printer, size_t* size);
void cdl_DevModeMakeCurrent(HWND window, const char16_t* printer, int32_t kind);
void cdl_DevModeValidate(HWND window, const char16_t* printer, int32_t kind);
void cdl_DevModeApplySaved(uint8_t* devMode);
void cdl_DevModeSaveSettings(const uint8_t* devMode);
void cdl_DevModeStore(int32_t kind, const char* printer);
void cdl_DevModeRelease();
void cdl_DevModeFree();
// Takes a block of the caller's as the kept copy (checked first); false when refused.
bool cdl_DevModeReplace(const uint8_t* block, size_t size);
// The device name of the kept copy, 8-bit.
std::string cdl_DevModeDeviceName();
bool cdl_DevModeKeepFlag();
// All six floating-point exceptions masked again, the rest of the control word kept.
void cdl_MaskFloatingPointExceptions();

} // namespace vx::cdl
