// What the number formatters read of the settings and of their neighbours: the Session
// number conventions, the measurement window's decimals, the measure formatters and the
// message texts. Each member defaults to the settings and modules that hold them; tests
// replace members, and a NULL member keeps the default.
#pragma once

#include <cstdint>

namespace vx::selnum {

struct Conventions {
    char decimal[10] = ".";     // sDecimal
    char thousand[10] = ",";    // sThousand; empty: no grouping
    int16_t leadingZero = 0;    // iLZero
};

struct SessionServices {
    // Default: the Session settings (the conventions above while they are closed).
    void (*conventions)(Conventions* out) = nullptr;
    // Decimals of the measurement window settings.
    int32_t (*measureDecimals)() = nullptr;
    // Formats a measure (type 10), a measure pair (12) or coordinates (14) into text of at
    // least 81 bytes; the formatter's result.
    int32_t (*formatMeasure)(int32_t type, const void* value, char* text) = nullptr;
    // The text of a message id in the current language, cut to size.
    void (*messageText)(uint16_t id, char* text, int32_t size) = nullptr;
};

// Copies the table, NULL members taking the defaults; the old one goes to *previous when given.
void SetSessionServices(const SessionServices& hooks, SessionServices* previous = nullptr);

} // namespace vx::selnum
