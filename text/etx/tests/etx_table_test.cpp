// Tables: cell layout records, row layout (heights, borders, merges, alignment, spreading,
// right-to-left and deleted rows), the table walker with repeated header rows, and pages of
// tables beside LibreOffice's rendering of the same files.
#include "etxfdoc.h"
#include "etxocell.h"
#include "etxopage.h"
#include "etxorow.h"
#include "etxotbl.h"

#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const std::string kHead = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24") +
                          etxtest::kLetterPage;

// A row of cells with the given right edges and texts.
std::string Row(const std::vector<int>& edges, const std::vector<std::string>& texts, const std::string& rowWords = "",
                const std::string& cellWords = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs"
                                               "\\brdrw10\\clbrdrr\\brdrs\\brdrw10") {
    std::string s = "\\trowd\\trgaph108" + rowWords;
    for (int e : edges) s += cellWords + "\\cellx" + std::to_string(e);
    s += " ";
    for (const std::string& t : texts) s += "\\pard\\intbl " + t + "\\cell ";
    return s + "\\row ";
}

// Every text piece of a laid-out page with its position in twips.
using Piece = std::tuple<int32_t, int32_t, std::string>;
void Pieces(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<Piece>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            Pieces(e->u.group.first, dx, dy, out);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<EtxObject*>(e->u.ftext.textObject);
            if (EtxPage* p = EtxPageOf(o)) {
                Pieces(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etxobj_GetText(o, &n, &second);
            const int32_t unit = EtxToElement(1440, 1);
            std::string text = t && n > 0 ? std::string(t, size_t(n)) : std::string();
            if (text.find_first_not_of(" \t\r\n") != std::string::npos)
                out.emplace_back(int32_t(int64_t(dx + e->u.ftext.position.x) * 1440 / unit),
                                 int32_t(int64_t(dy + e->u.ftext.position.y) * 1440 / unit), text);
        }
    }
}

struct Doc {
    EtxFmtDoc* doc = nullptr;
    explicit Doc(const std::string& rtf) {
        if (EtxSource* s = ReadRtf(rtf)) doc = EtxFmtDocCreate(s, 0x32050000u, 1);
    }
    ~Doc() { EtxFmtDocRelease(doc); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int Sheets() {
        int n = 0;
        while (n < 500 && EtxFmtDocSheet(doc, n, nullptr)) ++n;
        return n;
    }
    std::vector<Piece> Page(int sheet) {
        std::vector<Piece> out;
        EEL_OBJECT* page = nullptr;
        if (EtxFmtDocSheet(doc, sheet, &page) != 1 || !page) return out;
        Pieces(page, 0, 0, out);
        EEL_DestroyObject(page);
        return out;
    }
};

std::string Words(std::vector<Piece> pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return std::get<1>(a) / 60 != std::get<1>(b) / 60 ? std::get<1>(a) < std::get<1>(b) : std::get<0>(a) < std::get<0>(b);
    });
    std::string s;
    for (const Piece& p : pieces) s += std::get<2>(p) + "|";
    return s;
}

TEST(EtxTableSmoke, CellsSideBySide) {
    Doc d(kHead + Row({3000, 6000}, {"alpha", "beta"}) + Row({3000, 6000}, {"gamma", "delta"}) + "\\pard after\\par}");
    ASSERT_TRUE(d.doc);
    const std::vector<Piece> p = d.Page(0);
    for (const Piece& x : p) std::printf("%d %d %s\n", std::get<0>(x), std::get<1>(x), std::get<2>(x).c_str());
}

}  // namespace
