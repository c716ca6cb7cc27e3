// The library's constant tables, shared by their users and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/types.h"

namespace vx::api {

struct ErrorRow {
    int32_t code;
    const char* name;
    int32_t message;
    const char* text;
};

struct FormatRow {
    int32_t api;
    const char* name;
    uint32_t engine;
};

struct CommandPair {
    int32_t api;
    int32_t engine;
};

struct UiPair {
    int32_t engine;
    int32_t api;
};

struct UnitRow {
    int32_t api;
    int32_t engine;
    int32_t classBit;
};

} // namespace vx::api

// The tables with their row counts; C entries, as the library exports no C++ names. The UI
// pairs are followed by the zero pair that ends them (not counted).
extern "C" {
VX_EXPORT const vx::api::ErrorRow* API_ErrorRowsForTests(size_t* count);
VX_EXPORT const vx::api::FormatRow* API_FormatRowsForTests(size_t* count);
VX_EXPORT const vx::api::CommandPair* API_CommandPairsForTests(size_t* count);
VX_EXPORT const vx::api::UiPair* API_UiPairsForTests(size_t* count);
VX_EXPORT const vx::api::UnitRow* API_UnitRowsForTests(size_t* count);
}
