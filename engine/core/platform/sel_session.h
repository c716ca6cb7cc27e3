// What the number formatters read of the settings and of their neighbours: the Session
// number conventions, the measurement window's decimals, the measure formatters and the
// message texts. The settings library fills the table; a NULL member keeps the default.
#pragma once

#include <cstdint>

namespace vx::selnum {

struct Conventions {
    char decimal[10] = ".";     // sDecimal
    char thousand[10] = ",";    // sThousand; empty: no grouping
    int16_t leadingZero = 0;    // iLZero
};

struct Hooks {
    // Default: the conventions above.
    void (*conventions)(Conventions* out) = nullptr;
    // Decimals of the measurement window settings. Default 3.
    int32_t (*measureDecimals)() = nullptr;
    // Formats a measure (type 10), a measure pair (12) or coordinates (14) into text of at
    // least 81 bytes; the formatter's result. Default: writes nothing, 0.
    int32_t (*formatMeasure)(int32_t type, const void* value, char* text) = nullptr;
    // The text of a message id, cut to size. Default: an empty text.
    void (*messageText)(uint16_t id, char* text, int32_t size) = nullptr;
};

// Copies the table; the old one goes to *previous when given.
void SetHooks(const Hooks& hooks, Hooks* previous = nullptr);

} // namespace vx::selnum
