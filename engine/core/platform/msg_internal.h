// Shared within the message module.
#pragma once

#include <string>

#include "vx/msg.h"

namespace vx::msg {

// The built-in text of an id, NULL outside the table or for the id with no text.
const char* BuiltinText(MSGID id);

// A message's text formatted with the caller's two arguments (at most 1,024 characters);
// an empty result becomes the text of message 1277.
std::string FormatMessage(MSGID id, VXLPARAM arg1, VXLPARAM arg2);

// The calling process's mode (6 when it is not registered) and whether the log is set up.
int32_t CurrentMode();
bool LogReady();

enum class Entry { Error, Warning, Log };
// Appends a stamped entry to the log file; 0, or MSG_ERR_LOGFILE.
int32_t WriteEntry(Entry kind, int32_t routine, int32_t code, const std::string& text, const char* file,
                   int line);

// Messages logged since the log was set up (reported at the library's last close).
int32_t LogCount();

// Forget every process entry and the log (the library's first open).
void ResetDisplay();

} // namespace vx::msg
