// The information boxes: about, legal notices and file versions, with the version log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dlg_supp.h"

// The wrapped about text holds at most this many UTF-16 units.
inline constexpr size_t kAboutWrapChars = 511;
// A carriage return after every 28 characters, cut at `kAboutWrapChars`, terminated.
void dlg_WrapAboutText(const std::u16string& text, char16_t out[kAboutWrapChars + 1]);

// The notices text: 33934, 33933, 33932, 33935, 33936, 33941, then the language files' texts.
std::string dlg_NoticesText();

// One list entry per file of `folder` ("." names skipped), in the file search's order:
// "name\tA.B.C.D\tsize", or "name\t\tsize" without a version.
std::vector<std::string> dlg_FileVersionEntries(const std::string& folder);
// The version log's bytes for the entries, dated `date` (MM/DD/YY).
std::string dlg_VersionLogText(const std::vector<std::string>& entries, const std::string& date);
// Writes the log "halcrest.log" in `folder`, replacing the old one whole; false when it
// cannot be written.
bool dlg_WriteVersionLog(const std::string& folder, const std::vector<std::string>& entries, std::string* path);

DLG_ENTRY int32_t iDLG_AboutBox(COM_GUI* gui);
DLG_ENTRY int32_t iDLG_CopyrightInfoBox(COM_GUI* gui);
DLG_ENTRY int32_t iDLG_VersionInfoBox(COM_GUI* gui);
DLG_ENTRY VXLPARAM DLG_AboutBoxProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
