// Puts and copies: owned blocks are duplicated per class so that source and copy die apart;
// the shared raster and colour transform; copies honouring the layer kind's permissions.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "vx/rsl.h"
#include "vx/eel.h"
#include "vx/rsl.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"

#include <cstring>

namespace {

// Builds elements that own heap blocks, duplicates them by put (into a target group) and by copy
// (standing alone), and checks that source and duplicate do not depend on each other. Owners makes
// the sources and ExpectOwnBlocks compares each with its duplicate, so block lengths in the one
// must agree with the literals in the other. Sources are often destroyed before their duplicates,
// and several tests compare the number of blocks in use before and after, which the warm-up in
// PutCopy keeps steady. The remaining tests check permissions: which element types a layer kind
// accepts, and how a copy made for a kind filters and alters its members.
constexpr int32_t W = 4096;

// A raster store of the given width in bytes, four lines long.
OBJ_Object* Raster(uint32_t bytes) { return RSL_AllocRast(int32_t(bytes) * 8, 4, int32_t(bytes) * 8, 1); }

// The fill is a byte, not a value of T: Block<EEL_MER>(2, 1) sets every byte of two rectangles to
// 1. The block comes from RMM because the element it is hung on frees it when destroyed.
template <class T> T* Block(size_t n, int fill) {
    auto* p = static_cast<T*>(RMM_CallocName(n, sizeof(T), VX_HERE));
    memset(p, fill, n * sizeof(T));
    return p;
}

// The terminator is part of the block, so Str("abc") is 4 bytes long and Str("") is a real
// one-byte block, not a null pointer.
char* Str(const char* s) {
    char* p = Block<char>(strlen(s) + 1, 0);
    strcpy(p, s);
    return p;
}

EEL_POINT* Points(uint32_t n) {
    auto* p = Block<EEL_POINT>(n, 0);
    // x grows with every point, so no two points are equal and a shifted or shortened copy fails a
    // byte comparison. Point 4, for example, is {40 * W, 7 * W}, as 4 % 3 is 1.
    for (uint32_t i = 0; i < n; i++) p[i] = {int32_t(i) * 10 * W, int32_t(i % 3) * 7 * W};
    return p;
}

// One element of every class that owns blocks, each block filled.
std::vector<EEL_OBJECT*> Owners() {
    // The caller owns every element returned and must destroy each one. The text has to stay
    // first: a test later reads "abc" from the first member of the put target. A class added here
    // also needs a case in ExpectOwnBlocks, whose default branch compares no blocks.
    std::vector<EEL_OBJECT*> v;
    EEL_OBJECT* e = EEL_AllocObject(10);
    e->u.text.text = Str("abc");
    v.push_back(e);
    e = EEL_AllocObject(11);
    e->u.annotation.text = Str("note");
    v.push_back(e);
    e = EEL_AllocObject(31);
    e->u.highlight.text = Str("marked");
    v.push_back(e);
    e = EEL_AllocObject(28);
    e->u.extended.string1 = Str("one");
    e->u.extended.string2 = Str("two");
    v.push_back(e);
    e = EEL_AllocObject(8);
    e->u.polyline.points = Points(4);
    e->u.polyline.pointCount = 4;
    e->u.polyline.extraPoints = Points(2);
    e->u.polyline.extraPointCount = 2;
    v.push_back(e);
    e = EEL_AllocObject(9);
    e->u.polygon.points = Points(6);
    e->u.polygon.pointCount = 6;
    e->u.polygon.partCount = 2;
    e->u.polygon.partSizes = Block<uint16_t>(2, 0);
    // Two parts of 3 points account for the 6 points above; keep the sum equal to pointCount when
    // changing either.
    e->u.polygon.partSizes[0] = e->u.polygon.partSizes[1] = 3;
    // A non-zero fill, so that a duplicate with a fresh zeroed block in place of the copied
    // rectangles would not compare equal.
    e->u.polygon.partMers = Block<EEL_MER>(2, 1);
    v.push_back(e);
    e = EEL_AllocObject(29);
    e->u.diamond.corners = Points(4);
    v.push_back(e);
    e = EEL_AllocObject(32);
    e->u.metafile.bits = Block<uint8_t>(37, 0x33);
    e->u.metafile.bitsSize = 37;
    v.push_back(e);
    e = EEL_AllocObject(96);
    e->u.hotspot.data = Block<uint8_t>(10, 0x41);
    e->u.hotspot.dataSize = 10;
    v.push_back(e);
    e = EEL_AllocObject(12);
    e->u.paste.raster = Raster(64);
    e->u.paste.colourTable = SEL_CLOR_Alloc(4);
    e->u.paste.rect = {0, 10 * W, 0, 10 * W};
    v.push_back(e);
    e = EEL_AllocObject(35);
    e->u.region.points = Points(5);
    e->u.region.pointCount = 5;
    e->u.region.partCount = 2;
    e->u.region.partSizes = Block<uint16_t>(2, 0);
    v.push_back(e);
    e = EEL_AllocObject(27);
    e->u.cloud.corners[0] = {0, 0};
    e->u.cloud.corners[1] = {0, 2000000};
    e->u.cloud.corners[3] = {3000000, 0};
    v.push_back(e);
    e = EEL_AllocObject(34);
    e->u.complex.points = Points(3);
    e->u.complex.pointCount = 3;
    e->u.complex.memberOrdinals = Block<uint8_t>(2, 7);
    e->u.complex.memberOrdinalCount = 2;
    // The appended line belongs to the complex element and is destroyed with it, so it is not
    // pushed into the vector by itself.
    EEL_AppendObject(e, EEL_AllocObject(5));
    v.push_back(e);
    e = EEL_AllocObject(33);
    e->u.path.points = Points(3);
    e->u.path.pointCount = 3;
    EEL_AppendObject(e, EEL_AllocObject(5));
    v.push_back(e);
    e = EEL_AllocObject(5);
    e->u.line.extraPoints = Points(3);
    e->u.line.extraPointCount = 3;
    v.push_back(e);
    return v;
}

// The copy holds the same bytes in blocks of its own.
void ExpectOwnBlocks(const EEL_OBJECT* s, const EEL_OBJECT* c, bool put) {
    // A failed ASSERT returns from this helper alone; the calling test goes on with its loop.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, s->type);
    // Different addresses show that the block is not shared, equal bytes that it was really
    // filled. The null check stands before memcmp, which must not be given a null pointer, and
    // leaves only the lambda when it fails.
    auto same = [](const void* a, const void* b, size_t n) {
        EXPECT_NE(a, b);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(memcmp(a, b, n), 0);
    };
    const auto& u = s->u;
    const auto& v = c->u;
    // The switch goes by class, not type, since several types share one body. Lengths are in
    // bytes: 4 for "abc" with its terminator, and also 4 for two uint16_t part sizes.
    switch (EGF_GetObjectClass(s)) {
    case EEL_CLASS_TEXT: same(u.text.text, v.text.text, 4); break;
    case EEL_CLASS_ANNOTATION: same(u.annotation.text, v.annotation.text, 5); break;
    case EEL_CLASS_HIGHLIGHT: same(u.highlight.text, v.highlight.text, 7); break;
    case EEL_CLASS_EXTENDED:
        same(u.extended.string1, v.extended.string1, 4);
        same(u.extended.string2, v.extended.string2, 4);
        break;
    case EEL_CLASS_POLYLINE:
        same(u.polyline.points, v.polyline.points, 4 * sizeof(EEL_POINT));
        same(u.polyline.extraPoints, v.polyline.extraPoints, 2 * sizeof(EEL_POINT));
        break;
    case EEL_CLASS_POLYGON:
        same(u.polygon.points, v.polygon.points, 6 * sizeof(EEL_POINT));
        same(u.polygon.partSizes, v.polygon.partSizes, 4);
        same(u.polygon.partMers, v.polygon.partMers, 2 * sizeof(EEL_MER));
        break;
    case EEL_CLASS_DIAMOND: same(u.diamond.corners, v.diamond.corners, 4 * sizeof(EEL_POINT)); break;
    case EEL_CLASS_METAFILE: same(u.metafile.bits, v.metafile.bits, 37); break;
    case EEL_CLASS_HOTSPOT: same(u.hotspot.data, v.hotspot.data, 10); break;
    case EEL_CLASS_PASTE: {
        EXPECT_NE(v.paste.raster, u.paste.raster);
        EXPECT_NE(v.paste.colourTable, u.paste.colourTable);
        ASSERT_NE(v.paste.raster, nullptr);
        // Rasters are objects behind handles, so different handles are checked first and then the
        // header fields through the private data. The pixels themselves are not compared.
        auto* a = static_cast<const Rast*>(OBJ_PrivateDataTrace(u.paste.raster, VX_HERE));
        auto* b = static_cast<const Rast*>(OBJ_PrivateDataTrace(v.paste.raster, VX_HERE));
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->length, b->length);
        EXPECT_EQ(a->dataType, b->dataType);
        break;
    }
    case EEL_CLASS_REGION:
        same(u.region.points, v.region.points, 5 * sizeof(EEL_POINT));
        same(u.region.partSizes, v.region.partSizes, 4);
        break;
    case EEL_CLASS_CLOUD:
        // Owners gives the cloud corners but sets no outline. The duplicate is still expected to
        // have an outline block, with a count of zero, so there is nothing in the source to
        // compare it with.
        ASSERT_NE(v.cloud.outline, nullptr);
        EXPECT_EQ(v.cloud.outlineCount, 0u);
        break;
    case EEL_CLASS_COMPLEX:
        same(u.complex.points, v.complex.points, 3 * sizeof(EEL_POINT));
        same(u.complex.memberOrdinals, v.complex.memberOrdinals, 2);
        EXPECT_NE(v.complex.first, nullptr);
        break;
    case EEL_CLASS_PATH:
        same(u.path.points, v.path.points, 3 * sizeof(EEL_POINT));
        EXPECT_NE(v.path.first, nullptr);
        break;
    case EEL_CLASS_LINE:
        same(u.line.extraPoints, v.line.extraPoints, 3 * sizeof(EEL_POINT));
        break;
    default: break;
    }
    (void)put;
}

// SetUp runs before each test body, so a count taken on a body's first line already includes
// whatever the registry, message tables and caches keep for good. Without this warm-up, the first
// use inside a test would look like a leak. A new owner class is warmed up by being added to
// Owners.
class PutCopy : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The registry and message tables grow on first use: before counting blocks.
        OBJ_DestroyObjectTrace(Raster(16), VX_HERE);
        MSG_LogMsg_Named(-1, eel::kMsgNoData, 0, 0, VX_HERE);
        for (OBJTYPE t : {10u, 11u}) {
            EEL_OBJECT* e = EEL_AllocObject(t);
            EEL_CalcObjectMer(nullptr, e);
            EEL_DestroyObject(e);
        }
        // So do the caches behind puts and copies of the owners (the font library's among them).
        EEL_OBJECT* target = EEL_AllocObject(1);
        for (EEL_OBJECT* s : Owners()) {
            EEL_DestroyObject(EEL_CopyObject(s));
            EEL_PutObject(target, s, nullptr);
            EEL_DestroyObject(s);
        }
        // Frees the puts made in the loop as well, since they are members of the target.
        EEL_DestroyObject(target);
    }
};

// Mode 0 puts every owner into one target, mode 1 makes free-standing copies. In both the source
// is destroyed while the duplicate lives on, so a block shared by the two would be freed twice or
// read after being freed, and a forgotten one would show in the final count.
TEST_F(PutCopy, EveryOwnerSurvivesItsSourceByPutAndCopy) {
    int32_t before = blocksInUse();
    for (int mode = 0; mode < 2; mode++) {
        EEL_OBJECT* target = EEL_AllocObject(1);
        for (EEL_OBJECT* s : Owners()) {
            SCOPED_TRACE(s->type);
            EEL_OBJECT* c = mode ? EEL_CopyObject(s) : EEL_PutObject(target, s, nullptr);
            ExpectOwnBlocks(s, c, mode == 0);
            EEL_DestroyObject(s);
            // A copy has no parent to free it, while a put is a member of the target and must not
            // be destroyed here as well.
            if (mode) EEL_DestroyObject(c);
        }
        // The puts now live only in the target: read one and free them all.
        if (mode == 0) {
            ASSERT_NE(target->u.group.first, nullptr);
            EXPECT_STREQ(target->u.group.first->u.text.text, "abc");
        }
        EEL_DestroyObject(target);
    }
    EXPECT_EQ(blocksInUse(), before);
}

// A put and a copy of the same group differ. The put drops the name and takes deleted members too,
// with their deleted flag cleared; the copy keeps the name in a block of its own and leaves
// deleted members out. EEL_PutGroupHdr keeps the name and takes no members.
TEST_F(PutCopy, GroupsAndPartsFollowPutOrCopyRules) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    g->u.group.name = Str("named");
    for (int i = 0; i < 3; i++) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = {i * 100 * W, 0};
        l->u.line.end = {i * 100 * W + 50 * W, 20 * W};
        EEL_AppendObject(g, l);
    }
    // Deletes the middle of three lines, so the put has 3 members and the copy 2. The outer lines
    // still set the extent: the last one runs from 200 * W to 250 * W, which is the x2 expected of
    // both the put and its target.
    EEL_DeleteObject(g->u.group.first->next);
    EEL_OBJECT* target = EEL_AllocObject(1);
    EEL_OBJECT* put = EEL_PutObject(target, g, nullptr);
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->u.group.name, nullptr);
    int puts = 0;
    for (EEL_OBJECT* m = put->u.group.first; m; m = m->next, puts++)
        EXPECT_EQ(EEL_FLAG_DEL(m->flags), 0u);   // a put member has a new element's flags
    EXPECT_EQ(puts, 3);
    EXPECT_EQ(put->u.group.mer.x2, 250 * W);
    EXPECT_EQ(target->u.group.mer.x2, 250 * W);
    EEL_OBJECT* copy = EEL_CopyObject(g);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->u.group.name, "named");
    EXPECT_NE(copy->u.group.name, g->u.group.name);
    int n = 0;
    for (EEL_OBJECT* m = copy->u.group.first; m; m = m->next) n++;
    EXPECT_EQ(n, 2);
    EEL_OBJECT* hdr = EEL_PutGroupHdr(target, g, nullptr);
    ASSERT_NE(hdr, nullptr);
    EXPECT_STREQ(hdr->u.group.name, "named");
    EXPECT_EQ(hdr->u.group.first, nullptr);

    // One part: a put keeps it, a copy drops the part arrays.
    EEL_OBJECT* p = EEL_AllocObject(9);
    p->u.polygon.points = Points(3);
    p->u.polygon.pointCount = 3;
    p->u.polygon.partCount = 1;
    p->u.polygon.partSizes = Block<uint16_t>(1, 0);
    EEL_OBJECT* pp = EEL_PutPolygon(target, p, nullptr);
    EXPECT_EQ(pp->u.polygon.partCount, 1u);
    EXPECT_NE(pp->u.polygon.partSizes, nullptr);
    EEL_OBJECT* pc = EEL_CopyObject(p);
    EXPECT_EQ(pc->u.polygon.partCount, 0u);
    EXPECT_EQ(pc->u.polygon.partSizes, nullptr);
    // An empty string is none after a put.
    EEL_OBJECT* t = EEL_AllocObject(10);
    t->u.text.text = Str("");
    EXPECT_EQ(EEL_PutText(target, t, nullptr)->u.text.text, nullptr);
    // put, hdr, pp and the put text are left out because they are members of target and go with
    // it.
    for (EEL_OBJECT* e : {g, copy, target, p, pc, t}) EEL_DestroyObject(e);
}

// A put without duplication shares the raster but still gives the new element its own colour
// table. The colour transform is shared by pointer and its owners are counted, so it may be
// released only when the last of them goes.
TEST_F(PutCopy, NoDupSharesTheRasterAndTransformsAreCounted) {
    int32_t before = blocksInUse();
    EEL_OBJECT* s = EEL_AllocObject(12);
    s->u.paste.raster = Raster(32);
    s->u.paste.colourTable = SEL_CLOR_Alloc(2);
    // Only the address matters: it serves as the transform's identity, and nothing in the test
    // reads the value.
    static int transform;
    s->u.paste.colourTransform = &transform;
    EEL_OBJECT* target = EEL_AllocObject(1);
    EEL_OBJECT* shared = EEL_PutObjectNoDup(target, s, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->u.paste.raster, s->u.paste.raster);
    EXPECT_NE(shared->u.paste.colourTable, s->u.paste.colourTable);
    EXPECT_EQ(shared->u.paste.colourTransform, &transform);
    // The element must leave the target before it is destroyed, or destroying the target later
    // would reach it again. The matching EEL_DestroyObjectNoDup leaves the raster to the source,
    // which still uses it.
    EEL_RemoveObject(target, shared);
    EXPECT_EQ(EEL_DestroyObjectNoDup(shared), 0);
    // The source's raster is whole still: a copy of it reads it.
    EEL_OBJECT* c = EEL_CopyObject(s);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->u.paste.raster, nullptr);
    EXPECT_NE(c->u.paste.raster, s->u.paste.raster);
    EEL_DestroyObject(s);
    // The copy is the transform's last owner now.
    EEL_OBJECT* probe = EEL_CopyObject(c);
    // Making and destroying one more copy must leave the count as it was, so that the release
    // below still finds c to be the last owner and answers true.
    EEL_DestroyObject(probe);
    EXPECT_TRUE(EEL_ReleaseTransformForTests(&transform));
    // The last claim was given up just above, so the pointer is cleared to leave EEL_DestroyObject
    // no transform to release a second time.
    c->u.paste.colourTransform = nullptr;
    EEL_DestroyObject(c);
    EEL_DestroyObject(target);
    EXPECT_EQ(blocksInUse(), before);
}

TEST_F(PutCopy, FailedBlockFreesTheHalfMadeCopy) {
    int32_t before = blocksInUse();
    EEL_OBJECT* s = EEL_AllocObject(8);
    s->u.polyline.points = Points(4);
    s->u.polyline.pointCount = 4;
    // The limit is set after the source is built, so that it hits only the copy, and lifted with
    // -1 right after, as it would otherwise reach later allocations too. The final count shows
    // that nothing of the failed copy stays behind.
    EEL_FailAllocationsAfterForTests(0);
    EXPECT_EQ(EEL_CopyObject(s), nullptr);
    EEL_FailAllocationsAfterForTests(-1);
    EEL_DestroyObject(s);
    EXPECT_EQ(blocksInUse(), before);
}

// Copies a group for layer kind 7 from a map at 300 to one at 100, so coordinates shrink to a
// third: the centre {300 * W, 600 * W} lands at {100 * W, 200 * W}, give or take 1 for rounding.
// On the way black ellipse colours turn grey, line widths drop to 0 and the annotation is left
// out.
TEST_F(PutCopy, PermissionCopiesFilterConvertAndAdapt) {
    // Two maps whose resolutions differ by three.
    MPL_Map* from = MPL_AllocMap();
    MPL_Map* to = MPL_AllocMap();
    MPL_SetResolution(300, 300, 1, 0, from);
    MPL_SetResolution(100, 100, 1, 0, to);
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_OBJECT* ell = EEL_AllocObject(6);
    ell->u.ellipse.centre = {300 * W, 600 * W};
    ell->u.ellipse.corner = {330 * W, 630 * W};
    ell->u.ellipse.area.lineColour = 0;
    ell->u.ellipse.area.fillColour = 0;
    ell->u.ellipse.area.areaFlags = 1;
    ell->attribute = 5;
    EEL_OBJECT* line = EEL_AllocObject(5);
    line->u.line.line.colour = 0;
    line->u.line.line.width.value = 8.0;
    EEL_OBJECT* red = EEL_AllocObject(5);
    red->u.line.line.colour = 0x0000FF;
    EEL_OBJECT* note = EEL_AllocObject(11);
    // The order of appending is the order in which the copy is read below: ellipse, black line,
    // red line, and then the end of the list where the annotation was refused.
    for (EEL_OBJECT* e : {ell, line, red, note}) EEL_AppendObject(g, e);
    int32_t refused = -1;
    EEL_OBJECT* c = EEL_CopyObjectFromElemWithPerms(g, from, to, 7, &refused);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(refused, 1);   // annotations are not allowed on kind 7
    EEL_OBJECT* ce = c->u.group.first;
    ASSERT_EQ(ce->type, 6u);
    EXPECT_EQ(ce->u.ellipse.area.lineColour, 0xC0C0C0u);
    EXPECT_EQ(ce->u.ellipse.area.fillColour, 0xC0C0C0u);
    EXPECT_EQ(ce->u.ellipse.area.areaFlags & 0xF, 3u);
    EXPECT_EQ(ce->attribute, 0xFFFF);
    EXPECT_EQ(ell->attribute, 5);   // the source keeps its CAD layer
    EXPECT_LE(std::abs(ce->u.ellipse.centre.x - 100 * W), 1);
    EXPECT_LE(std::abs(ce->u.ellipse.centre.y - 200 * W), 1);
    EEL_OBJECT* cl = ce->next;
    EXPECT_EQ(cl->u.line.line.colour, 0u);   // lines keep their colour, lose their width
    EXPECT_EQ(cl->u.line.line.width.value, 0.0);
    EXPECT_EQ(cl->next->u.line.line.colour, 0x0000FFu);
    EXPECT_EQ(cl->next->next, nullptr);
    EEL_DestroyObject(c);

    // Every member refused: nothing and the flag.
    EEL_OBJECT* notes = EEL_AllocObject(1);
    EEL_AppendObject(notes, EEL_AllocObject(11));
    EXPECT_EQ(EEL_CopyObjectWithPerms(notes, 7, &refused), nullptr);
    EXPECT_EQ(refused, 1);
    // Kind 4 accepts what kind 7 refused: type 11 uses row 11, which holds 1 in column 1 (kind 4)
    // and 0 in column 3 (kind 7). The flag still holds 1 from the call before, so reading 0 shows
    // that a full copy resets it.
    EEL_OBJECT* kept = EEL_CopyObjectWithPerms(notes, 4, &refused);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(refused, 0);
    for (EEL_OBJECT* e : {g, notes, kept}) EEL_DestroyObject(e);
    MPL_FreeMap(from);
    MPL_FreeMap(to);
}

TEST(Permissions, TableAnswersByIndexModeAndKind) {
    struct Case {
        int32_t index, kind, column;
    };
    // Spot rows of the table: (index, column, flag).
    struct Row {
        int32_t index;
        uint8_t flags[10];
    } rows[] = {{0, {1, 0, 1, 1, 1, 0, 1, 1, 0, 0}},  {11, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
                {14, {0, 0, 1, 0, 1, 0, 0, 1, 0, 0}}, {40, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
                {47, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {51, {0, 0, 1, 0, 1, 0, 0, 1, 0, 0}},
                {55, {1, 1, 1, 1, 1, 0, 0, 1, 0, 0}}};
    // The position in this list is also the column: kinds 3, 4, 6, 7 and 8 read columns 0 to 4.
    // Kind 1 has no column of its own and gets column 5.
    int32_t kinds[] = {3, 4, 6, 7, 8, 1};
    for (const Row& r : rows)
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(EEL_GetPermByLayerKind(r.index, kinds[k]), r.flags[k]) << r.index;
            // Mode 2 asks column 6 only; with no layer mode 0 is allowed for every row
            // whose drawing and 3D columns do not refuse.
            EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, nullptr, r.index, 2), r.flags[6]);
            // Mode 1 without a layer gives 0 when column 7 is set and column 5 otherwise: row 0
            // gives 0 because column 7 is 1, row 40 gives 1 because column 7 is 0 and column 5 is
            // 1.
            EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, nullptr, r.index, 1),
                      r.flags[7] ? 0 : r.flags[5]);
        }
    for (int32_t mode : {0, 1, 2}) EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, nullptr, 99, mode), 0);
    EXPECT_EQ(EEL_GetPermByLayerKind(99, 3), 0);
    struct TypeCase {
        OBJTYPE type;
        int32_t index;
    } types[] = {{5, 0}, {4, 1}, {17, 5}, {8, 6}, {7, 8}, {10, 9}, {13, 10}, {11, 11}, {2, 13},
                 {96, 14}, {102, 14}, {18, 15}, {72, 16}, {76, 16}, {19, 18}, {80, 19},
                 {26, 35}, {65, 39}, {69, 40}, {24, 43}, {1, 44}, {12, 48}, {6, 49}, {14, 49},
                 {3, 50}, {9, 50}, {27, 99}, {0, 99}};
    // Types may share a row, as 6 and 14 share row 49. Types without a row, such as 27 and 0, map
    // to 99, an index that the checks above expect to be refused in every mode.
    for (const TypeCase& t : types) EXPECT_EQ(EEL_OBJTYPEtoPermsIndex(t.type), t.index) << t.type;
}

// The permission rows as ranges of indexes sharing their ten flags.
struct PermGroup {
    std::vector<int32_t> indexes;
    // Columns 0 to 4 answer for layer kinds, 5 for kinds without a column, 6 for mode 2, and 7
    // decides mode 1 when there is no layer kind to ask. Columns 8 and 9 are 0 in every row and
    // are not read by these tests.
    uint8_t flags[10];
};
const std::vector<PermGroup>& PermGroups() {
    // Each index from 0 to 55 stands in exactly one group. Moving a row to other flags means
    // taking it out of its old group as well.
    static const std::vector<PermGroup> g = {
        {{0, 1, 5, 6}, {1, 0, 1, 1, 1, 0, 1, 1, 0, 0}},
        {{2, 3, 4, 7}, {1, 0, 0, 1, 1, 0, 1, 1, 0, 0}},
        {{8}, {1, 1, 1, 1, 1, 0, 0, 1, 0, 0}},
        {{9, 18}, {1, 1, 0, 1, 1, 0, 0, 1, 0, 0}},
        {{10}, {1, 0, 0, 1, 1, 0, 0, 1, 0, 0}},
        {{11}, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        {{12, 13, 17, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39,
          41, 44, 52, 54, 55},
         {1, 1, 1, 1, 1, 0, 0, 1, 0, 0}},
        {{14, 35, 51}, {0, 0, 1, 0, 1, 0, 0, 1, 0, 0}},
        {{15, 16, 48}, {1, 0, 0, 0, 1, 0, 0, 1, 0, 0}},
        {{19}, {1, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        {{40, 42, 46, 53}, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
        {{43}, {0, 1, 1, 0, 1, 0, 0, 1, 0, 0}},
        {{45}, {0, 0, 0, 0, 1, 0, 0, 1, 0, 0}},
        {{47}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{49, 50}, {1, 0, 1, 1, 1, 0, 0, 1, 0, 0}},
    };
    return g;
}

TEST_F(PutCopy, EveryPermissionRowByModeAndLayerKind) {
    int covered = 0;
    struct Kind {
        int32_t kind, column;
    } kinds[] = {{3, 0}, {11, 0}, {4, 1}, {6, 2}, {7, 3}, {8, 4}, {12, 4}, {2, -1}};
    // One layer per entry of kinds, in the same order, because the loop below uses k for both.
    // Kinds 3 and 11 share column 0, 8 and 12 share column 4, and -1 marks a kind without a
    // column.
    std::vector<OBJ_Object*> layers;
    for (const Kind& k : kinds) {
        OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_EQ(set(l, 106, k.kind), 0);
        ASSERT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
        layers.push_back(l);
    }
    // This layer gets neither a kind nor an edit descriptor, and mode 1 must answer for it as if
    // no layer were given. Mode 0 allows every row on it, even row 47, whose flags are all 0.
    OBJ_Object* bare = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    for (const PermGroup& g : PermGroups())
        for (int32_t i : g.indexes) {
            covered++;
            const uint8_t* f = g.flags;
            EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, nullptr, i, 2), f[6]) << i;
            EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, bare, i, 1), f[7] ? 0 : f[5]) << i;
            EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, bare, i, 0), 1) << i;
            for (size_t k = 0; k < layers.size(); k++) {
                // A layer whose kind has no column refuses every row, while the lookup by kind
                // falls back to column 5. Row 40 with kind 2 is therefore 0 through the layer and
                // 1 through EEL_GetPermByLayerKind.
                int32_t want = kinds[k].column < 0 ? 0 : f[kinds[k].column];
                EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, layers[k], i, 1), want)
                    << i << " kind " << kinds[k].kind;
                if (kinds[k].kind != 11) {
                    EXPECT_EQ(EEL_GetPermByLayerKind(i, kinds[k].kind), kinds[k].column < 0 ? f[5] : want);
                }
            }
        }
    // Notices a row dropped from the groups or listed once too often, which the loop by itself
    // would pass over in silence.
    EXPECT_EQ(covered, 56);
    for (OBJ_Object* l : layers) destroy(l);
    destroy(bare);
}

} // namespace
