// Reading language files: a tagged file of type 'Q' whose body is records of a 16-bit id,
// a 16-bit length and that many bytes of text, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FLR_FileSpec;

namespace vx::langfile {

enum class Result {
    Ok,          // every record read to the end of the data
    NotOpened,   // the file could not be opened
    NotTagged,   // no tagged-file header, or not a language file
    Short,       // the data ended inside a record; the records before it were delivered
    Stopped,     // the sink asked to stop
};

struct Record {
    uint16_t id;
    const char* text;   // not NUL-terminated
    size_t length;
};

// Gives each whole record to `sink` in order until it answers false.
using Sink = std::function<bool(const Record&)>;
Result ReadFile(FLR_FileSpec* spec, const Sink& sink);
Result ReadPath(const std::string& path, const Sink& sink);
// The same from bytes in memory.
Result Parse(const uint8_t* data, size_t size, const Sink& sink);

} // namespace vx::langfile
