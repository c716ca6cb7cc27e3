// Bytes as a reader's calls into the driver: counts, table indices, layer and line-type
// records and entity kinds as a hostile file could make a reader hand them on. The driver
// must neither crash nor leave a block behind.
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "vx/rmm.h"

#include <cstdlib>
#include <cstring>

namespace {

// A cursor over the fuzz input. Once n reaches zero each read gives 0 instead of failing, so a
// record cut short by the end of the input is completed with zeros and no caller has to check the
// length.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(uint32_t(u16()) | (uint32_t(u16()) << 16)); }
    // Eight bytes, lowest first, taken as the bit pattern of a double, so NaN, infinities and
    // denormals reach the driver as well as ordinary numbers.
    double real() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(u8()) << (8 * i);
        double d;
        memcpy(&d, &v, sizeof d);
        return d;
    }
    // The length is one byte modulo size, at most size - 1, which leaves room for the terminator:
    // with size 32, a byte of 40 gives 8 characters. size must not be zero. A drawn zero byte can
    // end the string earlier.
    void text(char* out, size_t size) {
        const size_t len = u8() % size;
        for (size_t i = 0; i < len; ++i) out[i] = char(u8());
        out[len] = 0;
    }
};

int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

// Plays one drawing's life: state reset, begin, up to 400 calls, finish, release. The two records
// allocated here must be in the state before acd_BeginDrawing and are freed here at the end, on
// either outcome of it.
void Run(Bytes& in) {
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
    s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    AcdFileInfo file{};
    // The remainder keeps the sign, so a count runs from -299 to 299: -32768 gives -68. Negative
    // counts are thus part of the test.
    file.layerCount = in.i16() % 300;
    file.linetypeCount = in.i16() % 300;
    file.styleCount = in.i16() % 300;
    file.blockCount = in.i16() % 9000;
    file.imageDefCount = in.i16() % 50;
    file.dimStyleCount = in.i16() % 50;
    file.appIdCount = in.i16() % 50;
    file.dictionaryCount = in.i16() % 50;
    file.spatialFilterCount = in.i16() % 50;
    file.groupCount = in.i16() % 50;
    file.versionCode = in.u8() % 10;
    AcdHeaderVars header{};
    header.visRetain = in.i16();
    header.tileMode = in.i16();
    if (acd_BeginDrawing(&file, &header) == 0) {
        // The input is checked only between operations; one that starts on the last byte still
        // runs, with zeros for its fields.
        for (int ops = 0; in.n && ops < 400; ++ops) {
            switch (in.u8() % 12) {
            case 0: {
                AcdLayerRecord r{};
                r.colour = in.i16();
                r.linetypeIndex = in.i16();
                r.layerFlags = in.u8();
                in.text(r.name, sizeof r.name);
                // The index is drawn apart from layerCount, so it can be negative, past the end or
                // a repeat.
                acd_AddLayer(in.i16(), &r);
                break;
            }
            case 1: {
                // The number asked for is 0 to 19 while up to 23 records are appended, so the
                // appends can outnumber it.
                AcdLinetypeArray* a = acd_NewLinetypeArray(in.u8() % 20);
                const int n = in.u8() % 24;
                for (int i = 0; i < n; ++i) {
                    AcdLinetype t{};
                    in.text(t.name, sizeof t.name);
                    // Any 16-bit value, unrelated to the elements filled below, so the count can
                    // be negative or larger than the array.
                    t.elementCount = in.i16();
                    for (auto& e : t.elements) {
                        e.flags = in.u8() % 4;
                        e.shapeOrOffset = in.i32();
                        e.scale = in.real();
                        e.rotation = in.real();
                    }
                    for (double& d : t.dashLengths) d = in.real();
                    in.text(t.textArea, sizeof t.textArea);
                    acd_AppendLinetype(a, in.u16(), &t);
                }
                acd_ConvertLinetypes(a);
                acd_FreeLinetypeArray(a);
                break;
            }
            case 2: {
                AcdTextStyle t{};
                in.text(t.name, sizeof t.name);
                t.handle = Handle{0, in.u16()};
                acd_PutTextStyle(in.i16(), &t);
                acd_FindTextStyle(t.name);
                break;
            }
            case 3: {
                AcdDictionaryEntry entries[4] = {};
                AcdDictionary d{};
                // At most 4, the length of entries; a larger count would make the harness itself
                // hand over a bad array.
                d.entryCount = in.u8() % 5;
                d.entries = entries;
                acd_PutDictionary(in.u16(), &d);
                break;
            }
            case 4: {
                HandleList* l = acd_NewHandleList(nullptr);
                for (int i = in.u8() % 8; i > 0; --i) acd_AppendHandle(l, Handle{in.u16(), in.u16()});
                AcdGroup g{};
                g.handles = l;
                g.handle = Handle{0, in.u16()};
                acd_PutGroup(in.u16(), &g);
                acd_FreeHandleList(l);
                uint8_t flag;
                uint32_t words[2];
                acd_FindGroup(Handle{0, in.u16()}, &flag, words);
                break;
            }
            case 5: {
                double points[8] = {};
                AcdSpatialFilter f{};
                // At most 4 points, which leaves two doubles for each in the array of eight.
                f.pointCount = in.u8() % 5;
                f.points = points;
                acd_PutSpatialFilter(in.u16(), &f);
                break;
            }
            case 6: {
                AcdEntityHeader h{};
                h.kind = in.u16();
                h.invisible = in.u8() % 3;
                h.paperSpace = in.u8();
                h.colour = in.i32();
                h.layerIndex = in.i16();
                h.extrusion[2] = 1;
                // Changed in the driver's state, not in the local file record, so the release can
                // differ from one entity to the next within a drawing.
                s.fileInfo->versionCode = in.u8() % 10;
                acd_ConvertEntity(&h, nullptr);
                break;
            }
            case 7: acd_FindTableRecord(in.u16(), Handle{in.u16(), in.u16()}); break;
            case 8: {
                AcdViewportRecord v{};
                in.text(v.name, sizeof v.name);
                acd_PutViewport(in.u16(), &v);
                acd_FindViewport(v.name, nullptr);
                break;
            }
            case 9: acd_SetProgress(in.u16()); break;
            case 10: {
                char name[64];
                // These indices span the full 32-bit range, negatives included.
                acd_GetLayerName(in.i32(), name);
                acd_GetAppIdName(in.i32(), name);
                acd_GetBlockSlot(in.i32());
                break;
            }
            default: {
                AcdAppId a{};
                in.text(a.name, sizeof a.name);
                acd_PutAppId(in.i16(), &a);
                AcdDimStyle d{};
                acd_PutDimStyle(in.i16(), &d);
                AcdMlineStyle m{};
                acd_PutMlineStyle(in.u16(), &m);
                acd_IsEedAppSelected(a.name);
                break;
            }
            }
        }
        // Reached only when acd_BeginDrawing succeeded; the release below runs either way.
        acd_FinishDrawing();
    }
    acd_ReleaseDrawing();
    acd_FreePenColours();
    acd_Free(s.fileInfo);
    acd_Free(s.headerVars);
    acd_ResetDriverState(&s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Counted before anything is allocated for this input. A block the driver made once and kept
    // would change the count too, and so abort the run.
    const int32_t before = BlocksInUse();
    Bytes in{data, size};
    Run(in);
    if (BlocksInUse() != before) abort();
    return 0;
}
