// The reader of the engine's own vector file, reached through the core's stubs: layers the
// writer made read back field for field in both dialects, older files made by the
// test-side encoder vxencode.py (from the published layouts), and the codes and messages of
// the file level.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Element coordinates are fixed-point with 12 fraction bits; this is one whole unit.
constexpr int32_t W = 4096;

using efltest::ReadAll;

// Field-for-field equality of two element trees, MERs included; the first difference named.
struct Compare {
    // Holds the first difference found. It stays empty while the trees agree, and a fresh Compare
    // is needed for each pair of trees, since nothing clears it.
    std::string why;
    // Returns false so that a check can report and leave in one statement. The first message wins,
    // as it names the innermost place where the trees part.
    bool fail(const std::string& what) {
        if (why.empty()) why = what;
        return false;
    }
// Relies on a, b and kind being in scope at the place of use, and leaves the enclosing function at
// the first unequal field. It ends in its own statement, which is why the uses stand in a row
// without semicolons.
#define SAME(f)                                                                                 \
    if (!(a.f == b.f)) return fail(std::string(kind) + "." #f);
    // Compares coordinate by coordinate; the caller must have checked that both arrays hold n
    // points.
    static bool eqPts(const EEL_POINT* a, const EEL_POINT* b, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
        return true;
    }
    // The value gets a small tolerance, because a written measure passes through a fixed-point
    // integer on its way back. The unit has to match exactly.
    bool meas(const char* kind, const char* name, const EEL_MEAS& a, const EEL_MEAS& b) {
        if (a.unit != b.unit || std::fabs(a.value - b.value) > 1e-6) return fail(std::string(kind) + "." + name);
        return true;
    }
    // Two empty lists are equal even when one pointer is null, while a list with a count but no
    // storage is a difference. The counts are compared before any point is read.
    bool pts(const char* kind, const EEL_POINT* a, size_t na, const EEL_POINT* b, size_t nb) {
        if (na != nb || (na && (!a || !b || !eqPts(a, b, na)))) return fail(std::string(kind) + ".points");
        return true;
    }
    bool line(const char* kind, const EEL_LineParms& a, const EEL_LineParms& b) {
        if (!meas(kind, "width", a.width, b.width)) return false;
        SAME(colour) SAME(lineStyle) SAME(lineFlags) return true;
    }
    bool area(const char* kind, const EEL_AreaParms& a, const EEL_AreaParms& b) {
        if (!meas(kind, "width", a.width, b.width)) return false;
        SAME(lineColour) SAME(fillColour) SAME(lineStyle) SAME(areaFlags) return true;
    }
    // The font name is compared within its fixed field, so characters past the closing zero play
    // no part. The second colour is not compared here.
    bool text(const char* kind, const EEL_TextParms& a, const EEL_TextParms& b) {
        SAME(colour) SAME(faceFlags) SAME(angle) SAME(textFlags) SAME(charAngle) SAME(slant) SAME(charset)
        if (strncmp(a.fontName, b.fontName, EEL_FONTNAME_SIZE) != 0) return fail(std::string(kind) + ".font");
        return meas(kind, "height", a.height, b.height) && meas(kind, "width", a.width, b.width) &&
               meas(kind, "extra1", a.extra1, b.extra1) && meas(kind, "extra2", a.extra2, b.extra2);
    }
    // Writes both rectangles into the message, since a wrong rectangle is hard to trace from the
    // fact of the mismatch alone.
    bool mer(EEL_OBJECT* x, EEL_OBJECT* y) {
        EEL_MER m{}, n{};
        EEL_GetObjectMer(x, &m, nullptr);
        EEL_GetObjectMer(y, &n, nullptr);
        if (m.x1 != n.x1 || m.y1 != n.y1 || m.x2 != n.x2 || m.y2 != n.y2) return fail("mer of type " + std::to_string(x->type) + ": " + std::to_string(m.x1) + "," + std::to_string(m.y1) + "," + std::to_string(m.x2) + "," + std::to_string(m.y2) + " vs " + std::to_string(n.x1) + "," + std::to_string(n.y1) + "," + std::to_string(n.x2) + "," + std::to_string(n.y2));
        return true;
    }
    // The order matters: the class taken from x selects the union member read in both elements, so
    // equal types have to be settled first. Type, attribute, flags and rectangle are checked here
    // for all kinds, and the switch adds what belongs to the class.
    bool element(EEL_OBJECT* x, EEL_OBJECT* y) {
        if (x->type != y->type) return fail("type " + std::to_string(x->type) + " vs " + std::to_string(y->type));
        if (x->attribute != y->attribute) return fail("attribute of type " + std::to_string(x->type));
        // Just the four bits in 0x303 take part; the other flag bits may differ between a layer
        // that was built and one that was read.
        if ((x->flags & 0x303) != (y->flags & 0x303)) return fail("flags of type " + std::to_string(x->type));
        if (!mer(x, y)) return false;
        switch (EGF_GetObjectClass(x)) {
        case EEL_CLASS_GROUP: {
            const char* kind = "group";
            const EEL_GROUP &a = x->u.group, &b = y->u.group;
            // The group's flags are compared whole. Below, a missing name counts as an empty one,
            // and the members are then compared in turn by recursion.
            SAME(groupFlags)
            if (std::string(a.name ? a.name : "") != std::string(b.name ? b.name : "")) return fail("group.name");
            return members(x, y);
        }
        // A path has fields and points of its own and also contains elements, so it ends with the
        // same member walk as a group.
        case EEL_CLASS_PATH: {
            const char* kind = "path";
            const EEL_PATH &a = x->u.path, &b = y->u.path;
            SAME(outlineMode) SAME(factor) SAME(rendererWord) SAME(open3) SAME(open4) SAME(styleNumber) SAME(field)
            SAME(open1) SAME(open2)
            if (!pts(kind, a.points, a.pointCount, b.points, b.pointCount)) return false;
            return members(x, y);
        }
        case EEL_CLASS_LINE: {
            const char* kind = "line";
            const EEL_LINE &a = x->u.line, &b = y->u.line;
            SAME(start.x) SAME(start.y) SAME(end.x) SAME(end.y) SAME(rendererWord) SAME(open1)
            return line(kind, a.line, b.line) && pts(kind, a.extraPoints, a.extraPointCount, b.extraPoints, b.extraPointCount);
        }
        case EEL_CLASS_ARC: {
            const char* kind = "arc";
            const EEL_ARC &a = x->u.arc, &b = y->u.arc;
            SAME(centre.x) SAME(centre.y) SAME(radius.x) SAME(radius.y) SAME(startAngle) SAME(endAngle) SAME(arcFlags)
            SAME(rendererWord) SAME(open1)
            return line(kind, a.line, b.line) && pts(kind, a.extraPoints, a.extraPointCount, b.extraPoints, b.extraPointCount);
        }
        case EEL_CLASS_ELLIPSE: {
            const char* kind = "ellipse";
            const EEL_ELLIPSE &a = x->u.ellipse, &b = y->u.ellipse;
            SAME(centre.x) SAME(centre.y) SAME(corner.x) SAME(corner.y) SAME(startAngle) SAME(endAngle) SAME(hatchStyle)
            SAME(rotation) SAME(extraPointMode) SAME(rendererWord) SAME(open1) SAME(open2) SAME(openByte)
            return area(kind, a.area, b.area) && pts(kind, a.extraPoints, a.extraPointCount, b.extraPoints, b.extraPointCount);
        }
        case EEL_CLASS_ARROW: {
            const char* kind = "arrow";
            const EEL_ARROW &a = x->u.arrow, &b = y->u.arrow;
            SAME(colour) SAME(lineStyle) SAME(arrowFlags)
            if (!pts(kind, &a.tail, 1, &b.tail, 1) || !pts(kind, &a.tip, 1, &b.tip, 1) || !pts(kind, a.tipWings, 2, b.tipWings, 2) ||
                !pts(kind, a.tailWings, 2, b.tailWings, 2))
                return false;
            return meas(kind, "width", a.width, b.width);
        }
        case EEL_CLASS_POLYLINE: {
            const char* kind = "polyline";
            const EEL_POLYLINE &a = x->u.polyline, &b = y->u.polyline;
            SAME(polylineFlags) SAME(rendererWord) SAME(open3)
            return line(kind, a.line, b.line) && pts(kind, a.points, a.pointCount, b.points, b.pointCount) &&
                   pts(kind, a.endWings, 2, b.endWings, 2) && pts(kind, a.startWings, 2, b.startWings, 2) &&
                   pts(kind, a.extraPoints, a.extraPointCount, b.extraPoints, b.extraPointCount);
        }
        case EEL_CLASS_POLYGON: {
            const char* kind = "polygon";
            const EEL_POLYGON &a = x->u.polygon, &b = y->u.polygon;
            // The part count is compared here before the loop below uses it for both arrays, so
            // the loop never reads past the shorter one.
            SAME(fillRule) SAME(curveFlags) SAME(hatchStyle) SAME(open2) SAME(open3) SAME(extraPointMode) SAME(partCount)
            SAME(rendererWord) SAME(open5) SAME(open6) SAME(clipMode)
            for (uint32_t i = 0; i < a.partCount; ++i)
                if (a.partSizes[i] != b.partSizes[i]) return fail("polygon.partSizes");
            return area(kind, a.area, b.area) && pts(kind, a.points, a.pointCount, b.points, b.pointCount) &&
                   pts(kind, a.extraPoints, a.extraPointCount, b.extraPoints, b.extraPointCount);
        }
        case EEL_CLASS_TEXT: {
            const char* kind = "text";
            const EEL_TEXT &a = x->u.text, &b = y->u.text;
            SAME(anchor.x) SAME(anchor.y)
            if (std::string(a.text ? a.text : "") != std::string(b.text ? b.text : "")) return fail("text.text");
            return text(kind, a.parms, b.parms);
        }
        case EEL_CLASS_ANNOTATION: {
            const char* kind = "annotation";
            const EEL_ANNOTATION &a = x->u.annotation, &b = y->u.annotation;
            SAME(anchor.x) SAME(anchor.y) SAME(iconSlot) SAME(iconSize) SAME(customIcon)
            if (std::string(a.text ? a.text : "") != std::string(b.text ? b.text : "")) return fail("annotation.text");
            return text(kind, a.parms, b.parms);
        }
        case EEL_CLASS_ICON: {
            const char* kind = "icon";
            const EEL_ICON &a = x->u.icon, &b = y->u.icon;
            SAME(anchor.x) SAME(anchor.y) SAME(iconValue) return true;
        }
        case EEL_CLASS_HOTSPOT: {
            const char* kind = "hotspot";
            // The data may contain zero bytes, so it is compared by size and not as a string. Size
            // zero skips memcmp, whose pointers could then be null.
            const EEL_HOTSPOT &a = x->u.hotspot, &b = y->u.hotspot;
            SAME(dataSize) SAME(open1)
            if (a.dataSize && memcmp(a.data, b.data, a.dataSize) != 0) return fail("hotspot.data");
            return true;
        }
        case EEL_CLASS_METAFILE: {
            const char* kind = "metafile";
            const EEL_METAFILE &a = x->u.metafile, &b = y->u.metafile;
            SAME(bitsSize) SAME(kind) SAME(mappingMode) SAME(rotation) SAME(open1) SAME(open2)
            if (a.bitsSize && memcmp(a.bits, b.bits, a.bitsSize) != 0) return fail("metafile.bits");
            return true;
        }
        case EEL_CLASS_CLOUD: {
            const char* kind = "cloud";
            const EEL_CLOUD &a = x->u.cloud, &b = y->u.cloud;
            SAME(lineColour) SAME(fillColour) SAME(lineStyle) SAME(areaFlags) SAME(penNumber)
            return meas(kind, "width", a.width, b.width) && pts(kind, a.corners, 4, b.corners, 4);
        }
        case EEL_CLASS_CROSSOUT: {
            const char* kind = "crossout";
            const EEL_CROSSOUT &a = x->u.crossout, &b = y->u.crossout;
            SAME(open1[0])
            return line(kind, a.line, b.line) && pts(kind, a.stroke1, 2, b.stroke1, 2) && pts(kind, a.stroke2, 2, b.stroke2, 2);
        }
        case EEL_CLASS_REGION: {
            const char* kind = "region";
            const EEL_REGION &a = x->u.region, &b = y->u.region;
            // As with the polygon, equal part counts are settled before the sizes are walked.
            SAME(shape) SAME(fillMode) SAME(combineMode) SAME(partCount)
            for (uint32_t i = 0; i < a.partCount; ++i)
                if (a.partSizes[i] != b.partSizes[i]) return fail("region.partSizes");
            return pts(kind, a.points, a.pointCount, b.points, b.pointCount);
        }
        case EEL_CLASS_DIAMOND: {
            const char* kind = "diamond";
            const EEL_DIAMOND &a = x->u.diamond, &b = y->u.diamond;
            SAME(clipMode) SAME(fillRule) SAME(hatchStyle)
            return area(kind, a.area, b.area) && pts(kind, a.corners, 4, b.corners, 4);
        }
        // An element of a class not listed here counts as equal once its type, attribute, flags
        // and rectangle match. A class added to the file needs a case of its own to be compared in
        // full.
        default: return true;
        }
    }
#undef SAME
    // Walks both containers in step, each with its own cursor starting at null. One list ending
    // before the other is a difference in count; both ending together is success. Elements that
    // the filter passes over are not seen in either tree.
    bool members(EEL_OBJECT* x, EEL_OBJECT* y) {
        EEL_OBJECT *a = nullptr, *b = nullptr;
        for (;;) {
            const bool more = EEL_GetNextObject(x, &a, EEL_FILTER_OWN_LIVE) && a;
            const bool other = EEL_GetNextObject(y, &b, EEL_FILTER_OWN_LIVE) && b;
            if (more != other) return fail("member count of type " + std::to_string(x->type));
            if (!more) return true;
            if (!element(a, b)) return false;
        }
    }
};

// Every test gets a directory, a log position and an empty layer. The helpers create further
// layers, documents and style tables and note them for TearDown, so a test that stops at a failed
// assertion leaves nothing behind.
class VxRead : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = efltest::CaseDir("vxr-");
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        system_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(system_, nullptr);
        // The settings are shared by the process, so the old value is kept for TearDown. With
        // embedding off, the files written here carry the layer without the fonts its texts name.
        savedFonts_ = system_->saveEmbeddedFonts;
        system_->saveEmbeddedFonts = 0;
        layer_ = NewLayer("plan");
        d_ = Desc(layer_);
    }
    // Settings are restored first, then objects destroyed: loose layers, then documents. A layer
    // made by DocLayer is noted by its document alone, as the document takes its pages and layers
    // down with it; listing it in layers_ as well would destroy it twice.
    void TearDown() override {
        if (system_) system_->saveEmbeddedFonts = savedFonts_;
        for (OBJ_Object* l : layers_) OBJ_DestroyObjectTrace(l, VX_HERE);
        for (OBJ_Object* d : docs_) OBJ_DestroyObjectTrace(d, VX_HERE);
        for (DOC_StyleRecord* t : tables_) {
            // Tables can be asked for fewer lists than the record has room for, and the slots left
            // over are null.
            for (STYLE_List* l : t->lists)
                if (l) STYLE_Destroy(l);
            // Matches the new in Tables. Records from DocTables come from RMM and belong to their
            // document, so they are never put in this list.
            delete t;
        }
        // Closes the message session and opens it again in quiet mode for the next test.
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        std::error_code ec;
        // Setting VX_KEEP in the environment leaves the written files in place for a look after a
        // failure. The error code overload keeps a failed removal from throwing.
        if (!getenv("VX_KEEP")) fs::remove_all(dir_, ec);
    }
    // Uses EXPECT and not ASSERT because a function that returns a value cannot use the fatal
    // form. The layer is noted for destruction before it is returned.
    OBJ_Object* NewLayer(const char* name) {
        OBJ_Object* l = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 8, 0);
        EXPECT_NE(l, nullptr);
        EXPECT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
        ISL_SetProperty(l, DOC_PROP_SAVE_NAME, VXLPARAM(name));
        layers_.push_back(l);
        return l;
    }
    // Style tables a document owns (it frees them).
    static DOC_StyleRecord* DocTables() {
        // Allocated with RMM and not with new, since the document that receives the record
        // releases it. Tables() is the counterpart for records the fixture keeps.
        auto* t = static_cast<DOC_StyleRecord*>(RMM_CallocName(1, sizeof(DOC_StyleRecord), VX_HERE));
        for (int i = 0; i < 6; ++i) t->lists[i] = STYLE_Create();
        return t;
    }
    // A layer on a page of a document whose style tables are `tables`.
    OBJ_Object* DocLayer(const char* name, DOC_StyleRecord* tables) {
        OBJ_Object* doc = DOC_CreateNewDocument("book");
        OBJ_Object* page = DOC_CreateNewPage();
        OBJ_Object* l = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 8, 0);
        EXPECT_TRUE(doc && page && l);
        // The checks above do not stop the function, so the null case has to leave by hand. A
        // caller tests the result before using it.
        if (!doc || !page || !l) return nullptr;
        docs_.push_back(doc);
        EXPECT_EQ(OBJ_InsertObjectTrace(doc, nullptr, page, VX_HERE), 0);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, nullptr, l, VX_HERE), 0);
        EXPECT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
        ISL_SetProperty(l, DOC_PROP_SAVE_NAME, VXLPARAM(name));
        // Set on the document once the layer is in place. The check after it confirms that the
        // layer's root is now the document and that the tables are reached from there.
        ISL_SetProperty(doc, DOC_PROP_STYLES, VXLPARAM(tables));
        EXPECT_EQ(ISL_GetProperty(OBJ_GetRootTrace(l, VX_HERE), DOC_PROP_STYLES), VXLPARAM(tables));
        return l;
    }
    static EEL_EDTDESC* Desc(OBJ_Object* l) {
        return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
    }
    // Records made here stay with the fixture. A test that hands one to a layer by pointer has to
    // take the pointer out again before the layer is destroyed.
    DOC_StyleRecord* Tables(int count = 8) {
        auto* t = new DOC_StyleRecord{};
        for (int i = 0; i < count; ++i) t->lists[i] = STYLE_Create();
        tables_.push_back(t);
        return t;
    }
    // Returns just what was logged since SetUp, so a message from an earlier test cannot satisfy a
    // search. The length test covers a log no longer than the starting position.
    std::string Log() {
        std::string text = ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Closes the handle before it returns, so the file is complete when the test opens it again.
    // Returns -1 if the file could not be created, otherwise the writer's status.
    int32_t Write(OBJ_Object* layer, const std::string& name, void* tables = nullptr) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
        if (!h) return -1;
        const int32_t status = EFL_WriteVXFile(layer, h, tables);
        FLR_Close(h);
        return status;
    }
    // Opens a file for reading; the handle's position after `skip` bytes.
    OBJ_Object* Open(const std::string& name, int32_t skip = 0) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h), 0);
        // Moves ahead just when asked, so a test can start from a position other than zero and see
        // whether the code under test restores it.
        if (h && skip) {
            int32_t high = 0;
            FLR_Seek(h, skip, &high, FLR_SEEK_SET);
        }
        return h;
    }
    // A seek of zero bytes from the current place moves nothing and returns where the handle
    // stands.
    static int64_t Tell(OBJ_Object* h) {
        int32_t high = 0;
        return FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    }
    int32_t Read(OBJ_Object* layer, const std::string& name) {
        OBJ_Object* h = Open(name);
        // A value none of the tests expects from the reader, so a file that failed to open is not
        // taken for a read error.
        if (!h) return -99;
        const int32_t status = EFL_ReadVXFile(layer, h);
        FLR_Close(h);
        return status;
    }
    // Writes bytes that the encoder made from a description (vxencode.py).
    void Encode(const std::string& name, const std::string& script) {
        // The description stays beside its result as name.py, which helps when a case is kept for
        // inspection.
        const std::string src = Path(name + ".py");
        std::ofstream(src) << script;
        const std::string cmd = "/usr/bin/python3 " VX_EFL_TEST_DIR "/vxencode.py '" + src + "' '" + Path(name) + "'";
        // A fatal check inside a helper leaves the helper and not the test, so the test carries on
        // and its own checks then fail on the missing file. The description is printed with the
        // failure.
        ASSERT_EQ(system(cmd.c_str()), 0) << script;
    }

    // Appends before measuring, and measures without a map. Without a second argument the element
    // goes under the root of the fixture's own layer.
    EEL_OBJECT* Add(EEL_OBJECT* e, EEL_OBJECT* to = nullptr) {
        EEL_AppendObject(to ? to : d_->root, e);
        EEL_CalcObjectMer(nullptr, e);
        return e;
    }
    // The points come from RMM because the element they are given to takes ownership. They move
    // right by one step while y runs in a seven-point saw: point 8 is (8W, -2W) with the default
    // step.
    static EEL_POINT* Points(size_t n, int32_t step = W) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
        for (size_t i = 0; i < n; ++i) p[i] = {int32_t(i) * step, int32_t(i % 7) * step - 3 * W};
        return p;
    }
    // Copies the literal with its closing zero into RMM memory, for text and name fields the
    // element later releases.
    static char* Str(const char* s) {
        auto* t = static_cast<char*>(RMM_AllocName(int32_t(strlen(s) + 1), 1, VX_HERE));
        memcpy(t, s, strlen(s) + 1);
        return t;
    }
    // One element of every kind both dialects write, with fields away from their defaults.
    void Everything(bool styleDialect) {
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        l->u.line.start = {W, 2 * W}, l->u.line.end = {3 * W, -4 * W};
        // A measure is written as unit, a middle field and value. Units vary from element to
        // element below, so the different scales of the file are exercised.
        l->u.line.line = {{1, 0, 0.125}, 0x123456, 1, 0x2F3};
        l->attribute = 3;
        Add(l);
        EEL_OBJECT* pl = EEL_AllocObject(18);
        pl->u.polyline.points = Points(20);
        pl->u.polyline.pointCount = 20;
        pl->u.polyline.line = {{2, 0, 0.5}, 0xFF00FF, 2, 5};
        // Several bit fields packed into one word: 0x5 + 0x10 + 0xC0 + 0x400 = 0x4D5. A field the
        // file packs at the wrong place would change the word.
        pl->u.polyline.polylineFlags = 0x5 | 1u << 4 | 3u << 6 | 2u << 9;
        // One entry is set in each wing array, at different indexes, so swapping the two arrays or
        // their entries on the way would be noticed.
        pl->u.polyline.endWings[0] = {W, W}, pl->u.polyline.startWings[1] = {-W, 2 * W};
        Add(pl);
        EEL_OBJECT* g = EEL_AllocObject(65);
        g->u.polygon.points = Points(10);
        g->u.polygon.pointCount = 10;
        g->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(2, sizeof(uint16_t), VX_HERE));
        // The part sizes have to add up to the point count, here 4 + 6 = 10.
        g->u.polygon.partSizes[0] = 4, g->u.polygon.partSizes[1] = 6;
        g->u.polygon.partCount = 2;
        g->u.polygon.area = {{0, 0, 2.0}, 0x0000FF, 0x00FF00, 1, 0x3 | 7u << 4};
        g->u.polygon.fillRule = 1;
        g->u.polygon.curveFlags = 1 | 2u << 2;
        g->u.polygon.hatchStyle = 4;
        g->u.polygon.open2 = 0x0302;
        g->u.polygon.clipMode = 2;
        g->u.polygon.extraPointMode = 1;
        g->u.polygon.open3 = 77;
        Add(g);
        EEL_OBJECT* el = EEL_AllocObject(67);
        el->u.ellipse.centre = {50 * W, 50 * W}, el->u.ellipse.corner = {60 * W, 55 * W};
        el->u.ellipse.rotation = 45000000;
        el->u.ellipse.startAngle = 1000000, el->u.ellipse.endAngle = 2000000;
        // Unit 14 is one of the two that scale by 4096 in the file, unlike the inch width of the
        // line above.
        el->u.ellipse.area = {{14, 0, 3.0}, 0xABCDEF, 0x010203, 2, 0x2};
        el->u.ellipse.hatchStyle = 3;
        el->u.ellipse.openByte = 9;
        el->u.ellipse.extraPointMode = 2;
        Add(el);
        EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
        a->u.arc.centre = {5 * W, 5 * W}, a->u.arc.radius = {2 * W, 3 * W};
        a->u.arc.startAngle = 100, a->u.arc.endAngle = 90000000;
        a->u.arc.arcFlags = 1 | 2u << 2;
        a->u.arc.line = {{0, 0, 4.0}, 0x808080, 1, 2};
        Add(a);
        EEL_OBJECT* ar = EEL_AllocObject(EEL_TYPE_ARROW);
        ar->u.arrow.tail = {0, 0}, ar->u.arrow.tip = {8 * W, 0};
        // The wings at the tip and at the tail are given different places, so an exchange of the
        // two pairs shows in the comparison.
        ar->u.arrow.tipWings[0] = {7 * W, W}, ar->u.arrow.tipWings[1] = {7 * W, -W};
        ar->u.arrow.tailWings[0] = {W, W}, ar->u.arrow.tailWings[1] = {W, -W};
        ar->u.arrow.width = {1, 0, 0.01};
        ar->u.arrow.colour = 0x00FFFF;
        ar->u.arrow.arrowFlags = 3 | 1u << 13 | 1u << 15;
        Add(ar);
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        t->u.text.anchor = {10 * W, 20 * W};
        t->u.text.text = Str("Hello");
        // A reference into the text element. It stays valid because the element lives in the
        // layer, and the annotation further down copies it as a starting point.
        EEL_TextParms& p = t->u.text.parms;
        snprintf(p.fontName, sizeof p.fontName, "Courier");
        p.height = {1, 0, 0.25}, p.width = {1, 0, 0.125};
        p.extra1 = {1, 0, 0.5}, p.extra2 = {1, 0, 0.75};
        p.colour = p.colour2 = 0x112233;
        p.angle = 450, p.charAngle = 12, p.slant = -3, p.charset = 5;
        p.faceFlags = 2;
        // Packs the switches and small fields of the text into one word; the annotation below uses
        // another set of bits, so each type's own flags are tried.
        p.textFlags = 0x3 | 1u << 7 | 1u << 10 | 2u << 12 | 4u << 14 | 3u << 21;
        Add(t);
        EEL_OBJECT* n = EEL_AllocObject(EEL_TYPE_ANNOTATION);
        n->u.annotation.text = Str("note");
        n->u.annotation.anchor = {3 * W, 3 * W};
        n->u.annotation.iconSlot = 2, n->u.annotation.iconSize = 1, n->u.annotation.customIcon = 0;
        n->u.annotation.parms = p;
        // Replaces the copied flags, as an annotation uses different bits from a text. The rest of
        // the parameters stay those of the text element.
        n->u.annotation.parms.textFlags = 0x2 | 1u << 17 | 1u << 12 | 2u << 14 | 1u << 21;
        if (!styleDialect) n->u.annotation.parms.colour2 = n->u.annotation.parms.colour;
        Add(n);
        EEL_OBJECT* cl = EEL_AllocObject(27);
        for (int i = 0; i < 4; ++i) cl->u.cloud.corners[i] = {i * W, 2 * i * W};
        cl->u.cloud.width = {0, 0, 1.5};
        cl->u.cloud.lineColour = 0x0000FF, cl->u.cloud.fillColour = 0xFFFFFF;
        cl->u.cloud.lineStyle = 1, cl->u.cloud.areaFlags = 3, cl->u.cloud.penNumber = 4;
        Add(cl);
        EEL_OBJECT* x = EEL_AllocObject(30);
        x->u.crossout.stroke1[0] = {0, 0}, x->u.crossout.stroke1[1] = {W, W};
        x->u.crossout.stroke2[0] = {W, 0}, x->u.crossout.stroke2[1] = {0, W};
        x->u.crossout.line = {{1, 0, 0.02}, 0xFF0000, 2, 0x15};
        x->u.crossout.open1[0] = 6;
        Add(x);
        EEL_OBJECT* ic = EEL_AllocObject(101);
        ic->u.icon.anchor = {9 * W, 9 * W};
        ic->u.icon.iconValue = 7;
        Add(ic);
        EEL_OBJECT* hs = EEL_AllocObject(96);
        // Six bytes with a zero in the middle, so a copy that treated the data as a string would
        // lose the last two.
        hs->u.hotspot.data = RMM_AllocName(6, 1, VX_HERE);
        memcpy(hs->u.hotspot.data, "abc\0de", 6);
        hs->u.hotspot.dataSize = 6;
        hs->u.hotspot.open1 = 5;
        Add(hs);
        EEL_OBJECT* mf = EEL_AllocObject(32);
        mf->u.metafile.placement = {W, 9 * W, W, 5 * W};
        mf->u.metafile.bits = static_cast<uint8_t*>(RMM_AllocName(5, 1, VX_HERE));
        memcpy(mf->u.metafile.bits, "\x01\x02\x03\x04\x05", 5);
        // The size travels with the bits, which are raw bytes and not a string; Compare uses it
        // for its byte comparison.
        mf->u.metafile.bitsSize = 5;
        mf->u.metafile.kind = 1, mf->u.metafile.mappingMode = 8, mf->u.metafile.rotation = 900;
        mf->u.metafile.open1 = 3, mf->u.metafile.open2 = 4;
        Add(mf);
        EEL_OBJECT* r = EEL_AllocObject(35);
        r->u.region.points = Points(6);
        r->u.region.pointCount = 6;
        r->u.region.partSizes = static_cast<uint16_t*>(RMM_CallocName(2, sizeof(uint16_t), VX_HERE));
        // Two parts of three points each, matching the six points above.
        r->u.region.partSizes[0] = 3, r->u.region.partSizes[1] = 3;
        r->u.region.partCount = 2;
        r->u.region.shape = 1, r->u.region.fillMode = 2, r->u.region.combineMode = 3;
        Add(r);
        EEL_OBJECT* grp = EEL_AllocObject(2);
        EEL_SetGroupFlags(grp, EEL_GSET_UNB | EEL_GSET_SCL);
        // The name is given in the main dialect alone, because this set of elements has to survive
        // a round trip in both.
        if (!styleDialect) grp->u.group.name = Str("a symbol");
        // Appended directly rather than through Add: the group has no members yet, so its
        // rectangle is worked out at the end of the function.
        EEL_AppendObject(d_->root, grp);
        EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_LINE);
        inner->u.line.start = {0, 0}, inner->u.line.end = {W, 2 * W};
        Add(inner, grp);
        EEL_OBJECT* path = EEL_AllocObject(EEL_TYPE_PATH);
        path->u.path.outlineMode = 2;
        path->u.path.factor = 1.5f;
        path->u.path.field = -2, path->u.path.open1 = 3, path->u.path.open2 = 1;
        EEL_AppendObject(d_->root, path);
        EEL_OBJECT* pm = EEL_AllocObject(EEL_TYPE_LINE);
        pm->u.line.start = {4 * W, 0}, pm->u.line.end = {5 * W, W};
        Add(pm, path);
        // The diamond is added for the style dialect alone, so the two runs write different sets
        // of elements.
        if (styleDialect) {
            EEL_OBJECT* dm = EEL_AllocObject(29);
            // Allocates the four corners just when the new element came without them, which avoids
            // losing storage it already has.
            if (!dm->u.diamond.corners) dm->u.diamond.corners = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), VX_HERE));
            for (int i = 0; i < 4; ++i) dm->u.diamond.corners[i] = {i * W, (3 - i) * W};
            dm->u.diamond.area = {{0, 0, 1.0}, 0x102030, 0x405060, 1, 2};
            dm->u.diamond.clipMode = 1;
            Add(dm);
        }
        // The containers are measured after they are filled, and the root last, because a
        // container's rectangle depends on those of its members.
        EEL_CalcObjectMer(nullptr, grp);
        EEL_CalcObjectMer(nullptr, path);
        EEL_CalcObjectMer(nullptr, d_->root);
    }
    void ExpectSame(OBJ_Object* a, OBJ_Object* b) {
        // Both trees measured on the map the read measured with.
        EEL_CalcObjectMer(reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, b, DOC_VIEW_MAP)), Desc(a)->root);
        // Walks the members of both roots rather than the roots themselves, so the type, flags and
        // rectangle of the root take no part. The log is added to a failure, since a skipped
        // record is reported there.
        Compare c;
        EXPECT_TRUE(c.members(Desc(a)->root, Desc(b)->root)) << c.why << "\n" << Log();
    }

    // The case's directory and the path of the engine's log; logStart_ is the log's length when
    // the test began.
    std::string dir_, log_;
    size_t logStart_ = 0;
    CFG_SystemSettings* system_ = nullptr;
    int32_t savedFonts_ = 0;
    OBJ_Object* layer_ = nullptr;
    // The edit descriptor of layer_, where Add and Everything put their elements. The descriptors
    // of other layers are fetched through Desc.
    EEL_EDTDESC* d_ = nullptr;
    // Owned here and destroyed in TearDown. A layer is in layers_ or reached through a document in
    // docs_, not both.
    std::vector<OBJ_Object*> layers_, docs_;
    std::vector<DOC_StyleRecord*> tables_;
};

TEST_F(VxRead, EveryKindOfTheMainDialectReadsBackFieldForField) {
    Everything(false);
    ASSERT_EQ(Write(layer_, "all.vx"), 0) << Log();
    OBJ_Object* back = NewLayer("back");
    // 6403 is the status of a layer read through to its end record; a file without one gives 0,
    // and -6401 is a failed read.
    EXPECT_EQ(Read(back, "all.vx"), 6403) << Log();
    ExpectSame(layer_, back);
    // The layer takes on the file's format in three places, the two properties and the descriptor,
    // which have to agree.
    EXPECT_EQ(ISL_GetProperty(back, DOC_PROP_FORMAT), 0x08050000);
    EXPECT_EQ(ISL_GetProperty(back, DOC_PROP_SAVE_FORMAT), 0x08050000);
    EXPECT_EQ(ISL_GetProperty(back, DOC_PROP_LAYER_KIND), 8);
    EXPECT_EQ(Desc(back)->formatId, 0x08050000u);
}

// A plain file is read through one mapping of it; the same bytes behind a memory handle go
// through the read window. Both give the same layer and leave the handle at the same place
// (bytes after the layer's end record stay unread).
TEST_F(VxRead, AMappedFileReadsAsTheSameBytesThroughTheWindow) {
    Everything(false);
    ASSERT_EQ(Write(layer_, "all.vx"), 0) << Log();
    // Text behind the end record shows whether the reader stops at the record or takes in more
    // than it used.
    const std::string all = ReadAll(Path("all.vx")) + "after the layer";
    std::ofstream(Path("longer.vx"), std::ios::binary) << all;
    OBJ_Object* mapped = NewLayer("mapped");
    OBJ_Object* h = Open("longer.vx");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(EFL_ReadVXFile(mapped, h), 6403) << Log();
    const int64_t mappedAt = Tell(h);
    FLR_Close(h);
    OBJ_Object* windowed = NewLayer("windowed");
    // The handle reads straight from the string's storage, so the string has to outlive it and
    // stay unchanged until the close.
    ASSERT_EQ(FLR_OpenMemory(all.data(), FLR_READ, int32_t(all.size()), &h), 0);
    EXPECT_EQ(EFL_ReadVXFile(windowed, h), 6403) << Log();
    EXPECT_EQ(Tell(h), mappedAt);
    // The absolute position as well as the equal one: both readers could agree on a wrong place,
    // such as the end of the file.
    EXPECT_EQ(mappedAt, int64_t(all.size() - strlen("after the layer")));
    FLR_Close(h);
    // Here the second layer is the one read through the mapping, so a difference names what the
    // window read first.
    Compare c;
    EXPECT_TRUE(c.members(Desc(windowed)->root, Desc(mapped)->root)) << c.why;
    EEL_MER a{}, b{};
    EEL_GetObjectMer(Desc(windowed)->root, &a, nullptr);
    EEL_GetObjectMer(Desc(mapped)->root, &b, nullptr);
    // Both structures were set to zero before being filled, so comparing them as raw bytes is fair
    // to any padding.
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

// Another program may cut a file short once it is open, or while it is read: what is read is
// damage with its code, never a fault that ends the process (a mapping would end it).
TEST_F(VxRead, AFileCutShortAfterOrWhileItIsReadIsDamageNotAFault) {
    Everything(false);
    ASSERT_EQ(Write(layer_, "whole.vx"), 0) << Log();
    const std::string whole = ReadAll(Path("whole.vx"));
    // Keeps the cuts apart: half of the file is then past byte 200, clear of the cut at 40 and of
    // the last three bytes.
    ASSERT_GT(whole.size(), 400u);
    const std::string path = Path("cut.vx");
    // Cut inside the records: a short read; cut inside the end record: no end record (0),
    // the short record logged.
    const struct {
        size_t at;
        int32_t status;
    } cuts[] = {{whole.size() / 2, -6401}, {size_t(40), -6401}, {whole.size() - 3, 0}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.at);
        // Each round starts from the full file again, because the cut below changes it on disk.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
        OBJ_Object* h = Open("cut.vx");
        ASSERT_NE(h, nullptr);
        // The file is shortened after it was opened, so what the open handle knew of its length is
        // now too large.
        ASSERT_EQ(truncate(path.c_str(), off_t(cut.at)), 0);
        EXPECT_EQ(EFL_ReadVXFile(NewLayer("cut"), h), cut.status) << Log();
        FLR_Close(h);
    }
    EXPECT_NE(Log().find("EDT read failed reading object"), std::string::npos) << Log();
    // Cut and grown again all the while it is read: each read ends with a code.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
    // Tells the other thread to stop. It is atomic because one thread writes it while the other
    // reads it without a lock.
    std::atomic<bool> done{false};
    // From here until the join nothing may leave the test early: a std::thread destroyed while
    // still joinable ends the process. The loop below therefore uses EXPECT and not ASSERT.
    std::thread cutter([&] {
        for (size_t k = 0; !done; ++k) {
            const int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) continue;
            // The length steps through every size from 0 to one less than the whole file, so the
            // cut falls in headers and bodies alike. The write then restores the bytes, and its
            // result is of no interest.
            if (ftruncate(fd, off_t(k % whole.size())) == 0)
                (void)!pwrite(fd, whole.data(), whole.size(), 0);
            close(fd);
        }
    });
    for (int i = 0; i < 300; ++i) {
        OBJ_Object* h = Open("cut.vx");
        if (!h) continue;
        const int32_t status = EFL_ReadVXFile(NewLayer("racing"), h);
        // Which outcome a round gives depends on timing, so the three statuses are all accepted:
        // complete, no end record, or damage. What matters is that the call returns.
        EXPECT_TRUE(status == 6403 || status == 0 || status == -6401) << status;
        FLR_Close(h);
    }
    // Set before the join, as the thread would otherwise never leave its loop.
    done = true;
    cutter.join();
}

TEST_F(VxRead, TheStyleReferencingDialectReadsBackThroughTheDocumentsTables) {
    Everything(true);
    DOC_StyleRecord* tables = Tables();
    ASSERT_EQ(Write(layer_, "e.vx", tables), 0) << Log();
    // Byte 6 follows five magic bytes and the type letter, so it is the version. The version of
    // the style dialect is 0x65, which is the character 'e'.
    ASSERT_EQ(ReadAll(Path("e.vx"))[6], 'e');
    OBJ_Object* back = NewLayer("back");
    // Without the source tables of its document the file cannot be read.
    EXPECT_EQ(Read(back, "e.vx"), -6401);
    // The layer's table record (property 200) names them in its word 2.
    reinterpret_cast<VXLPARAM*>(ISL_GetProperty(back, DOC_PROP_BLOCK))[2] = VXLPARAM(tables);
    EXPECT_EQ(Read(back, "e.vx"), 6403) << Log();
    ExpectSame(layer_, back);
    // The tables belong to the fixture and go in TearDown after the layers, so the layer's pointer
    // to them is cleared first.
    reinterpret_cast<VXLPARAM*>(ISL_GetProperty(back, DOC_PROP_BLOCK))[2] = 0;
}

// Styles a stand-alone file carries are appended to the document's tables and its elements'
// numbers follow them; a native document's layer keeps its numbers.
TEST_F(VxRead, StandAloneFilesRenumberTheirStylesNativeLayersKeepThem) {
    DOC_StyleRecord* doc = DocTables();
    OBJ_Object* from = DocLayer("from", doc);
    ASSERT_NE(from, nullptr);
    // The first byte serves as a tag: it tells later which of the styles was carried over.
    uint8_t style[56] = {};
    for (int i = 1; i <= 3; ++i) {
        style[0] = uint8_t(i);
        STYLE_Append(doc->lists[1], sizeof style, style);
    }
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
    l->u.line.end = {W, W};
    // Style numbers start at 1, so 3 names the last of the styles appended above.
    l->u.line.rendererWord = 3;
    l->u.line.extraPoints = Points(2);
    l->u.line.extraPointCount = 2;
    EEL_AppendObject(Desc(from)->root, l);
    EEL_CalcObjectMer(nullptr, Desc(from)->root);
    // The file takes along the one style in use and numbers it 1, leaving the two unused ones
    // behind. The checks below depend on that.
    ASSERT_EQ(Write(from, "own.vx"), 0) << Log();
    DOC_StyleRecord* target = DocTables();
    style[0] = 9;
    STYLE_Append(target->lists[1], sizeof style, style);   // the document has a style already
    OBJ_Object* back = DocLayer("back", target);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Read(back, "own.vx"), 6403) << Log();
    EEL_OBJECT* got = Desc(back)->root->u.group.first;
    ASSERT_NE(got, nullptr);
    // The file held one style (the line's), appended after the document's own.
    ASSERT_EQ(STYLE_QueryTotalStyleCount(target->lists[1]), 2);
    int32_t n = 0;
    void* data = nullptr;
    // Number 2 is the style the read appended, and its tag 3 shows it is the one the line used in
    // the source document.
    ASSERT_EQ(STYLE_QueryData(target->lists[1], 2, &n, &data), 0);
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 3);
    // The file's number 1 is moved up by the one style the document already had, giving 2.
    EXPECT_EQ(got->u.line.rendererWord, 2u);
    EXPECT_EQ(got->u.line.extraPointCount, 2);
    // As a layer of a native document the same file keeps the number it carries.
    DOC_StyleRecord* other = DocTables();
    OBJ_Object* native = DocLayer("native", other);
    // This format value marks the layer as one of a native document, whose styles are not taken
    // from the layer's file.
    ISL_SetProperty(native, DOC_PROP_FORMAT, 0x01060000);
    EXPECT_EQ(Read(native, "own.vx"), 6403);
    ASSERT_NE(Desc(native)->root->u.group.first, nullptr);
    // The number stays the 1 the file carries, and the document's list stays empty.
    EXPECT_EQ(Desc(native)->root->u.group.first->u.line.rendererWord, 1u);
    EXPECT_EQ(STYLE_QueryTotalStyleCount(other->lists[1]), 0);
}

TEST_F(VxRead, LayerTablesReadBack) {
    // Two levels with a gap, a line style with a member text, a hatch and a bitmap pattern.
    d_->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(3, sizeof(OBJ_Object*), VX_HERE));
    d_->cadLayerCount = 3;
    // Slot 1 is left null on purpose, so the read has to keep the numbering rather than close the
    // gap.
    for (int i : {0, 2}) {
        void* priv = nullptr;
        d_->cadLayers[i] = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)), &priv, VX_HERE);
        auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d_->cadLayers[i], VX_HERE));
        snprintf(c->name, sizeof c->name, "level %d", i);
        c->visible = 1;
        // The two levels get different values, so a level read into the wrong slot fails the
        // comparison.
        c->colour = i ? 0x01020304 : 0x00AABBCC;
        c->layerColour = 0xA0B0C0;
        c->property50 = uint32_t(i);
    }
    ASSERT_EQ(Write(layer_, "tables.vx"), 0) << Log();
    OBJ_Object* back = NewLayer("back");
    EXPECT_EQ(Read(back, "tables.vx"), 6403) << Log();
    EEL_EDTDESC* b = Desc(back);
    // The count is that of the slots, the empty one included.
    ASSERT_EQ(b->cadLayerCount, 3u);
    EXPECT_EQ(b->cadLayers[1], nullptr);
    for (int i : {0, 2}) {
        ASSERT_NE(b->cadLayers[i], nullptr);
        auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(b->cadLayers[i], VX_HERE));
        auto* o = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d_->cadLayers[i], VX_HERE));
        EXPECT_STREQ(c->name, o->name);
        EXPECT_EQ(c->colour, o->colour);
        EXPECT_EQ(c->layerColour, o->layerColour);
        EXPECT_EQ(c->visible, o->visible);
        EXPECT_EQ(c->property50, o->property50);
    }
    // The line styles and hatches the layer has from its settings come back by name.
    int styles = 0, same = 0;
    for (auto* r = static_cast<CFG_DashRecord*>(d_->dashTable); r; r = r->next, ++styles) {
        CFG_DashRecord* o = EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(b->dashTable), r->name);
        // A line style keeps at most 40 lengths, so a longer one is expected back with 40. The
        // cast to uint8_t gives std::min two arguments of one type.
        if (o && o->count == std::min<uint8_t>(r->count, 40)) ++same;
    }
    EXPECT_EQ(same, styles);
    // A pattern is also the first of its own lines, so the inner loop starts at the pattern
    // itself. The totals are compared, not the individual lines.
    int lines = 0, back_lines = 0;
    for (auto* p = static_cast<HatchPattern*>(d_->hatchTable); p; p = p->nextPattern)
        for (auto* l = p; l; l = l->nextLine) ++lines;
    for (auto* p = static_cast<HatchPattern*>(b->hatchTable); p; p = p->nextPattern)
        for (auto* l = p; l; l = l->nextLine) ++back_lines;
    EXPECT_EQ(lines, back_lines);
}

TEST_F(VxRead, ParameterTablesAndFontListEntries) {
    // Null handle and null tables are refused with -1 before anything is read.
    EXPECT_EQ(EFL_ReadParameterTables(nullptr, nullptr, 0, 10), -1);
    DOC_StyleRecord* t = Tables();
    // A pen record put together by offset: the unit at 0, the value at 8 and the colour from 16
    // with its low byte first, giving 0x123456.
    uint8_t pen[40] = {};
    double one = 1.0;
    uint32_t unit = 1;
    memcpy(pen, &unit, 4);
    memcpy(pen + 8, &one, 8);
    pen[16] = 0x56, pen[17] = 0x34, pen[18] = 0x12;
    STYLE_Append(t->lists[5], sizeof pen, pen);
    uint8_t text[184] = {};
    // The font name starts at offset 5 of the text record; the zeros around it end the name.
    memcpy(text + 5, "Courier", 7);
    STYLE_Append(t->lists[7], sizeof text, text);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "tables.bin");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
    EXPECT_EQ(EFL_WriteParameterTables(h, t, nullptr), 0);
    // The position after writing is the end of the tables, and the last argument of the read
    // below.
    const int32_t end = int32_t(Tell(h));
    FLR_Close(h);
    h = Open("tables.bin");
    DOC_StyleRecord* in = Tables();
    // An empty range, start equal to end, succeeds and adds nothing.
    EXPECT_EQ(EFL_ReadParameterTables(h, in, 5, 5), 0);
    EXPECT_EQ(STYLE_QueryTotalStyleCount(in->lists[5]), 0);
    EXPECT_EQ(EFL_ReadParameterTables(h, in, 0, end), 0);
    // The reader puts the handle back where it was, here at the start of a freshly opened file.
    EXPECT_EQ(Tell(h), 0);
    ASSERT_EQ(STYLE_QueryTotalStyleCount(in->lists[5]), 1);
    ASSERT_EQ(STYLE_QueryTotalStyleCount(in->lists[7]), 1);
    int32_t n = 0;
    void* data = nullptr;
    ASSERT_EQ(STYLE_QueryData(in->lists[5], 1, &n, &data), 0);
    // The record returns at its full length and is compared byte for byte, so the gaps between the
    // fields count too.
    ASSERT_EQ(n, 40);
    EXPECT_EQ(memcmp(data, pen, 40), 0);
    FLR_Close(h);
}

TEST_F(VxRead, AFontListStoppedByAMarkerByteLeavesThePosition) {
    Encode("fonts.bin", R"(
font('VxReadFontA', first=65, widths=[10, 11, 12], data=b'\x00\x01\x02')
font('VxReadFontB', first=65, widths=[20], data=b'\x09\x09', marker=1)
)");
    const std::string bytes = ReadAll(Path("fonts.bin"));
    // Starts at 3 rather than 0, so a position put back to the start of the file would not pass
    // for one that was restored.
    OBJ_Object* h = Open("fonts.bin", 3);
    EXPECT_EQ(EFL_ReadEmbeddedFontList(h, 0, int32_t(bytes.size())), -6405);
    EXPECT_EQ(Tell(h), 3);
    FontDescription a{}, b{};
    // Both fonts are known afterwards. The marker ends the list with its own code but does not
    // undo the entry that carries it.
    EXPECT_EQ(FNT_GetFontDescription("VxReadFontA", &a), 0);
    EXPECT_EQ(FNT_GetFontDescription("VxReadFontB", &b), 0);
    // An empty range in the middle of the file is not an error.
    EXPECT_EQ(EFL_ReadEmbeddedFontList(h, 9, 9), 0);
    FLR_Close(h);
}

// Files of the older versions, from the encoder.
TEST_F(VxRead, OlderFilesTakeTheirVersionsRules) {
    // Version 0x20 uses the 7-byte record headers. The description mixes current and superseded
    // records, an unknown one and a group that a later record closes, and has no end record.
    Encode("old.vx", R"(
header('E', 0x20, name='old', resolution=200)
descriptor()
rec(1001, u32(7))
rec(10, line(colour_index=3, width=(1, 4096000), style=0), attribute=0xFF)
rec(100, polygon(hatch=0, mode=0x10, count=3))
rec(101, points([(0, 0), (4096, 0), (0, 4096)]))
rec(200, text(height=(0, 8192), width=(0, 8192), font_class=4))
rec(201, b'old text')
rec(1403, group())
rec(777, b'xyz')
rec(10, line(colour_index=255, rgb=(0x12, 0x34, 0x56), width=(5, 99)))
rec(401, b'')
rec(210, annotation(kind=1, a=2, b=0))
rec(211, b'data')
rec(128, icon())
rec(30, b'')
rec(10, line())
)");
    OBJ_Object* back = NewLayer("back");
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    // A shared setting that affects how the old hotspot records are taken; it is put back right
    // after the read, before a check can fail.
    const int32_t retain = file->retain32Hotspots;
    file->retain32Hotspots = 0;
    // The positive 6401 reports superseded records in a read that went through; the negative one
    // is a failure.
    EXPECT_EQ(Read(back, "old.vx"), 6401) << Log();
    file->retain32Hotspots = retain;
    EXPECT_NE(Log().find("EDT read encountered superceded objects."), std::string::npos) << Log();
    EXPECT_NE(Log().find("EDT read encountered unknown object 777"), std::string::npos) << Log();
    std::vector<EEL_OBJECT*> top;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(Desc(back)->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) top.push_back(cursor);
    // The line, polygon, text, group, named group, icon and last line. The line inside the group
    // is counted with its group, and the unknown record makes nothing.
    ASSERT_EQ(top.size(), 7u);
    EEL_OBJECT* l = top[0];
    // The single attribute byte 0xFF is sign-extended to 16 bits.
    EXPECT_EQ(l->attribute, 0xFFFF);
    // Colour index 3 comes from the fixed table, the same entry the format test checks.
    EXPECT_EQ(l->u.line.line.colour, 0xFF0000u);
    EXPECT_EQ(l->u.line.line.width.unit, 1u);
    // 4096000 in unit 1 is one whole inch.
    EXPECT_DOUBLE_EQ(l->u.line.line.width.value, 1.0);
    EXPECT_EQ(top[1]->u.polygon.hatchStyle, 1u);
    EXPECT_EQ(top[1]->u.polygon.area.areaFlags & 0xF, 0u);
    EXPECT_EQ(top[1]->u.polygon.pointCount, 3u);
    // The file gives a width equal to the height, 8192, which is read as zero.
    EXPECT_EQ(top[2]->u.text.parms.width.value, 0.0);
    EXPECT_EQ(top[2]->u.text.parms.charset, 39);
    EXPECT_STREQ(top[2]->u.text.text, "old text");
    EXPECT_EQ(top[3]->type, 2u);
    EEL_OBJECT* member = top[3]->u.group.first;
    ASSERT_NE(member, nullptr);
    // Index 255 takes the colour from the three bytes in the record: 0x12, 0x34, 0x56.
    EXPECT_EQ(member->u.line.line.colour, 0x123456u);
    // Unit 5 is none the file knows: the width keeps its default.
    EEL_OBJECT* plain = EEL_AllocObject(EEL_TYPE_LINE);
    EXPECT_EQ(member->u.line.line.width.unit, plain->u.line.line.width.unit);
    EXPECT_EQ(member->u.line.line.width.value, plain->u.line.line.width.value);
    // The element was made for its defaults alone and belongs to no layer, so nothing else would
    // release it.
    EEL_DestroyObject(plain);
    ASSERT_EQ(top[4]->type, 1u);
    ASSERT_NE(top[4]->u.group.name, nullptr);
    // The name is made from the counter that record 1001 set to 7, written with ten digits. The
    // counter then stands at 8, ready for the next name.
    EXPECT_STREQ(top[4]->u.group.name, "HA0000000007");
    EXPECT_EQ(Desc(back)->open2[0], 8u);
    EXPECT_EQ(top[5]->type, 101u);
    EXPECT_EQ(top[6]->type, 5u);
}

TEST_F(VxRead, ResolutionsLevelsAndLineStylesOfOlderFiles) {
    Encode("levels.vx", R"(
header('E', 0x3C, resolution=300000)
descriptor()
rec(1006, b'\x01')
rec(1003, level('first', 89))
rec(1003, level('second', 89))
rec(1003, level('fifth', 90), attribute=5)
rec(1002, linestyle(3, 'VXREAD DUP', [1.0, -0.5], members=[0]))
rec(10, line(style=3))
rec(1002, linestyle(4, 'VXREAD DUP', [2.0]))
rec(10, line(style=4))
)");
    OBJ_Object* back = NewLayer("back");
    // The description has no end record, hence 0.
    EXPECT_EQ(Read(back, "levels.vx"), 0) << Log();
    EEL_EDTDESC* b = Desc(back);
    // Levels without a number fill slots 0 and 1 in file order, and the one with attribute 5 goes
    // to slot 5, which makes six slots with three of them empty.
    ASSERT_EQ(b->cadLayerCount, 6u);
    for (uint32_t i : {0u, 1u, 5u}) ASSERT_NE(b->cadLayers[i], nullptr) << i;
    for (uint32_t i : {2u, 3u, 4u}) EXPECT_EQ(b->cadLayers[i], nullptr) << i;
    auto* fifth = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(b->cadLayers[5], VX_HERE));
    EXPECT_STREQ(fifth->name, "fifth");
    // Sub-version 1: the line style has no members, so the line after it is an element.
    std::vector<EEL_OBJECT*> top;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(b->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) top.push_back(cursor);
    ASSERT_EQ(top.size(), 2u);
    // The two line style records share a name, so both lines end up with one style although the
    // file numbers them 3 and 4.
    EXPECT_EQ(top[0]->u.line.line.lineStyle, top[1]->u.line.line.lineStyle);
    CFG_DashRecord* dup = EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(b->dashTable), "VXREAD DUP");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(top[0]->u.line.line.lineStyle, uint32_t(dup->id));
    // Two lengths, so the first definition stands and the later one, with a single length, does
    // not replace it.
    EXPECT_EQ(dup->count, 2);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, back, DOC_VIEW_MAP));
    // The header's 300000 reaches the map as 300.
    if (map) EXPECT_EQ(MPL_GetXres(map), 300);
}

TEST_F(VxRead, CodesAndMessagesOfTheFileLevel) {
    // No end record: 0.
    Encode("noend.vx", "header('E', 0x3C)\ndescriptor()\nrec(10, line())\n");
    OBJ_Object* back = NewLayer("back");
    EXPECT_EQ(Read(back, "noend.vx"), 0) << Log();
    // A polygon head whose points do not follow.
    Encode("nopoints.vx", "header('E', 0x65)\nrec(100, bytes(33))\nrec(10, bytes(30))\nend()\n");
    OBJ_Object* e = NewLayer("e");
    DOC_StyleRecord* t = Tables();
    // This version refers to styles, so tables are supplied. Otherwise the read would fail for
    // lack of them and never reach the records in question.
    reinterpret_cast<VXLPARAM*>(ISL_GetProperty(e, DOC_PROP_BLOCK))[2] = VXLPARAM(t);
    EXPECT_EQ(Read(e, "nopoints.vx"), -6401);
    // The message names the record found, 10, where the points of the polygon head were due.
    EXPECT_NE(Log().find("Failed reading object 10 in static _readPrimitives()"), std::string::npos) << Log();
    reinterpret_cast<VXLPARAM*>(ISL_GetProperty(e, DOC_PROP_BLOCK))[2] = 0;
    // A tagged file of another type is shown 939 and refused.
    Encode("other.vx", "header('x', 0x3C)\n");
    EXPECT_EQ(Read(NewLayer("o"), "other.vx"), -6401);
    EXPECT_NE(Log().find("EDT read failed reading file header."), std::string::npos) << Log();
    // A record longer than the data left: the read stops with what it read (a native
    // document's layer, which is not pre-scanned).
    Encode("long.vx", "header('E', 0x3C)\ndescriptor()\nrec(10, line())\nraw(u16(10) + u16(0) + u32(100000))\n");
    OBJ_Object* l = NewLayer("long");
    // With the native format the records are read without the scan beforehand, so the good line
    // ahead of the bad record is stored before the failure.
    ISL_SetProperty(l, DOC_PROP_FORMAT, 0x01060000);
    EXPECT_EQ(Read(l, "long.vx"), -6401);
    EXPECT_NE(Desc(l)->root->u.group.first, nullptr);
    // A points record shorter than its head announced refuses the element.
    Encode("short.vx", "header('E', 0x3C)\ndescriptor()\nrec(20, polyline(count=5))\nrec(21, points([(0, 0)]))\nend()\n");
    OBJ_Object* s = NewLayer("short");
    EXPECT_EQ(Read(s, "short.vx"), -6401);
    // The head announces five points and the record holds one. Nothing is kept of the element, not
    // even a shorter polyline.
    EXPECT_EQ(Desc(s)->root->u.group.first, nullptr);
    // A head left pending at the end is dropped.
    Encode("pending.vx", "header('E', 0x3C)\ndescriptor()\nrec(200, text())\nend()\n");
    OBJ_Object* p = NewLayer("pending");
    // A missing string is no damage: the end record is reached, so the status is that of a
    // complete read.
    EXPECT_EQ(Read(p, "pending.vx"), 6403);
    EXPECT_EQ(Desc(p)->root->u.group.first, nullptr);
}

// Each kind's record at the least length of its layout makes its element; one byte less is a
// short read that makes none and stops the layer.
TEST_F(VxRead, ABodyShorterThanItsLayoutIsAShortRead) {
    struct Case {
        const char* name;
        // The record's code and the least length its layout needs. The encoder's bytes() gives
        // that many zeros, so just the length is on trial, not the contents.
        int code, length;
        const char* follow;   // the follow-up record of a head
        int32_t status;
    } const cases[] = {
        {"line", 10, 51, "", 6403},
        {"polyline", 20, 37, "rec(21, b'')\n", 6403},
        {"polygon", 100, 41, "rec(101, b'')\n", 6403},
        {"text", 200, 123, "rec(201, b'a')\n", 6403},
        {"arc", 1030, 59, "", 6403},
        {"arrow", 1040, 83, "", 6403},
        {"old arrow", 40, 67, "", 6401},
        {"ellipse", 110, 57, "", 6403},
    };
    for (const Case& c : cases) {
        for (const int cut : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (cut ? " cut" : ""));
            const std::string name = std::string("layout_") + std::to_string(c.code) + "_" + std::to_string(cut) + ".vx";
            Encode(name, "header('E', 0x3C)\ndescriptor()\nrec(" + std::to_string(c.code) + ", bytes(" +
                             std::to_string(c.length - cut) + "))\n" + c.follow + "end()\n");
            OBJ_Object* layer = NewLayer(name.c_str());
            // The uncut record gives the status of its row. The old arrow ends with 6401 because
            // its kind is superseded, although its element is still made.
            EXPECT_EQ(Read(layer, name), cut ? -6401 : c.status) << Log();
            // The element is there exactly when the record was whole.
            EXPECT_EQ(Desc(layer)->root->u.group.first != nullptr, !cut);
        }
    }
}

// A head finished by the record right after it makes the element it makes when it waits for
// that record past others, at the top and in a group; a head that never gets it is dropped.
TEST_F(VxRead, AHeadFinishedAtOnceMakesTheElementItMakesWaiting) {
    const std::string pairs[][2] = {
        {"rec(20, polyline(count=2))\n", "rec(21, points([(1, 2), (3, 4)]))\n"},
        {"rec(100, polygon(hatch=2, count=3))\n", "rec(101, points([(1, 2), (3, 4), (5, 7)]))\n"},
        {"rec(200, text())\n", "rec(201, b'abc')\n"},
        {"rec(200, text())\n", "rec(201, b'')\n"},   // an empty string: never taken at once
    };
    for (const std::string inGroup : {"", "rec(400, group())\n"}) {
        SCOPED_TRACE(inGroup.empty() ? "top" : "group");
        std::string next, past, dropped;
        for (const auto& p : pairs) {
            next += p[0] + p[1];
            // An unknown record between head and follow-up forces the head to wait, without
            // changing what it becomes.
            past += p[0] + "rec(9999, b'x')\n" + p[1];
            // The same head twice with one follow-up: the second head takes it and the first is
            // left without.
            dropped += p[0] + p[0] + p[1];
        }
        const std::string close = inGroup.empty() ? "" : "rec(401, b'')\n";
        const std::string head = "header('E', 0x3C)\ndescriptor()\n" + inGroup;
        Encode("next.vx", head + next + close + "end()\n");
        Encode("past.vx", head + past + close + "end()\n");
        Encode("dropped.vx", head + dropped + close + "end()\n");
        OBJ_Object* a = NewLayer("next");
        OBJ_Object* b = NewLayer("past");
        OBJ_Object* c = NewLayer("dropped");
        ASSERT_EQ(Read(a, "next.vx"), 6403) << Log();
        ASSERT_EQ(Read(b, "past.vx"), 6403) << Log();
        EXPECT_NE(Log().find("9999"), std::string::npos) << Log();
        // The log is cumulative, so its length is noted here to search just the messages of the
        // next read.
        const size_t before = Log().size();
        ASSERT_EQ(Read(c, "dropped.vx"), 6403) << Log();
        const std::string log = Log().substr(before);
        // Each dropped head reported once.
        for (const auto& [code, heads] : {std::pair<std::string, int>{"object 21 ", 1}, {"object 101 ", 1}, {"object 201 ", 2}}) {
            int seen = 0;
            for (size_t at = log.find(code); at != std::string::npos; at = log.find(code, at + 1)) ++seen;
            EXPECT_EQ(seen, heads) << code << log;
        }
        Compare same;
        // The layer whose heads were finished at once is the reference for both comparisons, so
        // the waiting and the dropped form are each held to the same elements.
        EXPECT_TRUE(same.members(Desc(a)->root, Desc(b)->root)) << same.why;
        Compare kept;
        EXPECT_TRUE(kept.members(Desc(a)->root, Desc(c)->root)) << kept.why;
    }
}

// Every selector of the commonest records makes its element type, stored as its class keeps it:
// the reader takes the class from the type it made, so a type of another class would be
// stored as the wrong element.
TEST_F(VxRead, TheCommonestRecordsStoreTheirElementsAsTheirClass) {
    struct Case {
        // The selector is the small number in the record that picks the element type. Lines and
        // texts are not varied here, so theirs is zero and unused.
        int code, selector;
        uint32_t type;
        int32_t cls;
    } const cases[] = {
        {10, 0, EEL_TYPE_LINE, EEL_CLASS_LINE},      {200, 0, EEL_TYPE_TEXT, EEL_CLASS_TEXT},
        {20, 20, 8, EEL_CLASS_POLYLINE},             {20, 22, 17, EEL_CLASS_POLYLINE},
        {20, 23, 18, EEL_CLASS_POLYLINE},            {20, 24, 19, EEL_CLASS_POLYLINE},
        {100, 100, 9, EEL_CLASS_POLYGON},            {100, 102, 3, EEL_CLASS_POLYGON},
        {100, 103, 65, EEL_CLASS_POLYGON},           {100, 104, 68, EEL_CLASS_POLYGON},
        {100, 105, 89, EEL_CLASS_POLYGON},           {100, 106, 92, EEL_CLASS_POLYGON},
        {100, 122, 76, EEL_CLASS_POLYGON},           {100, 123, 84, EEL_CLASS_POLYGON},
        {100, 124, 100, EEL_CLASS_POLYGON},          {100, 125, 73, EEL_CLASS_POLYGON},
        {100, 126, 81, EEL_CLASS_POLYGON},           {100, 127, 97, EEL_CLASS_POLYGON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.selector));
        std::string records;
        if (c.code == 10) records = "rec(10, line(p1=(4096, 8192), p2=(12288, 16384)))\n";
        if (c.code == 200) records = "rec(200, text())\nrec(201, b'ab')\n";
        // The selector replaces bytes 37 and 38 of the encoder's record, keeping its length. A
        // polygon, below, has it at bytes 41 and 42.
        if (c.code == 20)
            records = "b = polyline(count=2)\nrec(20, b[:37] + u16(" + std::to_string(c.selector) +
                      ") + b[39:])\nrec(21, points([(1, 2), (3, 4)]))\n";
        if (c.code == 100)
            records = "b = polygon(count=2)\nrec(100, b[:41] + u16(" + std::to_string(c.selector) +
                      ") + b[43:])\nrec(101, points([(1, 2), (3, 4)]))\n";
        const std::string name = "class_" + std::to_string(c.code) + "_" + std::to_string(c.selector) + ".vx";
        // The element is put in a group, so the test also covers storing it below the top level.
        Encode(name, "header('E', 0x3C)\ndescriptor()\nrec(400, group())\n" + records + "rec(401, b'')\nend()\n");
        OBJ_Object* layer = NewLayer(name.c_str());
        ASSERT_EQ(Read(layer, name), 6403) << Log();
        EEL_OBJECT* g = Desc(layer)->root->u.group.first;
        ASSERT_NE(g, nullptr);
        EEL_OBJECT* e = g->u.group.first;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, c.type);
        EXPECT_EQ(EGF_GetObjectClass(e), c.cls);
        // One record pair makes one element and no stray sibling.
        EXPECT_EQ(e->next, nullptr);
        if (c.cls == EEL_CLASS_LINE) EXPECT_EQ(e->u.line.end.y, 16384);
        if (c.cls == EEL_CLASS_TEXT) {
            ASSERT_NE(e->u.text.text, nullptr);
            EXPECT_STREQ(e->u.text.text, "ab");
        }
        // The points are reached through the union member of the expected class, which is sound
        // once the class check above has held. Lines and texts have no such list.
        const EEL_POINT* points = c.cls == EEL_CLASS_POLYLINE  ? e->u.polyline.points
                                  : c.cls == EEL_CLASS_POLYGON ? e->u.polygon.points
                                                               : nullptr;
        if (c.cls == EEL_CLASS_POLYLINE || c.cls == EEL_CLASS_POLYGON) {
            ASSERT_NE(points, nullptr);
            EXPECT_EQ(points[1].x, 3);
            EXPECT_EQ(points[1].y, 4);
        }
        // A polygon in one piece has no array of part sizes; null stands for all points together.
        if (c.cls == EEL_CLASS_POLYGON) EXPECT_EQ(e->u.polygon.partSizes, nullptr);
    }
}

// The rectangles of a tree in walk order: each element's own (what a group keeps, what the
// other kinds cache or work out) and each group's members'.
void Rects(EEL_OBJECT* e, std::vector<EEL_MER>& out) {
    // Follows the sibling links itself, so unlike the filtered walk of Compare it sees whatever is
    // in the list. A group is listed before its members.
    for (; e; e = e->next) {
        auto& u = e->u;
        switch (EGF_GetObjectClass(e)) {
        case EEL_CLASS_GROUP: out.push_back(u.group.mer), Rects(u.group.first, out); break;
        case EEL_CLASS_LINE: out.push_back(EGF_CalcLineMer(e)); break;
        case EEL_CLASS_POLYLINE: out.push_back(u.polyline.mer); break;
        case EEL_CLASS_POLYGON: out.push_back(u.polygon.mer); break;
        case EEL_CLASS_TEXT: out.push_back(u.text.mer); break;
        default: {
            // The remaining kinds are asked through the general call, which fills in a rectangle
            // cleared beforehand.
            EEL_MER m{};
            EEL_GetObjectMer(e, &m, nullptr);
            out.push_back(m);
            break;
        }
        }
    }
}

// Turns the lists into text so that a failed comparison prints both in full, with lengths and
// order included in the equality.
std::string Show(const std::vector<EEL_MER>& rects) {
    std::string s;
    for (const EEL_MER& m : rects)
        s += "(" + std::to_string(m.x1) + "," + std::to_string(m.y1) + "," + std::to_string(m.x2) + "," + std::to_string(m.y2) + ") ";
    return s;
}

// However the reader comes by a layer's rectangles (worked out as it stores each element, or
// by the closing pass over the whole layer), they are the closing pass's: the pass run again
// over the layer read changes none, in groups masked (showing their first member), hot,
// unbound, empty or nested, under another resolution, and where something in the file makes
// the reader leave them to the pass.
TEST_F(VxRead, ALayerReadHasTheRectanglesItsClosingPassGives) {
    // A line, a polyline, a polygon and a text, the four commonest kinds. The widths, negative
    // coordinates and far points make their rectangles differ, so a missing member changes the
    // total.
    const std::string els = "rec(10, line(width=(1, 8192), p1=(4096, 8192), p2=(12288, 16384)))\n"
                            "rec(20, polyline(count=2))\nrec(21, points([(1, 2), (40960, 4)]))\n"
                            "rec(100, polygon(count=3))\nrec(101, points([(-8192, 2), (3, 4096), (5, 7)]))\n"
                            "rec(200, text())\nrec(201, b'abc')\n";
    // A text with a large height, used where its extent has to stand out from that of the other
    // elements.
    const std::string text = "rec(200, text(height=(1, 819200)))\nrec(201, b'first')\n";
    // Wraps records in a group record and its closing 401; calls nest to build groups within
    // groups.
    auto group = [](const std::string& flags, const std::string& members) {
        return "rec(400, group(" + flags + "))\n" + members + "rec(401, b'')\n";
    };
    const std::string masked = "flags=0x40";
    struct Case {
        const char* what;
        std::string records;
        int resolution;
    } const cases[] = {
        {"elements at the top", els + text, 300000},
        {"groups in groups", group("", els + group("", els + group("", "")) + text), 300000},
        {"a masked group, a text first", group(masked, text + els), 300000},
        {"a masked group, a group first", group(masked, group("", els) + text), 300000},
        {"a masked group, a masked group first", group(masked, group(masked, text + els) + els), 300000},
        // The layer shows nothing: its only member shows its first member, which shows none.
        {"a masked group, an empty masked group first", group(masked, group(masked, "") + els), 300000},
        {"an empty masked group among elements", els + group(masked, "") + text, 300000},
        {"hot and unbound groups", group("flags=0x21", els) + group("flags=0x01", text), 300000},
        {"a resolution of 200", group("", els + text), 200},
        {"a line style table between the elements", els + "rec(1002, linestyle(3, 'VXREAD AHEAD', [1.0, -0.5]))\n" + text, 300000},
        {"a symbol group", "rec(1400, group(selector=1404))\n" + els + "rec(401, b'')\n" + text, 300000},
        {"an unknown record in a group", group("", els + "rec(9999, b'x')\n" + text), 300000},
        {"a text head finished past its group's end",
         group("", els + "rec(200, text())\n") + "rec(201, b'late')\n" + text, 300000},
        {"a text head finished in the next group",
         group("", els + "rec(200, text())\n") + group("", "rec(201, b'late')\n" + text), 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is named by the case's place in the array, and the last part of this test reads
        // ahead_1 again. Moving cases around changes which file that is.
        const std::string name = "ahead_" + std::to_string(&c - cases) + ".vx";
        Encode(name, "header('E', 0x3C, resolution=" + std::to_string(c.resolution) + ")\ndescriptor()\n" + c.records + "end()\n");
        OBJ_Object* layer = NewLayer(name.c_str());
        const int32_t status = Read(layer, name);
        // Some cases hold records the reader reports, so any status that is not a failure will do.
        EXPECT_GE(status, 0) << Log();
        auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        ASSERT_NE(map, nullptr);
        EEL_OBJECT* root = Desc(layer)->root;
        std::vector<EEL_MER> read, again;
        Rects(root, read);
        // Case 5, the masked group that starts with an empty masked group, is the one whose layer
        // shows nothing. The index has to follow if a case is inserted before it.
        EXPECT_EQ(root->u.group.mer.x1 == EEL_MER_EMPTY, &c == cases + 5);
        EEL_CalcObjectMer(map, root);
        Rects(root, again);
        // The first list was copied before the pass ran, so the two show what the reader left
        // against what the pass works out on the same map.
        EXPECT_EQ(Show(read), Show(again));
    }
    // The kinds whose rectangles come from their own points, as the writer writes them, in a
    // group and first in a masked one.
    auto kinds = [this](EEL_OBJECT* to) {
        // These go through the writer and not the encoder, as the fixture already has the means to
        // build them element by element.
        EEL_OBJECT* el = EEL_AllocObject(67);
        el->u.ellipse.centre = {50 * W, 50 * W}, el->u.ellipse.corner = {60 * W, 55 * W};
        el->u.ellipse.rotation = 45000000;
        el->u.ellipse.startAngle = 1000000, el->u.ellipse.endAngle = 2000000;
        EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
        a->u.arc.centre = {-5 * W, 5 * W}, a->u.arc.radius = {2 * W, 3 * W};
        a->u.arc.startAngle = 100, a->u.arc.endAngle = 90000000;
        a->u.arc.line = {{0, 0, 4.0}, 0x808080, 1, 2};
        EEL_OBJECT* ar = EEL_AllocObject(EEL_TYPE_ARROW);
        ar->u.arrow.tail = {0, -3 * W}, ar->u.arrow.tip = {80 * W, 0};
        ar->u.arrow.tipWings[0] = {79 * W, W}, ar->u.arrow.tipWings[1] = {79 * W, -W};
        ar->u.arrow.width = {1, 0, 0.01};
        EEL_OBJECT* x = EEL_AllocObject(30);
        x->u.crossout.stroke1[0] = {0, 0}, x->u.crossout.stroke1[1] = {W, 90 * W};
        x->u.crossout.stroke2[0] = {W, 0}, x->u.crossout.stroke2[1] = {0, W};
        x->u.crossout.line = {{1, 0, 0.02}, 0xFF0000, 2, 0x15};
        // The order counts in the masked group, which shows its first member: there the ellipse
        // decides the rectangle.
        for (EEL_OBJECT* e : {el, a, ar, x}) Add(e, to);
    };
    EEL_OBJECT* plain = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_AppendObject(d_->root, plain);
    kinds(plain);
    EEL_OBJECT* masking = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(masking, EEL_GSET_MSK);
    EEL_AppendObject(d_->root, masking);
    kinds(masking);
    EEL_CalcObjectMer(nullptr, d_->root);
    ASSERT_GE(Write(layer_, "kinds.vx"), 0) << Log();
    OBJ_Object* back = NewLayer("kinds");
    ASSERT_GE(Read(back, "kinds.vx"), 0) << Log();
    {
        EEL_OBJECT* root = Desc(back)->root;
        std::vector<EEL_MER> read, again;
        Rects(root, read);
        // The root, two groups and four elements in each: 1 + 2 + 8. The count guards against two
        // lists that agree because both are short.
        EXPECT_EQ(read.size(), 11u);
        EEL_CalcObjectMer(reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, back, DOC_VIEW_MAP)), root);
        Rects(root, again);
        EXPECT_EQ(Show(read), Show(again));
    }
    // A file read into a layer that holds elements already: the layer's rectangle takes both.
    Encode("first.vx", "header('E', 0x3C)\ndescriptor()\nrec(10, line(p1=(-409600, -409600), p2=(-4096, -4096)))\nend()\n");
    OBJ_Object* layer = NewLayer("twice");
    ASSERT_GE(Read(layer, "first.vx"), 0) << Log();
    // The second read goes into the same layer, which is where the rectangle of the first could be
    // lost.
    ASSERT_GE(Read(layer, "ahead_1.vx"), 0) << Log();
    EEL_OBJECT* root = Desc(layer)->root;
    std::vector<EEL_MER> read, again;
    Rects(root, read);
    // The line of the first file starts at x -409600, so the layer's left edge has to lie there or
    // beyond after the second read.
    EXPECT_LE(root->u.group.mer.x1, -409600);
    EEL_CalcObjectMer(reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)), root);
    Rects(root, again);
    EXPECT_EQ(Show(read), Show(again));
}

} // namespace

namespace {

// A symbol file written by the writer becomes the session's symbol layer; a missing one is
// logged and refused.
TEST_F(VxRead, ASymbolFileBecomesTheSessionsSymbol) {
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
    l->u.line.start = {10 * W, 10 * W}, l->u.line.end = {12 * W, 14 * W};
    Add(l);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "one.sbl");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
    EXPECT_EQ(EFL_WriteObjectAsSymbol(layer_, l, h, "header", "a line"), 0);
    // Closed before the read below opens the same file by its name.
    FLR_Close(h);
    ASSERT_EQ(EFL_ReadSymbol(&spec, 0), 0) << Log();
    auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    ASSERT_NE(session->object, nullptr);
    // The symbol is kept as a layer in the session settings, and its element is reached like that
    // of any other layer.
    EEL_OBJECT* got = Desc(session->object)->root->u.group.first;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->type, uint32_t(EEL_TYPE_LINE));
    // The symbol is written from its corner.
    EXPECT_EQ(got->u.line.end.x - got->u.line.start.x, 2 * W);
    EXPECT_EQ(ISL_GetProperty(session->object, DOC_PROP_LAYER_KIND), 8);
    snprintf(spec.name, sizeof spec.name, "none.sbl");
    // The same specification with another name, for a file that was never written.
    EXPECT_EQ(EFL_ReadSymbol(&spec, 0), -1);
    EXPECT_NE(Log().find("none.sbl"), std::string::npos) << Log();
}

} // namespace

namespace {

// Values past the layouts' limits: a colour index outside the table is the engine's black,
// too many dash lengths are cut to what a line style holds, a font record past code 256 is
// skipped; each is logged where the layout is left.
TEST_F(VxRead, ValuesPastTheLayoutsLimitsAreClampedOrSkipped) {
    // The line style lists 45 lengths, and the line uses a colour index past the table along with
    // colour bytes that belong to index 255.
    Encode("limits.vx", R"(
header('E', 0x3C)
descriptor()
rec(1002, linestyle(7, 'VXREAD LONG', [0.1] * 45))
rec(10, line(colour_index=20, rgb=(1, 2, 3), style=7))
end()
)");
    OBJ_Object* back = NewLayer("back");
    // Neither value stops the read, so the end record is reached.
    EXPECT_EQ(Read(back, "limits.vx"), 6403) << Log();
    EEL_OBJECT* l = Desc(back)->root->u.group.first;
    ASSERT_NE(l, nullptr);
    // The colour bytes 1, 2, 3 are not used instead: the result is 0.
    EXPECT_EQ(l->u.line.line.colour, 0u);
    CFG_DashRecord* r = EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(Desc(back)->dashTable), "VXREAD LONG");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 40);
    // The cut style is still the one the line refers to, under the number the layer gave it and
    // not the 7 of the file.
    EXPECT_EQ(l->u.line.line.lineStyle, uint32_t(r->id));
    EXPECT_NE(Log().find("unknown object 1002"), std::string::npos) << Log();
    // Ten widths from code 250 run to 259, past the limit of 256.
    Encode("wide.bin", "font('VxReadWide', first=250, widths=[1] * 10)\n");
    OBJ_Object* h = Open("wide.bin");
    // The record is passed over and the list goes on to its end, so the status is 0 and the
    // absence of the font is checked apart from it.
    EXPECT_EQ(EFL_ReadEmbeddedFontList(h, 0, int32_t(ReadAll(Path("wide.bin")).size())), 0);
    FLR_Close(h);
    FontDescription d{};
    EXPECT_NE(FNT_GetFontDescription("VxReadWide", &d), 0);
    EXPECT_NE(Log().find("unknown object 311"), std::string::npos) << Log();
}

} // namespace
