// Enclosing rectangles of a million mixed elements, and of their hundred thousand texts
// beside FreeType summing the same strings' advances in the same run.
#include "vx/eel.h"
#include "vx/rmm.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string Word(int i) { return "Label " + std::to_string(i * 7919 % 100000) + " ok"; }

// Of every ten indices one gives a text, three a line, two an arc, two an ellipse and two a
// polygon, so a million calls make 100000 texts and 900000 others. Angles are in millionths of a
// degree: i = 14 gives an arc from 14000000 to 98000000.
EEL_OBJECT* Make(int i) {
    constexpr int32_t W = 4096;
    EEL_OBJECT* e = nullptr;
    switch (i % 10) {
    case 0: {
        e = EEL_AllocObject(10);
        std::string s = Word(i);
        e->u.text.text = static_cast<char*>(RMM_CallocName(s.size() + 1, 1, __FILE__, __LINE__));
        // Copies the characters without their terminator, so the extra byte has to come cleared
        // from the allocation.
        memcpy(e->u.text.text, s.c_str(), s.size());
        e->u.text.anchor = {i * W, i * W};
        break;
    }
    case 1: case 2: case 3:
        e = EEL_AllocObject(5);
        e->u.line.start = {i, i};
        e->u.line.end = {i + 50 * W, i - 7 * W};
        break;
    case 4: case 5:
        e = EEL_AllocObject(4);
        e->u.arc.radius = {10 * W, 10 * W};
        e->u.arc.startAngle = (i % 360) * 1000000;
        e->u.arc.endAngle = ((i * 7) % 360) * 1000000;
        break;
    case 6: case 7:
        e = EEL_AllocObject(6);
        e->u.ellipse.corner = {30 * W, 10 * W};
        e->u.ellipse.rotation = (i % 90) * 1000000;
        break;
    default: {
        e = EEL_AllocObject(9);
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(6, sizeof(EEL_POINT), __FILE__, __LINE__));
        // Offsets from i run from (0, 0) to (15 W, -25 W) at k = 5, a curved chain of six points.
        for (int k = 0; k < 6; k++) p[k] = {i + k * 3 * W, i - k * k * W};
        e->u.polygon.points = p;
        e->u.polygon.pointCount = 6;
        break;
    }
    }
    return e;
}

} // namespace

int main(int argc, char** argv) {
    const char* fontPath = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const int n = 1000000;
    EEL_OBJECT* all = EEL_AllocObject(1);
    EEL_OBJECT* texts = EEL_AllocObject(1);
    all->u.group.groupFlags = texts->u.group.groupFlags = 1;
    std::vector<std::string> words;
    for (int i = 0; i < n; i++) {
        EEL_OBJECT* e = Make(i);
        if (i % 10 == 0) {
            // A copy of the string, so the FreeType loop doesn't read through the elements.
            words.push_back(e->u.text.text);
            // Texts go to a tree of their own so that they can be timed alone; `all` holds only
            // the other elements.
            EEL_AppendObject(texts, e);
        } else {
            EEL_AppendObject(all, e);
        }
    }
    auto t0 = std::chrono::steady_clock::now();
    EEL_CalcObjectMer(nullptr, texts);
    double textTime = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    EEL_CalcObjectMer(nullptr, all);
    double otherTime = Seconds(t0);

    FT_Library lib;
    FT_Face face;
    // The face is opened only if the library started. On failure the program ends with 1 and the
    // element times already taken are not printed.
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, fontPath, 0, &face)) {
        fprintf(stderr, "FreeType could not open %s\n", fontPath);
        return 1;
    }
    // Sizes are in 64ths of a point and a width of 0 means the same as the height: 20 points at
    // 1200 dpi, or 20 * 1200 / 72 = 333.3 pixels to the em.
    FT_Set_Char_Size(face, 0, 20 * 64, 1200, 1200);
    t0 = std::chrono::steady_clock::now();
    // Advances add up in 64ths of a pixel; a character that fails to load adds nothing. Printing
    // the sum keeps the loop's result in use.
    long total = 0;
    for (const std::string& w : words)
        for (unsigned char c : w)
            if (!FT_Load_Char(face, c, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING))
                total += face->glyph->advance.x;
    double ftTime = Seconds(t0);
    printf("elements %d (texts %zu): texts %.3f s, others %.3f s; FreeType advances %.3f s "
           "(sum %ld); texts/FreeType %.2f\n",
           n, words.size(), textTime, otherTime, ftTime, total, textTime / ftTime);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    EEL_DestroyObject(all);
    EEL_DestroyObject(texts);
    return 0;
}
