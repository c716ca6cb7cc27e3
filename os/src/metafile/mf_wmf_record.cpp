#include "mf_internal.h"
namespace os::metafile::internal {
HDC NewWmfContext(const char*) { return 0; }
bool FinishWmf(HDC, std::vector<uint8_t>*, std::string*) { return false; }
bool PlayWmf(HDC, const std::vector<uint8_t>&) { return false; }
}
