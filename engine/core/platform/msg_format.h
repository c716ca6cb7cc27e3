// The message formatter. Message texts come partly from language files, so they are
// formats from outside: only the conversions a message may hold are honoured, each takes
// the next argument, and anything else is copied literally.
#pragma once

#include <cstddef>

#include "vx/types.h"

namespace vx::msgfmt {

enum class Kind {
    Word,   // a caller's pointer-width message argument: a number, or the address of a text
    Int,    // a number
    Text,   // the address of a NUL-terminated text (NULL prints "(null)")
};

struct Arg {
    Kind kind;
    VXLPARAM value;
};

inline Arg Word(VXLPARAM v) { return {Kind::Word, v}; }
inline Arg Int(VXLPARAM v) { return {Kind::Int, v}; }
inline Arg Text(const char* s) { return {Kind::Text, (VXLPARAM)s}; }

// Accepted: %% and %[-+ #0][width][.precision][h|l](d|i|u|o|x|X|c|s). A missing argument
// counts as 0. A Word converted with %s is read as a text only where its memory is
// readable; otherwise the conversion is copied literally.
// Writes at most size - 1 bytes and a NUL (nothing when size is 0); gives the length written.
size_t Format(char* out, size_t size, const char* format, const Arg* args, int count);

} // namespace vx::msgfmt
