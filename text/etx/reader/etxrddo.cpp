// The drawing-object reader: points sized by the primitive, the text box's content, and the
// drawing object at the group's end.
#include "etxrddo.h"

#include "etxrdest.h"
#include "etxrdr.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace etx {

namespace {

int32_t Tok(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId; }
int32_t Prop(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->propertyId; }

struct DrawingReader {
    int32_t depth;
    EtxObject* container;  // one reference
    int32_t* points;       // x, y pairs
    int32_t capacity;      // points
    int32_t fill;
    EtxObject* textBox;
};

int32_t DrawingRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    auto* f = static_cast<DrawingReader*>(FrameBody(self));
    static const int32_t dpptx = Tok("dpptx"), dppty = Tok("dppty"), dptxbxtext = Tok("dptxbxtext"),
                         dpline = Tok("dpline"), dppolygon = Tok("dppolygon"), dppolyline = Tok("dppolyline"),
                         pPrimitive = Prop("dpline"), pCount = Prop("dppolycount");
    while (*np > 0) {
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        const int32_t id = t->id;
        int32_t r = 0;
        if (id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END) {
            if (EtxReaderGroup(&f->depth, id, st, &r) == 1) {
                EtxObject* o = etxodraw_Create(st, f->points, f->fill, f->textBox);
                f->textBox = nullptr;
                delete[] f->points;
                f->points = nullptr;
                f->capacity = f->fill = 0;
                if (!o) return -2;
                if (!f->container || etxobj_AppendChild(f->container, o) != 0) etxobj_Release(o);
                EtxPopFrame(stack);
                return -1;
            }
        } else if (id == dpptx) {
            if (!f->points) {
                const int16_t kind = int16_t(EtxGetProperty(st, pPrimitive));
                int32_t size = -1;
                if (kind == dpline) size = 2;
                else if (kind == dppolygon || kind == dppolyline) size = int16_t(EtxGetProperty(st, pCount));
                // Only lines and polygons carry points; a count the 16-bit array cannot hold stops.
                if (size < 1 || size > kDrawPointsMax) {
                    EtxPopFrame(stack);
                    return -1;
                }
                f->points = new (std::nothrow) int32_t[size_t(size) * 2];
                if (!f->points) return -2;
                std::fill(f->points, f->points + size * 2, -1);
                f->capacity = size;
            }
            if (f->fill >= f->capacity) {
                EtxPopFrame(stack);
                return -1;
            }
            f->points[2 * f->fill] = t->number;
        } else if (id == dppty) {
            // A y beyond the last point is ignored.
            if (f->points && f->fill < f->capacity) f->points[2 * f->fill + 1] = t->number, ++f->fill;
        } else if (id == dptxbxtext) {
            ++*tp;
            --*np;
            etxobj_Release(f->textBox);
            // The content is read in the level of its own group, as a page of the box's size.
            etxodraw_PrepareTextBox(st);
            f->textBox = etxgroup_Create();
            if (!f->textBox) return -2;
            if (EtxPushFrames(stack, EtxGroupFrameCreate(f->textBox, 0, nullptr)) != 0) return -2;
            continue;
        } else if (id < ETX_NAMED_WORDS) {
            r = EtxDispatchControlWord(stack, t, st);
        }
        if (r == -2) return -2;
        ++*tp;
        --*np;
    }
    return 0;
}

void DrawingCleanup(EtxReaderFrame* fr) {
    auto* f = static_cast<DrawingReader*>(FrameBody(fr));
    delete[] f->points;
    f->points = nullptr;
    etxobj_Release(f->container);
    etxobj_Release(f->textBox);
    f->container = f->textBox = nullptr;
}

}  // namespace

EtxReaderFrame* EtxOpenDrawingObject(EtxObject* container, EtxReaderState* st) {
    EtxReaderFrame* f = EtxFrameCreate(kFrameDrawing, int32_t(sizeof(DrawingReader)));
    if (!f) return nullptr;
    auto* d = static_cast<DrawingReader*>(FrameBody(f));
    std::memset(d, 0, sizeof *d);
    d->depth = 1;
    d->container = etxobj_Clone(container);
    etxodraw_ResetProps(st);
    return f;
}

FrameRoutine EtxDrawingFrameRoutine(int32_t type) { return type == kFrameDrawing ? DrawingRoutine : nullptr; }
FrameCleanup EtxDrawingFrameCleanup(int32_t type) { return type == kFrameDrawing ? DrawingCleanup : nullptr; }

}  // namespace etx
