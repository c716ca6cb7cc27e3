// Languages: the 228-byte block with its two 81-byte names and the texts at +226.
#include "client.h"

using vn::Block;

namespace {
constexpr uint32_t kLanguageBlock = 228, kNameField = 81;
}

extern "C" {

VN_API int32_t VN_GetLanguage(char* szEnglishName, char* szLocalName) {
    if (!szEnglishName || !szLocalName) return vn::kBadArgument;
    Block b(kLanguageBlock);
    if (!b.p) return vn::kNoMemory;
    const int32_t r = vn::CallServer("GetLanguage", b);
    if (r == 0) {
        Block::FieldText(b, 64, kNameField, szEnglishName, kNameField);
        Block::FieldText(b, 145, kNameField, szLocalName, kNameField);
    }
    return r;
}

VN_API int32_t VN_RegisterLanguageTable(const char* pLangPath, const char* pFileMask, int32_t* pLangTableID) {
    if (!pLangPath || !*pLangPath || !pFileMask || !*pFileMask) return vn::kBadArgument;
    const size_t mask = strlen(pFileMask);
    Block b(uint32_t(strlen(pLangPath) + mask) + 230);
    if (!b.p) return vn::kNoMemory;
    b.PutText(71, pFileMask);
    b.PutText(uint32_t(72 + mask), pLangPath);
    const int32_t r = vn::CallServer("RegisterLanguageTable", b);
    if (r == 0 && pLangTableID) *pLangTableID = int32_t(b.U32(60));
    return r;
}

VN_API int32_t VN_GetAvailableLanguages(uint16_t cbBuffer, char* szBuffer) {
    if (cbBuffer == 0 || !szBuffer) return vn::kBadArgument;
    Block b(uint32_t(cbBuffer) + kLanguageBlock);
    if (!b.p) return vn::kNoMemory;
    b.Put16(68, cbBuffer);
    const int32_t r = vn::CallServer("GetAvailableLanguages", b);
    if (r == 0) memcpy(szBuffer, b.p + 226, cbBuffer);
    return r;
}

} // extern "C"
