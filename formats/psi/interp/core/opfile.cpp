// Document-structuring comments of a PostScript file: the bounding box and the paper size.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ops.h"

struct OBJ_Object;
OBJ_Object* psi_FileOpen(const char* name, int mode);
int psi_FileGetc(OBJ_Object* h);
void psi_FileClose(OBJ_Object* h);
int PS_ReadLine(OBJ_Object* h, char* buf, int32_t size, int* atEnd);

// One line of at most size - 1 bytes, ending at CR or LF (not stored); the flag at the end.
int PS_ReadLine(OBJ_Object* h, char* buf, int32_t size, int* atEnd) {
    int32_t n = 0;
    for (;;) {
        const int c = psi_FileGetc(h);
        if (c < 0) {
            *atEnd = 1;
            break;
        }
        if (c == '\r' || c == '\n') break;
        if (n < size - 1) buf[n++] = char(c);
    }
    buf[n] = 0;
    return n;
}

namespace {

// Splits at blanks and tabs; at most `max` tokens.
int split(char* text, char** tokens, int max) {
    int n = 0;
    for (char* t = std::strtok(text, " \t"); t && n < max; t = std::strtok(nullptr, " \t")) tokens[n++] = t;
    return n;
}

void upper(char* t) {
    for (; *t; ++t) *t = char(std::toupper(static_cast<unsigned char>(*t)));
}

struct Paper {
    const char* name;
    float width, height;
};
// Compared by prefix in this order, so the three-character names go first.
const Paper kPapers[] = {
    {"4A0", 4767.874f, 6740.787f}, {"2A0", 3370.393f, 4767.874f}, {"A10", 73.7f, 104.881f},
    {"B10", 87.874f, 124.724f}, {"C10", 79.37f, 113.385f}, {"A0", 2383.937f, 3370.393f},
    {"A1", 1683.779f, 2383.937f}, {"A2", 1190.551f, 1683.779f}, {"A3", 841.889f, 1190.551f},
    {"A4", 595.275f, 841.889f}, {"A5", 419.527f, 595.275f}, {"A6", 297.637f, 419.527f},
    {"A7", 209.763f, 297.637f}, {"A8", 147.401f, 209.763f}, {"A9", 104.881f, 147.401f},
    {"B0", 2834.645f, 4008.188f}, {"B1", 2004.094f, 2834.645f}, {"B2", 1417.322f, 2004.094f},
    {"B3", 1000.629f, 1417.322f}, {"B4", 708.661f, 1000.629f}, {"B5", 498.897f, 708.661f},
    {"B6", 354.33f, 498.897f}, {"B7", 249.448f, 354.33f}, {"B8", 175.748f, 249.448f},
    {"B9", 124.724f, 175.748f}, {"C0", 2599.37f, 3676.535f}, {"C1", 1836.85f, 2599.37f},
    {"C2", 1298.267f, 1836.85f}, {"C3", 918.425f, 1298.267f}, {"C4", 649.133f, 918.425f},
    {"C5", 459.212f, 649.133f}, {"C6", 323.149f, 459.212f}, {"C7", 229.606f, 323.149f},
    {"C8", 161.574f, 229.606f}, {"C9", 113.385f, 161.574f}, {"LEDGER", 1224, 792},
    {"LETTER", 612, 792}, {"LEGAL", 612, 1008}, {"NOTE", 612, 792},
};
static_assert(sizeof kPapers / sizeof kPapers[0] == 39, "the paper table has 39 rows");
}  // namespace

int PS_ReadBoundingBox(const char* path, float box[4]) {
    OBJ_Object* h = psi_FileOpen(path, 1);
    if (!h) return 0;
    char line[256];
    int atEnd = 0, deferred = 0, found = 0;
    float b[4] = {0, 0, 0, 0};
    while (!atEnd) {
        const int n = PS_ReadLine(h, line, sizeof line, &atEnd);
        if (n <= 13 || std::strncmp(line, "%%BoundingBox:", 14) != 0) continue;
        char* tokens[8];
        const int k = split(line + 14, tokens, 8);
        if (k < 1) continue;
        char first[256];
        std::strcpy(first, tokens[0]);
        upper(first);
        if (std::strstr(first, "ATEND")) {
            deferred = 1;
            continue;
        }
        if (k < 4 || !PS_IsNumberText(tokens[0]) || !PS_IsNumberText(tokens[1]) ||
            !PS_IsNumberText(tokens[2]) || !PS_IsNumberText(tokens[3]))
            continue;
        for (int i = 0; i < 4; ++i) b[i] = float(std::atof(tokens[i]));
        found = 1;
        if (!deferred) break;
    }
    psi_FileClose(h);
    if (!found || !(b[0] < b[2]) || !(b[1] < b[3]) || b[2] - b[0] > 36000 || b[3] - b[1] > 36000) return 0;
    for (int i = 0; i < 4; ++i) box[i] = b[i];
    return 1;
}

int PS_ReadPaperSize(const char* path, float size[3]) {
    OBJ_Object* h = psi_FileOpen(path, 1);
    if (!h) return 0;
    char line[256];
    int atEnd = 0;
    float w = 0, ht = 0;
    bool found = false;
    while (!atEnd && !found) {
        const int n = PS_ReadLine(h, line, sizeof line, &atEnd);
        if (n <= 15) continue;
        char* tokens[8];
        if (std::strncmp(line, "%%DocumentPaperSizes:", 21) == 0) {
            if (split(line + 21, tokens, 8) < 1) continue;
            upper(tokens[0]);
            for (const Paper& p : kPapers) {
                const size_t len = std::strlen(p.name);
                if (std::strncmp(tokens[0], p.name, len) == 0) {
                    w = p.width;
                    ht = p.height;
                    found = true;
                    break;
                }
            }
        } else if (std::strncmp(line, "%%DocumentMedia:", 16) == 0) {
            if (split(line + 16, tokens, 8) < 3 || !PS_IsNumberText(tokens[1]) || !PS_IsNumberText(tokens[2]))
                continue;
            w = float(std::atof(tokens[1]));
            ht = float(std::atof(tokens[2]));
            found = true;
        }
    }
    psi_FileClose(h);
    if (!found || w == 0 || ht == 0) return 0;
    size[0] = w;
    size[1] = ht;
    size[2] = 1.0f;
    return 1;
}
