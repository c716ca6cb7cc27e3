// What the record tests share: an open memory file over bytes, and made records.
#pragma once

#include "utillib.h"
#include "vx/flr.h"

#include <cstdio>
#include <string>
#include <vector>

namespace igestest {

struct Memory {
    OBJ_Object* handle = nullptr;
    explicit Memory(const std::string& b) {
        FLR_OpenMemory(b.data(), FLR_READ | FLR_RANDOM, int32_t(b.size()), &handle);
    }
    ~Memory() {
        utl_EndRead();
        if (handle) FLR_Close(handle);
    }
};

inline std::string Rec(std::string text, char letter, int seq) {
    text.resize(72, ' ');
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%7d", letter, seq);
    return text + tail;
}

inline std::string Field8(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%8d", v);
    return b;
}

// A whole file of made entities: each entity's parameters (after the type field) are cut
// into 64-column P records pointing back at its directory entry.
struct MadeEntity {
    int type, form, structure;
    std::string params;
    const char* status = "00000000";  // blank, subordinate, use, hierarchy: two columns each
    int matrix = 0;
    int view = 0, colour = 0, weight = 0;  // directory fields: view pointer, colour number, line weight
};

// `keepFields`: each record ends after a delimiter, so that no field is split across records
// (the form other readers need). `global` is the global section's text, one record long.
inline std::string MadeFile(const std::vector<MadeEntity>& entities, bool keepFields = false,
                            const std::string& global = "1H,,1H;,,,,,,,,,,,1.0,2,2HMM;") {
    std::string d, p;
    int pseq = 1;
    char b[96];
    for (size_t i = 0; i < entities.size(); i++) {
        const MadeEntity& e = entities[i];
        const int dseq = int(2 * i + 1);
        const std::string text = std::to_string(e.type) + "," + e.params;
        const int first = pseq;
        for (size_t at = 0, n = 64; at < text.size(); at += n) {
            n = 64;
            if (keepFields && at + n < text.size()) {
                const size_t cut = text.find_last_of(",;", at + n - 1);
                if (cut != std::string::npos && cut >= at) n = cut + 1 - at;
            }
            std::string chunk = text.substr(at, n);
            chunk.resize(64, ' ');
            std::snprintf(b, sizeof b, " %7d", dseq);
            p += Rec(chunk + b, 'P', pseq++) + "\n";
        }
        std::snprintf(b, sizeof b, "%8d%8d%8d%8d%8d%8d%8d%8d%8s", e.type, first, e.structure, 0, 0, e.view, e.matrix, 0,
                      e.status);
        d += Rec(b, 'D', dseq) + "\n";
        std::snprintf(b, sizeof b, "%8d%8d%8d%8d%8d", e.type, e.weight, e.colour, pseq - first, e.form);
        d += Rec(b, 'D', dseq + 1) + "\n";
    }
    std::string s = Rec("made", 'S', 1) + "\n" + Rec(global, 'G', 1) + "\n" + d + p;
    std::snprintf(b, sizeof b, "S%7dG%7dD%7dP%7d", 1, 1, int(2 * entities.size()), pseq - 1);
    return s + Rec(b, 'T', 1) + "\n";
}

}  // namespace igestest
