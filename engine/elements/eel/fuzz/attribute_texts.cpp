// Arbitrary texts through the attribute lookups, the criteria search by group name, text
// and substring, and the line-style names: no read or write past any buffer.
#include "vx/eel.h"
#include "vx/rmm.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

char* Copy(const std::string& s) {
    auto* p = static_cast<char*>(RMM_CallocName(1, s.size() + 1, __FILE__, __LINE__));
    if (p) memcpy(p, s.data(), s.size());
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pieces split at newlines; the first two become element texts, the rest queries.
    std::string all(reinterpret_cast<const char*>(data), size);
    std::string piece[4];
    size_t at = 0;
    for (int i = 0; i < 4; i++) {
        size_t nl = all.find('\n', at);
        piece[i] = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    for (const std::string& s : piece) {
        EGF_XlatSTRtoCOLOUR(s.c_str());
        EGF_XlatSTRtoFSTYLE(s.c_str());
        EGF_XlatSTRtoOBJTYPE(s.c_str());
    }
    uint32_t colour = 0;
    memcpy(&colour, data, size < 4 ? size : 4);
    EGF_XlatCOLOURtoSTR(colour);
    EGF_XlatLSTYLEtoSTR(nullptr, int32_t(colour));

    EEL_OBJECT* root = EEL_AllocObject(1);
    EEL_OBJECT* group = EEL_AllocObject(1);
    EEL_OBJECT* text = EEL_AllocObject(10);
    EEL_OBJECT* hot = EEL_AllocObject(96);
    if (!root || !group || !text || !hot) return 0;
    group->u.group.name = Copy(piece[0]);
    text->u.text.text = Copy(piece[1]);
    // A hotspot block without a terminator must not be read past its end.
    hot->u.hotspot.dataSize = uint32_t(piece[1].size());
    hot->u.hotspot.data = RMM_CallocName(1, piece[1].size() + 1, __FILE__, __LINE__);
    if (hot->u.hotspot.data && !piece[1].empty()) memcpy(hot->u.hotspot.data, piece[1].data(), piece[1].size());
    else hot->u.hotspot.dataSize = 0;
    EEL_AppendObject(group, text);
    EEL_AppendObject(root, group);
    EEL_AppendObject(root, hot);
    for (uint32_t code : {2u, 9u, 16u}) {
        EEL_CRITERION c[3] = {};
        c[0].code = 4;
        c[1].code = code;
        c[1].value.text = piece[2].c_str();
        EEL_OBJECT** found = EEL_FindObjectByCriteria(nullptr, c, root, EEL_FILTER_LIVE);
        if (found) RMM_Free(found);
    }
    CFG_DashRecord* table = EGF_CreateDashRecord();
    if (table) {
        size_t n = piece[0].size() < sizeof table->name - 1 ? piece[0].size() : sizeof table->name - 1;
        memcpy(table->name, piece[0].data(), n);
        EGF_GetDashRecordByName(table, piece[3].c_str());
        EGF_DestroyDashTable(table);
    }
    EEL_DestroyObject(root);
    return 0;
}
