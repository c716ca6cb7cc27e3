// Cadra font files: the bytes as a file added to the reader, its metrics and glyphs.
#include "../fonts/readers/fnt_reader.h"
#include "font_stroke_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstroke::Exercise(vx::fnt::CadraReaderOps(), data, size, "fuzz.fnt");
    return 0;
}
