// The few routines of the controls' shared support module that the document control needs
// until it links that module: engine start and stop, result and availability mapping, error
// texts and error information, the default objects for an id of 0, text conversion and the
// version answer of ControlInfo. Each control file keeps its own start result.
#pragma once

#include <cstdint>
#include <string>

#include "os/com.h"
#include "vx/obj.h"

namespace ctlsupport {

using os::com::BSTR;
using os::com::HRESULT;

int32_t StartEngine();
void StopEngine();
// The start result of this control file (-1: the start failed).
int32_t StartResult();

HRESULT MapEngineResult(int32_t result);
HRESULT MapCommandResult(int32_t result);
int32_t CommandAvailability(uint32_t flags);

// The engine's text of a code (cut to 16 bits; 1 read as -1) as a new string, null when empty.
HRESULT EngineErrorText(int32_t code, BSTR* out);
// Installs the code's text as the thread's error information; the code as a failure.
int32_t SetEngineErrorInfo(int32_t code);

OBJ_Object* DefaultObject(OBJ_Object* object);
OBJ_Object* SingleChildObject(OBJ_Object* object);
uint32_t IdOf(OBJ_Object* object);
OBJ_Object* ObjectOf(uint32_t id);
int32_t TypeOf(OBJ_Object* object);

// UTF-8 is the engine's 8-bit text; nothing is cut here (callers check their own limits).
std::string ToNarrow(const BSTR text);
// A new string of the text, null when the text is empty.
BSTR ToWideOrNull(const std::string& text);
BSTR ToWide(const std::string& text);

HRESULT ControlInfo(os::com::Variant* info);

} // namespace ctlsupport
