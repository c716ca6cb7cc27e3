// The adapter reader: pages of a design file (one per model, or eight per 3D design model),
// their names, the tables that arrive as records, the placement of every page (element map,
// view, import mapping, fit) and the hand-over of each element to the converter.
#include "dgn8a.h"

#include "vx/cfg.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/doc.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace dgn8a {

namespace {

// Attribute numbers are 16-bit: no level object table grows past them.
constexpr int64_t kLevelObjects = 65536;

const CFG_FileSettings* Settings() { return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }
// Without settings the reader behaves as multipage. Only the value 0 matters to the code below: it
// reduces the design to one page, the active model.
int32_t Multipage() {
    const CFG_FileSettings* f = Settings();
    return f ? f->dgnMultipage : 1;
}
int32_t MultiView() {
    const CFG_FileSettings* f = Settings();
    return f ? f->dgnMultiView : 0;
}

// Gives 0 for a null table or a null entry array, so callers can loop up to it before touching the
// table.
uint32_t ModelCount(const DGN8H_ModelTable* t) { return t && t->models ? t->header[2] : 0; }

// A model's UTF-16 name by its low bytes, at most `most` characters.
void NarrowName(const DGN8H_ModelEntry& m, char* out, size_t most) {
    // The buffer must hold `most` + 1 bytes. The loop may look one unit past nameBytes, where a
    // terminator would stand: with nameBytes 6 it looks at units 0 to 3. High bytes are dropped,
    // so U+0141 comes out as 'A' (0x41).
    size_t k = 0;
    for (; m.name && k < most && 2 * k + 1 < size_t(m.nameBytes) + 2; ++k) {
        if (!m.name[2 * k] && !m.name[2 * k + 1]) break;
        out[k] = char(m.name[2 * k]);
    }
    out[k] = 0;
}

// How many page numbers a model takes up. SelectView, PageCount and PageName all count with it,
// and they must go on sharing one rule or a page's name and its content would no longer match.
int32_t EntrySpan(const DGN8H_ModelEntry& m) { return m.modelType == 0 && (m.is3D & 1) && MultiView() == 1 ? 8 : 1; }

// -1 when no model carries the active id, and also for a null table. Callers either test for it or
// raise it to 0, the first model.
int32_t ActiveIndex(const DGN8H_ModelTable* t) {
    for (uint32_t i = 0; i < ModelCount(t); ++i)
        if (t->models[i].modelId == t->activeModelId) return int32_t(i);
    return -1;
}

// `kind` must be the one the table arrived with, because it decides how the entries are laid out
// and which string each record owns. For kinds not named here only the entry array and the table
// itself are freed.
void FreeTable(uint32_t kind, DGN8H_Table* t) {
    if (!t) return;
    for (uint32_t i = 0; t->entries && i < t->count; ++i) {
        if (kind == HREADER_KIND_LEVEL_TABLE) Free(static_cast<DGN8H_LevelRecord*>(t->entries)[i].name);
        if (kind == HREADER_KIND_FONT_TABLE) Free(static_cast<DGN8H_FontRecord*>(t->entries)[i].name);
        if (kind == HREADER_KIND_DIMSTYLE_TABLE) Free(static_cast<DGN8H_DimStyleRecord*>(t->entries)[i].text);
    }
    Free(t->entries);
    Free(t);
}

void FreeModelTable(DGN8H_ModelTable* t) {
    if (!t) return;
    for (uint32_t i = 0; t->models && i < t->header[2]; ++i) {
        Free(t->models[i].name);
        Free(t->models[i].secondText);
    }
    Free(t->models);
    Free(t);
}

// The view label's format: the language text when it takes exactly one integer, else our own.
void ViewLabel(int32_t view, char* out, size_t size) {
    // The loaded text ends up as a printf format, so it is checked first: exactly one bare %d,
    // with %% allowed. "%d of %d" has two conversions and "%3d" is not bare, so both give way to
    // the built-in format. A lone % at the end fails the check too.
    char format[24] = {};
    MSG_LoadStringEx(0, MSGID(1098), format, sizeof format);
    format[sizeof format - 1] = 0;
    int conversions = 0;
    bool plain = true;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        if (p[1] == 'd') ++conversions;
        else plain = false;
    }
    if (!plain || conversions != 1) snprintf(format, sizeof format, "View %%d");
    snprintf(out, size, format, view);
}

void SelectView(DGN8AReader* r);

void MakeMapping(DGN8AReader* r);

void TakeLevels(DGN8AReader* r, DGN8H_Table* t);

// Needs both a descriptor and a level table, which can arrive in either order, so it is called
// from TakeLevels and again at the end of DGN8A_LoadPage. A descriptor that already has cadLayers
// is left as it is, which makes the second call harmless.
void MakeLevelObjects(DGN8AReader* r) {
    EEL_EDTDESC* d = r->desc;
    const DGN8H_Table* t = r->levels;
    if (!d || !t || d->cadLayers || r->highestLevel < 0) return;
    // The table is indexed by level id, not by record: levels 0, 5 and 64 give 65 slots, and those
    // without a record stay null. The cap keeps one huge id in the file from asking for a huge
    // allocation.
    const int64_t n = std::min<int64_t>(r->highestLevel + 1, kLevelObjects);
    auto** table = static_cast<OBJ_Object**>(RMM_CallocName(size_t(n), sizeof(OBJ_Object*), "DGN8AReader", __LINE__));
    if (!table) return;
    d->cadLayers = table;
    d->cadLayerCount = uint32_t(n);
    for (uint32_t i = 0; t->entries && i < t->count; ++i) {
        const auto& rec = static_cast<const DGN8H_LevelRecord*>(t->entries)[i];
        // The id is the first four bytes of the raw record, copied out so that alignment does not
        // matter.
        uint32_t id;
        memcpy(&id, rec.data, 4);
        // Ids past the cap are skipped, and of several records with one id the first wins.
        if (int64_t(id) >= n || table[id]) continue;
        void* priv = nullptr;
        OBJ_Object* o = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, int32_t(sizeof(EEL_CADLAYER)), &priv, "DGN8AReader", __LINE__);
        if (!o) continue;
        auto* c = static_cast<EEL_CADLAYER*>(priv ? priv : OBJ_PrivateDataTrace(o, "DGN8AReader", __LINE__));
        memset(c, 0, sizeof *c);
        c->visible = 1;
        c->property50 = 0;
        c->property51 = 1;
        if (rec.name) snprintf(c->name, sizeof c->name, "%s", rec.name);
        c->colour = 0x8000000;
        uint32_t colour;
        memcpy(&colour, rec.data + 40, 4);
        // Only a nameless record brings its own colour, from byte 40. A named one gets the same
        // value as `colour` above.
        c->layerColour = rec.name ? 0x8000000 : colour;
        table[id] = o;
    }
}

// Takes over ownership of `t`. A nested reader that already has levels keeps them and frees the
// new table; otherwise the new table replaces the old one, and the order and the highest id are
// rebuilt from it.
void TakeLevels(DGN8AReader* r, DGN8H_Table* t) {
    if (r->levels && r->nested) {
        FreeTable(HREADER_KIND_LEVEL_TABLE, t);
        return;
    }
    if (r->levels && r->levels != t) FreeTable(HREADER_KIND_LEVEL_TABLE, r->levels);
    r->levels = t;
    // Stays -1 for a null or empty table, which stops MakeLevelObjects from allocating anything.
    r->highestLevel = -1;
    r->levelOrder.clear();
    for (uint32_t i = 0; t && t->entries && i < t->count; ++i) {
        uint32_t id;
        memcpy(&id, static_cast<const DGN8H_LevelRecord*>(t->entries)[i].data, 4);
        r->highestLevel = std::max<int64_t>(r->highestLevel, id);
        r->levelOrder.emplace_back(id, i);
    }
    // Pairs sort by id and then by record index, so records sharing an id keep their table order.
    std::sort(r->levelOrder.begin(), r->levelOrder.end());
    MakeLevelObjects(r);
}

// Creates the import record once, and only if the caller passed a slot and left it empty. It is
// tried when a page load starts and again when a range arrives; after the first success the filled
// slot turns later calls away.
void MakeMapping(DGN8AReader* r) {
    if (r->callerMapped || !r->importInfo || *r->importInfo) return;
    // Written as a negation so that the constructor's inverted range, a zero width and a NaN are
    // all turned away.
    if (!(r->low[0] < r->high[0])) return;
    // The top matrix is the view that SelectView pushed, if any, so the view has to be chosen
    // before the mapping is made.
    const Matrix3D& top = r->stack.Top();
    double xmin = DBL_MAX, ymin = DBL_MAX, xmax = -DBL_MAX, ymax = -DBL_MAX;
    // The bits of c choose low or high per axis: c = 5 is high x, low y, high z. All eight corners
    // are needed because a turned view can bring any of them to the edge of the page.
    for (int c = 0; c < 8; ++c) {
        const double p[3] = {(c & 1) ? r->high[0] : r->low[0], (c & 2) ? r->high[1] : r->low[1],
                             (c & 4) ? r->high[2] : r->low[2]};
        double q[3];
        top.TransformPoint(p, q);
        xmin = std::min(xmin, q[0]);
        xmax = std::max(xmax, q[0]);
        ymin = std::min(ymin, q[1]);
        ymax = std::max(ymax, q[1]);
    }
    if (!std::isfinite(xmin) || !std::isfinite(xmax) || !std::isfinite(ymin) || !std::isfinite(ymax)) return;
    // The hub's new record: its defaults, the target resolution 1200 by 1200.
    auto* m = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(nullptr, int32_t(kFormatV8)));
    if (!m) return;
    m->xMin = xmin;
    m->yMin = ymin;
    m->xMax = xmax;
    m->yMax = ymax;
    *r->importInfo = m;
    EFL_SetMapFactor2(r->rasterXres, r->rasterYres, reinterpret_cast<const MPL_Rect*>(r->rasterLayerRect),
                      r->rasterWorkRect, r->map, m, int32_t(kFormatV8));
}

// Needs the model table and the view table. It is called when a page is requested and when the
// view table arrives, so whichever comes last does the work.
void SelectView(DGN8AReader* r) {
    const DGN8H_ModelTable* t = r->models;
    if (!t || !r->views) return;
    const uint32_t count = ModelCount(t);
    // No page number was asked for: the model is found by name, or is the first one, and no view
    // matrix is pushed.
    if (r->requestedPage < 0) {
        r->viewIndex = -1;
        r->modelIndex = 0;
        if (r->requestedName[0]) {
            if (Multipage() == 0) {
                r->modelIndex = std::max(ActiveIndex(t), 0);
            } else {
                const size_t n = strlen(r->requestedName);
                for (uint32_t i = 0; i < count; ++i) {
                    const DGN8H_ModelEntry& m = t->models[i];
                    // The length must match in full, two bytes per character, so "Plan" does not
                    // match "Plan 2". Only low bytes are compared, and if nothing matches the
                    // first model stays selected.
                    if (size_t(m.nameBytes) != 2 * n || !m.name) continue;
                    size_t k = 0;
                    while (k < n && char(m.name[2 * k]) == r->requestedName[k]) ++k;
                    if (k == n) {
                        r->modelIndex = int32_t(i);
                        break;
                    }
                }
            }
        }
        return;
    }
    // A view index of 0 or more means a matrix is already on the stack. Pushing another would
    // leave one behind, as DGN8A_LoadPage pops only once.
    if (r->viewIndex >= 0) return;
    int32_t model = 0, view = 0;
    if (Multipage() == 0) {
        model = std::max(ActiveIndex(t), 0);
    } else {
        // Walks the models, taking off each one's span. With spans 1, 8, 1 page 4 leaves 3 after
        // the first model, giving model 1, view 3. Page 10 runs off the end and falls back to
        // model 0, view 0.
        int64_t n = r->requestedPage;
        model = int32_t(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t span = EntrySpan(t->models[i]);
            if (n < span) {
                model = int32_t(i);
                view = span == 8 ? int32_t(n) : 0;
                break;
            }
            n -= span;
        }
        if (uint32_t(model) >= count) model = 0;
    }
    r->modelIndex = model;
    Matrix3D v;
    // View records lie in equal blocks, one block per model, whether or not the model spreads over
    // eight pages. The 64-bit index cannot wrap before the bounds check.
    const uint64_t at = uint64_t(model) * DGN8H_VIEWS_PER_MODEL + uint64_t(view);
    if (r->views->entries && at < r->views->count) {
        const uint8_t* rec = static_cast<const uint8_t*>(r->views->entries) + at * DGN8H_VIEW_RECORD;
        double nine[9];
        memcpy(nine, rec + 8, sizeof nine);
        v.SetLinear(nine);
        // An all-zero matrix would collapse every point into one, so such a view is taken as
        // unrotated.
        if (v.IsLinearPartZero()) v.SetIdentity();
    }
    // The index is set only when the push worked; it is the sign to DGN8A_LoadPage that there is a
    // matrix to pop.
    if (r->stack.Push(v, -1) == 0) r->viewIndex = view;
}

}  // namespace

DGN8AReader::DGN8AReader() {
    // An inverted range stands for "none yet"; MakeMapping does nothing until a real one replaces
    // it.
    for (int i = 0; i < 3; ++i) {
        low[i] = DBL_MAX;
        high[i] = -DBL_MAX;
    }
    DefaultColours(colours);
}

// Frees the tables the reader took over from records. The storage handle is not closed in this
// body: DGN8A_CloseReader does that before it destroys the reader.
DGN8AReader::~DGN8AReader() {
    DropCollectors(this);
    DropEmbeddedRaster(this);
    progress.FinishProgress();
    FreeModelTable(models);
    if (!nested) FreeTable(HREADER_KIND_LEVEL_TABLE, levels);
    FreeTable(HREADER_KIND_FONT_TABLE, fonts);
    FreeTable(HREADER_KIND_DIMSTYLE_TABLE, dimStyles);
    FreeTable(HREADER_KIND_VIEW_TABLE, views);
}

int32_t DGN8AReader::Is3D() const {
    if (!models || modelIndex < 0 || uint32_t(modelIndex) >= ModelCount(models)) return 0;
    return models->models[modelIndex].is3D & 1;
}

// File-level elements belong to no single model, so one 3D model in the design makes them all 3D.
// Once inFileLevel is cleared, the selected model alone decides: a 2D page of a mixed design
// switches from 1 to 0 there.
int32_t DGN8AReader::DecodedIn3D() const {
    if (!inFileLevel) return Is3D();
    int32_t any = 0;
    for (uint32_t i = 0; models && i < ModelCount(models); ++i) any |= models->models[i].is3D & 1;
    return any;
}

// Without multipage the answer is 1, whatever the table holds. Otherwise the spans are summed in
// 64 bits and capped: a 2D model and an eight-view 3D model give 9.
int32_t PageCount(const DGN8AReader* r) {
    if (Multipage() == 0) return 1;
    int64_t n = 0;
    for (uint32_t i = 0; i < ModelCount(r->models); ++i) n += EntrySpan(r->models->models[i]);
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

// Receives every record of an enumeration and takes charge of its payload, which each case either
// keeps in the reader or frees. Exceptions become an error code here, so none passes up through
// the storage reader.
int32_t RecordCallback(HReaderRecord* record) {
    if (!record || !record->userData) return HREADER_ERR_BLOCK;
    auto* r = static_cast<DGN8AReader*>(record->userData);
    try {
        switch (record->kind) {
        case HREADER_KIND_ELEMENT: {
            auto& e = *reinterpret_cast<HReaderElementRecord*>(record);
            auto* header = static_cast<const DGN8H_ElementHeader*>(e.header);
            r->progress.ProgressElement();
            // Read once, before Convert, so that the element is released with the same dimension
            // it was converted with.
            const int32_t is3D = r->DecodedIn3D();
            // While components are pending, the next elements belong to the newest shared cell
            // definition and are collected instead of drawn.
            SharedCell* collecting = r->pendingComponents ? r->cells.NewestDefinition() : nullptr;
            if (collecting && header) {
                // An element of type 34 is not added, yet it still uses up one of the pending
                // count, as the count covers every element with a header.
                if (header->type != 34) collecting->AddComponent(e);
                --r->pendingComponents;
            } else {
                if (header) {
                    Convert(r, e, is3D);
                    CountCollectors(r);
                }
            }
            // Runs for collected and converted elements alike, and for records without a header,
            // so the record's data must not be relied on after this point.
            ReleaseRecordData(header, is3D, &e.data);
            auto* l = static_cast<DGN8H_Linkage*>(e.linkages);
            ReleaseLinkages(&l);
            e.linkages = nullptr;
            break;
        }
        case HREADER_KIND_MODEL_TABLE: {
            auto* t = static_cast<DGN8H_ModelTable*>(reinterpret_cast<HReaderPointerRecord*>(record)->pointer);
            // A later model table replaces the earlier one. The pointer comparison keeps a table
            // that is sent twice from being freed while still held.
            if (r->models && r->models != t) FreeModelTable(r->models);
            r->models = t;
            break;
        }
        case HREADER_KIND_LEVEL_TABLE:
            TakeLevels(r, static_cast<DGN8H_Table*>(reinterpret_cast<HReaderPointerRecord*>(record)->pointer));
            break;
        case HREADER_KIND_LINE_STYLE_TABLE: {
            auto* t = static_cast<DGN8H_Table*>(reinterpret_cast<HReaderPointerRecord*>(record)->pointer);
            // A second table is refused and freed here.
            if (r->lineStyles.LoadLineStyleTable(t) != 0) FreeTable(record->kind, t);
            break;
        }
        case HREADER_KIND_MODEL_RANGE: {
            auto* m = reinterpret_cast<HReaderRangeRecord*>(record);
            memcpy(r->low, m->low, sizeof r->low);
            memcpy(r->high, m->high, sizeof r->high);
            MakeMapping(r);
            r->progress.ProgressRangeDone();
            break;
        }
        case HREADER_KIND_FONT_TABLE:
        case HREADER_KIND_DIMSTYLE_TABLE: {
            // The first font or dimension style table is kept and later ones are freed, the
            // reverse of model tables.
            DGN8H_Table*& held = record->kind == HREADER_KIND_FONT_TABLE ? r->fonts : r->dimStyles;
            auto* t = static_cast<DGN8H_Table*>(reinterpret_cast<HReaderPointerRecord*>(record)->pointer);
            if (!held) held = t;
            else if (t != held) FreeTable(record->kind, t);
            break;
        }
        case HREADER_KIND_VIEW_TABLE: {
            auto* t = static_cast<DGN8H_Table*>(reinterpret_cast<HReaderPointerRecord*>(record)->pointer);
            if (!r->views) {
                r->views = t;
                // A page requested before this table arrived could not be resolved then, so the
                // selection is tried again now.
                SelectView(r);
            } else if (t != r->views) {
                FreeTable(record->kind, t);
            }
            break;
        }
        case HREADER_KIND_PROGRESS_TOTAL:
            // The model's own elements follow it; any sent before were the file-level data.
            r->inFileLevel = false;
            r->progress.ProgressTotal(reinterpret_cast<HReaderValueRecord*>(record)->value);
            break;
        default:
            // A record kind without its own case is treated as carrying one owned pointer, which
            // is freed. Any new kind that holds plain values of that size or more needs a case
            // above, or its bits would be freed as an address.
            if (record->size >= sizeof(void*)) Free(reinterpret_cast<HReaderPointerRecord*>(record)->pointer);
            break;
        }
    } catch (...) {
        return HREADER_ERR_EXCEPTION;
    }
    return 1;
}

// The reader is built by placement new in memory from Alloc, so each failure path below, like
// DGN8A_CloseReader, calls the destructor and then Free. The block's handle is set last and stays
// null on failure.
int32_t DGN8A_OpenReader(HReaderOpenBlock* block) try {
    if (!block) return HREADER_ERR_BLOCK;
    block->handle = nullptr;
    if (!block->file) return HREADER_ERR_BLOCK;
    void* at = Alloc(1, sizeof(DGN8AReader), "DGN8AReader");
    if (!at) return HREADER_ERR_MEMORY;
    auto* r = new (at) DGN8AReader;
    if (!r->stack.Usable()) {
        r->~DGN8AReader();
        Free(at);
        return HREADER_ERR_MEMORY;
    }
    EFL_InitializeErrorLog();
    HReaderOpenBlock inner{};
    inner.file = block->file;
    const int32_t result = DGN8H_OpenReader(&inner);
    if (result != 0) {
        r->~DGN8AReader();
        Free(at);
        return result;
    }
    r->storage = inner.handle;
    char name[FLR_FULLNAME_SIZE + 16] = {};
    FLR_GetBaseFilename(block->file, name);
    snprintf(r->baseName, sizeof r->baseName, "%s", name);
    block->handle = r;
    return 0;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

namespace {

// Loads the model table on first need and then reuses it. An enumeration that succeeds but brings
// no table is reported as kNoModelTable too.
int32_t EnsureModelTable(DGN8AReader* r, OBJ_Object* file) {
    if (r->models) return 0;
    if (!r->storage) return kNoStorageReader;
    HReaderEnumBlock b{};
    b.handle = r->storage;
    b.file = file;
    snprintf(b.selector, sizeof b.selector, "ModelTable");
    b.userData = r;
    b.callback = RecordCallback;
    const int32_t result = DGN8H_EnumerateData(&b);
    if (r->attached.pending) FinishRasterAttachment(r);
    if (result != 0 || !r->models) return kNoModelTable;
    return 0;
}

// `length` works both ways: on entry it is the zero-based page number, on return the length of the
// text. A page out of range gives an empty text and still returns 0.
int32_t PageName(DGN8AReader* r, HReaderPropertyBlock* b) {
    const int32_t n = int32_t(b->length);
    b->valueType = HREADER_VALUE_TEXT;
    b->text[0] = 0;
    const DGN8H_ModelTable* t = r->models;
    char name[40];
    auto finish = [&](const DGN8H_ModelEntry& m, int32_t view) {
        NarrowName(m, name, 39);
        size_t at = size_t(snprintf(b->text, sizeof b->text, " %s", name));
        if (view > 0) {
            char label[64];
            ViewLabel(view, label, sizeof label);
            at += size_t(snprintf(b->text + at, sizeof b->text - at, "%s", label));
        }
        // The star marks the active model among several pages. The single page without multipage
        // is always the active model and goes unmarked.
        if (m.modelId == t->activeModelId) snprintf(b->text + at, sizeof b->text - at, " *");
    };
    if (Multipage() == 0) {
        const int32_t active = ActiveIndex(t);
        if (active >= 0) {
            NarrowName(t->models[active], name, 39);
            snprintf(b->text, sizeof b->text, " %s", name);
        }
    } else {
        int64_t left = n;
        for (uint32_t i = 0; n >= 0 && i < ModelCount(t); ++i) {
            const int32_t span = EntrySpan(t->models[i]);
            if (left < span) {
                // Views are numbered from 1 in names, and 0 means no label: with spans 1, 8, 1
                // page 4 is view 3 counted from zero and is labelled 4.
                finish(t->models[i], span == 8 ? int32_t(left) + 1 : 0);
                break;
            }
            left -= span;
        }
    }
    b->length = uint32_t(strlen(b->text));
    return 0;
}

}  // namespace

int32_t DGN8A_QueryProperty(HReaderPropertyBlock* block) try {
    if (!block || !block->handle) return HREADER_ERR_BLOCK;
    auto* r = static_cast<DGN8AReader*>(block->handle);
    switch (block->propertyId) {
    case 1:
        // Names do not load the model table themselves; the page count must have been asked for,
        // or a page loaded, beforehand.
        if (!r->models) return HREADER_ERR_EXCEPTION;
        if (block->valueType != 3) return kNoStorageReader;
        return PageName(r, block);
    case HREADER_PROPERTY_PAGE_COUNT: {
        const int32_t result = EnsureModelTable(r, block->file);
        if (result != 0) return result;
        block->valueType = HREADER_VALUE_NUMBER;
        block->length = uint32_t(PageCount(r));
        return 0;
    }
    default: {
        if (!r->storage) return kNoStorageReader;
        // Other properties go to the storage reader in a block of their own, since it needs its
        // own handle. The answer is copied back only on success, so a failed query leaves the
        // caller's block unchanged.
        HReaderPropertyBlock inner{};
        inner.handle = r->storage;
        inner.file = block->file;
        inner.propertyId = block->propertyId;
        inner.valueType = block->valueType;
        inner.length = block->length;
        memcpy(inner.text, block->text, sizeof inner.text);
        const int32_t result = DGN8H_QueryProperty(&inner);
        if (result == 0) {
            block->propertyId = inner.propertyId;
            block->valueType = inner.valueType;
            block->length = inner.length;
            memcpy(block->text, inner.text, sizeof block->text);
        }
        return result;
    }
    }
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

// Everything RecordCallback uses is stored in the reader before the enumeration starts, because
// the records arrive during that call. The steps after it run even when it reports an error, and
// its result is returned at the end.
int32_t DGN8A_LoadPage(DGN8APageBlock* block) try {
    if (!block || !block->file || !block->edtDesc || !block->handle) return HREADER_ERR_BLOCK;
    auto* r = static_cast<DGN8AReader*>(block->handle);
    if (!r->storage) return kNoStorageReader;
    r->desc = EEL_GetEdtDesc(block->edtDesc);
    r->target = r->desc ? r->desc->root : nullptr;
    r->lineStyles.SetupLineStyles(r->desc);
    r->map = block->view ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, block->view, DOC_VIEW_MAP)) : nullptr;
    if (r->map) MPL_SetElemMap(1200, 1200, 0, 0, r->map);
    r->file = block->file;
    r->edtDesc = block->edtDesc;
    r->view = block->view;
    r->importInfo = block->importInfo;
    r->rasterXres = block->rasterXres;
    r->rasterYres = block->rasterYres;
    r->rasterLayerRect = block->rasterLayerRect;
    r->rasterWorkRect = block->rasterWorkRect;
    // Noted now, because MakeMapping may fill the same slot later and the two cases could then not
    // be told apart. A mapping supplied by the caller is never refitted below.
    r->callerMapped = block->importInfo && *block->importInfo;
    char name[FLR_FULLNAME_SIZE + 16] = {};
    FLR_GetBaseFilename(block->file, name);
    snprintf(r->baseName, sizeof r->baseName, "%s", name);
    r->progress.StartProgress(r->baseName);
    r->cellBudget = kCellBudget;

    HReaderEnumBlock b{};
    b.handle = r->storage;
    b.file = block->file;
    b.userData = r;
    b.callback = RecordCallback;
    char selector[HREADER_SELECTOR_SIZE];
    memcpy(selector, block->selector, sizeof selector);
    selector[sizeof selector - 1] = 0;
    if (strcmp(selector, "ModelNames") == 0) {
        snprintf(b.selector, sizeof b.selector, "ModelTable");
    } else if (strncmp(selector, "Model: ", 7) == 0) {
        memcpy(b.selector, selector, sizeof b.selector);
        snprintf(r->requestedName, sizeof r->requestedName, "%s", selector + 7);
        // With the models known, the name is resolved at once. An unknown one is cleared, so a
        // later SelectView falls back to the first model.
        if (r->models) {
            bool found = false;
            for (uint32_t i = 0; i < ModelCount(r->models); ++i) {
                char narrow[512];
                NarrowName(r->models->models[i], narrow, 511);
                if (strncmp(narrow, r->requestedName, 592) == 0) {
                    r->modelIndex = int32_t(i);
                    found = true;
                    break;
                }
            }
            if (!found) r->requestedName[0] = 0;
        }
    } else if (strncmp(selector, "Page: ", 6) == 0) {
        memcpy(b.selector, selector, sizeof b.selector);
        long n = strtol(selector + 6, nullptr, 10);
        // Anything negative becomes -1, the value for "no page asked for". Text without digits
        // parses as 0, the first page.
        r->requestedPage = int32_t(std::clamp<long>(n, -1, INT32_MAX));
        // Takes effect here only if an earlier enumeration left both tables in the reader;
        // otherwise the view table's arrival does it.
        SelectView(r);
    } else {
        snprintf(b.selector, sizeof b.selector, "DefaultAll");
        r->modelIndex = std::max(ActiveIndex(r->models), 0);
    }
    MakeMapping(r);
    // The storage reader sends the file-level data, if at all, ahead of the page's own elements.
    r->inFileLevel = true;
    const int32_t result = DGN8H_EnumerateData(&b);
    r->inFileLevel = false;
    // A raster whose last row never came keeps its paste, without a raster.
    DropEmbeddedRaster(r);
    // Catches a level table that came before this descriptor was known, for instance while only
    // the page count was being asked for.
    MakeLevelObjects(r);

    EFL_ImportInfo* m = r->Mapping();
    if (!r->callerMapped && !r->nested && m && r->target) {
        // The old scale and offsets are saved because the fit rewrites them in place.
        const double oldScale = m->xScale;
        const int32_t ox = m->xOffset, oy = m->yOffset;
        EFL_ForceScaleFit2(r->rasterXres, r->rasterYres, reinterpret_cast<const MPL_Rect*>(r->rasterLayerRect),
                           r->rasterWorkRect, r->map, m, r->desc, r->view);
        if (oldScale > 0) {
            // The old offset is carried to the new scale, and the difference becomes a shift in
            // 1/4096 steps, with y reversed. From scale 2, offset 10 to scale 3, offset 20: k is
            // 1.5 and dx is (20 - 15) * 4096 = 20480.
            const double k = m->xScale / oldScale;
            const double dx = std::trunc((double(m->xOffset) - double(ox) * k) * 4096.0);
            const double dy = std::trunc(-(double(m->yOffset) - double(oy) * k) * 4096.0);
            // Converting a double outside the int32_t range is undefined in C++, so non-finite
            // shifts are skipped and large ones clamped before the cast.
            if (std::isfinite(dx) && std::isfinite(dy) && (dx != 0 || dy != 0))
                EEL_MoveObject(r->view, r->target, int32_t(std::clamp(dx, -2147483648.0, 2147483647.0)),
                               int32_t(std::clamp(dy, -2147483648.0, 2147483647.0)));
        }
    }
    r->progress.FinishProgress();
    r->target = nullptr;
    // Undoes the one push made by SelectView and frees the slot, so that the next page can choose
    // its own view.
    if (r->viewIndex >= 0) {
        r->stack.Pop();
        r->viewIndex = -1;
    }
    r->requestedPage = -1;
    r->requestedName[0] = 0;
    // These pointers belong to the caller's block and the reader outlives the call. With desc
    // null, a later enumeration for the model table alone makes no level objects.
    r->desc = nullptr;
    r->edtDesc = nullptr;
    r->importInfo = nullptr;
    return result;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

// The reader is destroyed only if the storage closes with 0. On any other result the handle stays
// valid and the close can be tried again, but the error log is ended either way.
int32_t DGN8A_CloseReader(void** handle) try {
    if (!handle || !*handle) return HREADER_ERR_BLOCK;
    auto* r = static_cast<DGN8AReader*>(*handle);
    if (!r->storage) return kNoStorageReader;
    const int32_t result = DGN8H_CloseReader(&r->storage);
    if (result == 0) {
        r->storage = nullptr;
        // The log is ended after the reader has been freed, so its name has to be copied out
        // first.
        char name[sizeof r->baseName];
        memcpy(name, r->baseName, sizeof name);
        r->~DGN8AReader();
        Free(r);
        *handle = nullptr;
        EFL_TerminateErrorLog(name);
        return result;
    }
    EFL_TerminateErrorLog(r->baseName);
    return result;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

}  // namespace dgn8a
