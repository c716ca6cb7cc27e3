// Windows program and object files: a DOS header whose maximum allocation is all ones, and
// an Intel 386 COFF object whose first section carries the linker's directives.
#include "module_util.h"

namespace recog {
namespace {

uint32_t Executable(StreamSource& s) {
    uint8_t b[30];
    if (!ReadExact(s, b, 30)) return 0;
    if (b[0] == 'M') return b[1] == 'Z' && b[12] == 0xFF && b[13] == 0xFF ? 900 : 0;
    if (b[0] == 0x4C && b[1] == 0x01 && memcmp(b + 20, ".drectve", 8) == 0) return 901;
    return 0;
}

const FamilyRow kExecutableRows[] = {{1, Executable}};

} // namespace

RecognitionModule* NewExecutableModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                       std::vector<uint32_t>& formats) {
    return FamilyModule(kExecutableRows, position, name, ext, formats);
}

} // namespace recog
