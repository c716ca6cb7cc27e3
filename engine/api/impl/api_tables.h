// The library's constant tables, shared by their users and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::api {

struct ErrorRow {
    int32_t code;
    const char* name;
    int32_t message;
    const char* text;
};
const ErrorRow* ErrorRows(size_t* count);

struct FormatRow {
    int32_t api;
    const char* name;
    uint32_t engine;
};
const FormatRow* FormatRows(size_t* count);

struct CommandPair {
    int32_t api;
    int32_t engine;
};
const CommandPair* CommandPairs(size_t* count);

struct UiPair {
    int32_t engine;
    int32_t api;
};
// The pairs and the zero pair that ends them (not counted).
const UiPair* UiPairs(size_t* count);

struct UnitRow {
    int32_t api;
    int32_t engine;
    int32_t classBit;
};
const UnitRow* UnitRows(size_t* count);

} // namespace vx::api
