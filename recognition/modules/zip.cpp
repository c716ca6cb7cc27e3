// Zip and gzip files by their first bytes.
#include "module_util.h"

namespace recog {
namespace {

uint32_t Zip(StreamSource& s) {
    uint8_t b[4];
    if (s.Read(b, 4) < 4) return 0;
    if (b[0] == 0x50 && b[1] == 0x4B && b[2] == 0x03 && b[3] == 0x04) return 750;
    if (b[0] == 0x1F && b[1] == 0x8B && b[2] == 0x08) return 752;
    return 0;
}

constexpr FamilyRow kZipRows[] = {{9, Zip}};

} // namespace

RecognitionModule* NewZipModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                std::vector<uint32_t>& formats) {
    return FamilyModule(kZipRows, position, name, ext, formats);
}

} // namespace recog
