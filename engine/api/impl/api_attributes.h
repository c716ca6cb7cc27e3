// Drawing attribute values between the engine's, the dialogs' and the API's numbering, and the
// texts in which they travel to and from clients.
#pragma once

#include <cstdint>

#include "vx/types.h"

namespace vx::api {

enum class AttrKind : int32_t { Short = 1, Long = 2, Text = 4, Real = 8, Measure = 16 };

// The value handed to and from the core: a word, a real number (measures too) or a text.
union AttrValue {
    int32_t word;
    double real;
    char text[100];
};

int32_t AttributeKind(int32_t attributeID); // 0 when unknown
bool IsObjectAttribute(int32_t attributeID);

} // namespace vx::api

extern "C" {
// Direction 1..6: engine->dialog, engine->API, dialog->engine, dialog->API, API->engine, API->dialog.
VX_EXPORT int32_t API_ConvertAttributeValue(int32_t direction, int32_t idColumn, int32_t attributeID, int32_t in,
                                            int32_t* out);
// Engine to API keeps a value it cannot convert; API to engine answers the conversion's code.
VX_EXPORT int32_t API_AttributeValueToAPI(int32_t attributeID, int32_t in, int32_t* out);
VX_EXPORT int32_t API_AttributeValueToEngine(int32_t attributeID, int32_t in, int32_t* out);
// Text forms; convert 0 passes numbers as they are (the object forms), else through the tables.
VX_EXPORT int32_t API_AttributeToText(char* result, int32_t attributeID, const void* value, int32_t storedUnit,
                                      int32_t convert);
VX_EXPORT int32_t API_TextToAttribute(void* value, int32_t* outUnit, int32_t attributeID, const char* text,
                                      int32_t units, int32_t convert);
// A font name with '<' must name a language group the font library knows (-53).
VX_EXPORT int32_t API_CheckLanguageGroupName(int32_t attributeID, const char* name);
}
