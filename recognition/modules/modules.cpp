// The module of each registry position. Positions whose family has no test yet are
// placeholders that never recognise anything, so adding a family later changes no answer
// an earlier module gives.
#include "../server/recog.h"

namespace recog {

RecognitionModule* MakeModule(int32_t position, const char* name, std::vector<std::string> ext,
                              std::vector<uint32_t> formats) {
    switch (position) {
    case 75: return NewTiffModule(name, std::move(ext), std::move(formats));
    default: return new RecognitionModule(name, std::move(ext), std::move(formats));
    }
}

} // namespace recog
