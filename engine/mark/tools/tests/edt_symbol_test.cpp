// Placing a symbol's elements on the edit layer.
#include "edt_symbol.h"
#include "tools_fixture.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

using SymbolPlacement = ToolsTest;

TEST_F(SymbolPlacement, TheCopyLandsWithItsCornerAtThePointAndOneUndoItem) {
    OBJ_Object* symbol = DOC_CreateNewLayer(3, 0);
    ASSERT_NE(symbol, nullptr);
    if (!vx::edt::EditData(symbol)) ASSERT_NE(EEL_CreateEdtDesc(symbol, 0, VX_HERE), nullptr);
    EEL_OBJECT* e = EEL_AllocObject(6);
    e->u.ellipse.centre = MPL_Point{100 * 4096, 80 * 4096};
    e->u.ellipse.corner = MPL_Point{130 * 4096, 90 * 4096};
    e->attribute = 0xFFFF;
    ASSERT_NE(EEL_PutObject(vx::edt::EditData(symbol)->root, e, map_), nullptr);
    EEL_DestroyObject(e);

    EEL_EDTDESC* d = vx::edt::EditData(edit_);
    auto undoItems = [&] {
        int n = 0;
        for (auto* i = static_cast<EEL_UNDOITEM*>(d->undoList); i; i = i->newer) ++n;
        return n;
    };
    const int32_t x = 20 * 4096, y = 30 * 4096;
    auto* placed = static_cast<EEL_OBJECT*>(iEDT_PlaceSymbol(docwin_, edit_, symbol, x, y));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(d->root->u.group.last, placed);
    EXPECT_EQ(EEL_FLAG_STA(placed->flags), 1u);
    EEL_MER m{};
    ASSERT_EQ(EEL_GetObjectMer(placed, &m, map_), 0);
    EEL_MER source{};
    ASSERT_EQ(EEL_GetObjectMer(vx::edt::EditData(symbol)->root, &source, map_), 0);
    EXPECT_EQ(m.x1, x);
    EXPECT_EQ(m.y1, y);
    EXPECT_EQ(m.x2 - m.x1, source.x2 - source.x1);
    EXPECT_EQ(undoItems(), 1);
    EXPECT_TRUE(vx::edt::Changed(edit_));
    // Undo takes the whole copy away.
    ASSERT_EQ(EEL_UndoLastAction(vx::edt::LayerView(docwin_, edit_), nullptr), 0);
    EXPECT_EQ(EEL_FLAG_DEL(placed->flags), 1u);
    EXPECT_EQ(iEDT_PlaceSymbol(docwin_, edit_, nullptr, x, y), nullptr);
    EXPECT_EQ(iEDT_PlaceSymbol(docwin_, nullptr, symbol, x, y), nullptr);
    OBJ_DestroyObjectTrace(symbol, VX_HERE);
}

} // namespace
} // namespace edttest
