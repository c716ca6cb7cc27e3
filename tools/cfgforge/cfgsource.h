// The configuration compiler's two translations: the text source into the bytes of a
// compiled UI configuration, and a compiled file back into source text (the report).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cfgforge {

struct Diagnostic {
    int line = 0;
    std::string message;
};

// Compiles source text. `sourceName` is stored in the file (tag 81). False with the first
// error when the source is wrong; nothing is produced then.
bool Compile(const std::string& text, const std::string& sourceName, std::vector<uint8_t>* out,
             Diagnostic* error);

// Writes a compiled file as source text; false (with a message) when the bytes are no
// compiled UI configuration or end inside a tag.
bool Decompile(const uint8_t* data, size_t size, std::string* out, std::string* error);

} // namespace cfgforge
