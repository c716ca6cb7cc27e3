// View descriptors: the registry of {view, object, descriptor} triples, the default
// descriptors of pages and layers, the layer descriptors in views, and their view
// properties.
#include "doc_view_records.h"
#include "vx/later.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <unordered_map>
#include <vector>

using namespace vx::doc;

// Keeps the display state of pages and layers, by default and in each view, as descriptor objects
// registered under a (view, object) pair; a null view stands for the default. Property calls find
// or make the descriptor, then pass a numeric id to the getter or setter for its record type. The
// containers in g_viewdesc describe the same set of descriptors, so entries are added by
// registerTriple() and taken out by removeAt(). New records start from the configured settings,
// and a layer in a view then takes over the layer's default. Palettes are built lazily: setters
// mark them changed, and a later read rebuilds them.
ViewDefaults vx::doc::ViewSettings() {
    ViewDefaults v{};
    const auto* c = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    if (!c) return v;
    v.invert = c->invert;
    v.negative = c->negative;
    v.sample = c->sample;
    v.mirror = c->mirror;
    v.rotation = c->rotation;
    v.scaleMode = c->scaleMode;
    v.centreMode = c->centerMode;
    v.scale = c->scale;
    v.rastColour = c->rastColor;
    v.scaleToGrey = c->scaleToGray;
    v.rowsAndColumns = c->displayRowColumn;
    v.mode3D = c->view3DMode;
    return v;
}

namespace {

struct Triple {
    OBJ_Object* view;
    OBJ_Object* object;
    OBJ_Object* descriptor;
};

struct PairKey {
    OBJ_Object* view;
    OBJ_Object* object;
    bool operator==(const PairKey& o) const { return view == o.view && object == o.object; }
};
// A descriptor with its type and record, so that a read touches no object header.
struct Entry {
    OBJ_Object* descriptor;
    int32_t type;
    void* record;
};

// (view, object) to descriptor: open addressing with linear probes in one block of 32-byte
// slots filled to at most three quarters, so that a lookup costs one probe sequence in a
// flat array that stays small. A slot keeps the record's address with the descriptor's
// kind in its two low bits (records are at least 8-byte aligned), so a read touches no
// object header.
class PairTable {
public:
    // The loop has no other bound than a free slot, which put() guarantees by growing at three
    // quarters full. On a miss, out is left untouched.
    bool find(const PairKey& k, Entry* out) const {
        if (slots_.empty()) return false;
        for (size_t i = hash(k) & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (!s.tagged) return false;
            if (s.key == k) {
                // Tag 0 means a free slot and has already returned above, so the first element
                // only fills the index.
                static constexpr int32_t kTypes[4] = {OBJ_TYPE_VIEWDESC_WINDOW, OBJ_TYPE_VIEWDESC_WINDOW,
                                                      OBJ_TYPE_VIEWDESC_DEFAULT, OBJ_TYPE_VIEWDESC_LAYER};
                *out = Entry{s.descriptor, kTypes[s.tagged & 3], reinterpret_cast<void*>(s.tagged & ~uintptr_t(3))};
                return true;
            }
        }
    }
    // Throws std::bad_alloc when the table cannot grow.
    void put(const PairKey& k, const Entry& e) {
        // Growing comes before inserting, so a probe can still end at a free slot. With 64 slots
        // the 48th entry fits (192 > 192 is false) and the 49th doubles the table (196 > 192).
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        // The tag is never 0, so a slot counts as taken even if the record address is null. Types
        // other than layer and default are stored as the window kind.
        const uintptr_t tag = e.type == OBJ_TYPE_VIEWDESC_LAYER ? 3 : e.type == OBJ_TYPE_VIEWDESC_DEFAULT ? 2 : 1;
        put(Slot{k, e.descriptor, (reinterpret_cast<uintptr_t>(e.record) & ~uintptr_t(3)) | tag});
    }
    // Leaves no deletion markers behind. A key that is absent is ignored, which the rollback in
    // registerTriple() relies on.
    void erase(const PairKey& k) {
        if (slots_.empty()) return;
        size_t i = hash(k) & mask();
        while (slots_[i].tagged && !(slots_[i].key == k)) i = (i + 1) & mask();
        if (!slots_[i].tagged) return;
        // Shift the following run back so that no probe sequence breaks.
        for (size_t j = (i + 1) & mask(); slots_[j].tagged; j = (j + 1) & mask()) {
            size_t home = hash(slots_[j].key) & mask();
            // True when the entry's home lies cyclically after the hole i and up to j, so its
            // probe never crosses the hole and it may stay. With i = 5 and j = 7, home 6 stays but
            // home 4 moves into 5. With i = 62 and j = 1 in 64 slots, the run wraps: home 63
            // stays, home 60 moves.
            bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (between) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].tagged = 0;
        used_--;
    }

private:
    struct Slot {
        PairKey key;
        OBJ_Object* descriptor;
        uintptr_t tagged; // 0: free
    };
    // Inserts or replaces without checking the fill, so the caller must have made room. Only a new
    // key raises used_.
    void put(const Slot& n) {
        size_t i = hash(n.key) & mask();
        while (slots_[i].tagged && !(slots_[i].key == n.key)) i = (i + 1) & mask();
        if (!slots_[i].tagged) used_++;
        slots_[i] = n;
    }
    // The multiplication makes (a, b) and (b, a) hash differently. The shifts fold high bits into
    // the low ones, which are all that mask() keeps and which barely vary in aligned addresses.
    static size_t hash(const PairKey& k) {
        uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(k.object)) ^ (uint64_t(reinterpret_cast<uintptr_t>(k.view)) * 0x9E3779B97F4A7C15ull);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        return size_t(x);
    }
    // Works as a modulus because the size is a power of two: 64 at first, then doubled. Callers
    // rule out an empty table first.
    size_t mask() const { return slots_.size() - 1; }
    void grow() {
        // The larger block is allocated before anything changes, so a std::bad_alloc here leaves
        // the table as it was.
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        // The reinsertion below counts the entries again from zero.
        used_ = 0;
        for (const Slot& s : old)
            if (s.tagged) put(s);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

struct ViewDescState {
    // In creation order; grown geometrically, since a document of many pages registers
    // thousands of descriptors at once.
    std::vector<Triple> triples;
    // Lookups by (view, object) and by descriptor.
    PairTable byPair;
    // Holds a copy of the triple, not its index, because removeAt() shifts the positions of later
    // triples.
    std::unordered_map<OBJ_Object*, Triple> byDescriptor;
};
// Never destroyed: descriptors still registered at exit stay reachable, and no static
// destructor elsewhere can meet a torn-down registry.
ViewDescState& g_viewdesc = *new ViewDescState;

int32_t count() { return int32_t(g_viewdesc.triples.size()); }
// The reference is good only until the next registration or removal, since either can move the
// vector's elements.
Triple& at(int32_t i) { return g_viewdesc.triples[i]; }

// ISL_ALL_VIEWS is a marker and not an object, so it must be ruled out before classOf() looks at
// it.
bool isDescriptor(OBJ_Object* o) { return o && o != ISL_ALL_VIEWS && classOf(o) == OBJ_CLASS_VIEWDESC; }

// Gives null for a descriptor of another type, which lets callers try one record type after
// another.
template <class T> T* rec(OBJ_Object* d, int type) {
    return typeOf(d) == type ? static_cast<T*>(OBJ_PrivateDataTrace(d, VX_HERE)) : nullptr;
}

// Layer descriptors are read far more often than made. Their records live in dense blocks
// rather than in each object beside its large map and display blocks, so that reads over
// many layers stay within a small working set; the object holds the record's address.
class LayerDescPool {
public:
    LayerDesc* take() {
        if (!free_ && !grow()) return nullptr;
        Node* n = free_;
        free_ = n->next;
        // The record shares storage with the free-list link, so free_ has to be advanced before
        // this reset. It also clears whatever the previous user left.
        n->desc = LayerDesc{};
        ++live_;
        return &n->desc;
    }
    // The record must come from take() and be given back once, since live_ decides when the blocks
    // go. Its contents are overwritten by the link, so everything it owns has to be freed
    // beforehand.
    void give(LayerDesc* l) {
        Node* n = reinterpret_cast<Node*>(l);
        n->next = free_;
        free_ = n;
        // The last record back returns the blocks, so that an engine closed cleanly
        // holds nothing of the pool.
        if (--live_ == 0) {
            for (void* b : blocks_) RMM_Free(b);
            blocks_.clear();
            // The list still points into the blocks just freed; null makes the next take()
            // allocate a new one.
            free_ = nullptr;
        }
    }

private:
    union alignas(64) Node {
        LayerDesc desc;
        Node* next;
    };
    static constexpr size_t kBlock = 256;
    bool grow() {
        // One record a cache line.
        void* raw = RMM_AllocName(1, kBlock * sizeof(Node) + 63, "layerdesc", 0);
        if (!raw) return false;
        try {
            blocks_.push_back(raw);
        } catch (const std::bad_alloc&) {
            RMM_Free(raw);
            return false;
        }
        // Rounds up to the next multiple of 64, for which the request carries 63 spare bytes:
        // 0x1010 becomes 0x1040. blocks_ keeps the unrounded address because that is the one to
        // free.
        auto* b = reinterpret_cast<Node*>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63));
        // Runs downwards so that the lowest record ends up at the head and records are handed out
        // in ascending order.
        for (size_t i = kBlock; i-- > 0;) {
            b[i].next = free_;
            free_ = &b[i];
        }
        return true;
    }
    Node* free_ = nullptr;
    size_t live_ = 0;
    std::vector<void*> blocks_;
};
LayerDescPool g_layerDescs;

// The object holds only a pointer to the pool record. DOC_DestroyViewResources() nulls that
// pointer, and from then on the descriptor reads as having no layer record.
LayerDesc* layerRecord(OBJ_Object* d) {
    if (typeOf(d) != OBJ_TYPE_VIEWDESC_LAYER) return nullptr;
    auto* slot = static_cast<LayerDesc**>(OBJ_PrivateDataTrace(d, VX_HERE));
    return slot ? *slot : nullptr;
}

// For a layer this is the pool record, not the pointer slot in the object. The pair table caches
// the address, so a record must not be moved or swapped while its descriptor is registered.
void* recordOf(OBJ_Object* d) {
    if (LayerDesc* l = layerRecord(d)) return l;
    return OBJ_PrivateDataTrace(d, VX_HERE);
}

const Triple* tripleOf(OBJ_Object* descriptor) {
    auto it = g_viewdesc.byDescriptor.find(descriptor);
    return it == g_viewdesc.byDescriptor.end() ? nullptr : &it->second;
}

// No fallback of any kind: a layer without a descriptor in this view gives null even if it has a
// default one.
OBJ_Object* exact(OBJ_Object* view, OBJ_Object* object) {
    Entry e;
    return g_viewdesc.byPair.find(PairKey{view, object}, &e) ? e.descriptor : nullptr;
}

OBJ_Object* createDescriptor(int32_t type, size_t size, void** priv) {
    return OBJ_CreateObjectTrace(type, OBJ_CREATE_COUNTED, int32_t(size), priv, VX_HERE);
}

// The registry takes over the creation reference.
bool registerTriple(OBJ_Object* view, OBJ_Object* object, OBJ_Object* descriptor) {
    // Serves as the new triple's index and as the length to roll back to. The pair must not be
    // registered yet, because the pair table holds one descriptor for each key. On false the
    // caller still owns the descriptor and must release it.
    int32_t n = count();
    try {
        g_viewdesc.byDescriptor.reserve(g_viewdesc.byDescriptor.size() + 1);
        // The pair table keeps the descriptor's kind in the record address's low bits.
        if (reinterpret_cast<uintptr_t>(recordOf(descriptor)) & 3) return false;
        // At most 65535 descriptors can be registered at a time.
        if (n >= 0xFFFF) return false;
        g_viewdesc.triples.push_back(Triple{view, object, descriptor});
        g_viewdesc.byPair.put(PairKey{view, object},
                              Entry{descriptor, typeOf(descriptor), recordOf(descriptor)});
        g_viewdesc.byDescriptor[descriptor] = at(n);
    } catch (const std::bad_alloc&) {
        // The exception may come from any of the three containers, so the list is cut only if it
        // grew. The insertion into byDescriptor is the last step and needs no undoing.
        if (count() > n) g_viewdesc.triples.resize(size_t(n));
        g_viewdesc.byPair.erase(PairKey{view, object});
        return false;
    }
    return true;
}

// Later triples move down by one, so a loop that removes must look at index i again. The release
// comes last, when no container refers to the descriptor any more.
void removeAt(int32_t i) {
    OBJ_Object* d = at(i).descriptor;
    g_viewdesc.byPair.erase(PairKey{at(i).view, at(i).object});
    g_viewdesc.byDescriptor.erase(d);
    g_viewdesc.triples.erase(g_viewdesc.triples.begin() + i);
    release(d);
}

OBJ_Object* makePageDefault(OBJ_Object* page) {
    void* priv;
    OBJ_Object* d = createDescriptor(OBJ_TYPE_VIEWDESC_DEFAULT, sizeof(PageDefault), &priv);
    if (!d) return nullptr;
    auto* p = static_cast<PageDefault*>(priv);
    const ViewDefaults v = ViewSettings();
    p->invert = v.invert;
    p->negative = v.negative;
    // The setting is in degrees, whereas the record stores the MPL rotation code.
    MPL_DegToMPLRot(v.rotation, 0, &p->rotation);
    // Only a setting of exactly 1 turns mirroring on, stored as 4; other values give 0.
    p->mirror = v.mirror == 1 ? 4 : 0;
    p->scale = v.scale;
    p->scaleMode = v.scaleMode;
    p->sample = v.sample == 1 ? 1 : 0;
    p->rastColour = v.rastColour;
    MPL_InitDispRect(&p->pageRect);
    p->scaleToGrey = v.scaleToGrey;
    p->rowsAndColumns = v.rowsAndColumns;
    p->centreMode = v.centreMode;
    p->mode3D = v.mode3D;
    p->xform = MPL_Srv_AllocXform();
    // Registration is the final step, so a half-built descriptor is never found by a lookup. On
    // failure the creation reference is still held here and is dropped.
    if (!p->xform || !registerTriple(nullptr, page, d)) {
        release(d);
        return nullptr;
    }
    return d;
}

OBJ_Object* makeLayerDesc(OBJ_Object* view, OBJ_Object* layer) {
    void* priv;
    OBJ_Object* d = createDescriptor(OBJ_TYPE_VIEWDESC_LAYER, sizeof(LayerDesc*), &priv);
    if (!d) return nullptr;
    LayerDesc* l = g_layerDescs.take();
    if (!l) {
        release(d);
        return nullptr;
    }
    *static_cast<LayerDesc**>(priv) = l;
    l->visible = 1;
    l->colour = 0xFFFFFF;
    l->layer = layer;
    const ViewDefaults v = ViewSettings();
    l->rowsAndColumns = v.rowsAndColumns;
    // The page's default takes precedence over the configured value. The layer's own default,
    // copied further down, does not touch this field.
    if (OBJ_Object* page = parentOf(layer))
        if (PageDefault* p = pageDefault(exact(nullptr, page))) l->rowsAndColumns = p->rowsAndColumns;
    l->xform = MPL_Srv_AllocXform();
    l->map = MPL_AllocMap();
    l->dsp = SEL_AllocDSP();
    if (!l->xform || !l->map || !l->dsp) {
        release(d);
        return nullptr;
    }
    // Null when the default descriptor itself is being made, as there is nothing to inherit from.
    LayerDesc* def = view ? layerDesc(exact(nullptr, layer)) : nullptr;
    // The contents are copied, not the pointers, because each descriptor frees its own map,
    // transform and display block.
    if (def) {
        l->visible = def->visible;
        l->colour = def->colour;
        *l->map = *def->map;
        *l->xform = *def->xform;
        *l->dsp = *def->dsp;
    }
    if (!registerTriple(view, layer, d)) {
        release(d);
        return nullptr;
    }
    // The page's palette in that view is made again with the new layer.
    if (PageView* p = view ? pageView(exact(view, parentOf(layer))) : nullptr) {
        // In a view the layer's transform is the page's view matrix combined with the layer's
        // default matrix, replacing the plain copy made above.
        if (def && p->xform && def->xform) MPL_Srv_MultXform(l->xform, &p->xform->matrix, &def->xform->matrix);
        if (p->palette) SEL_CLOR_Free(p->palette);
        p->palette = nullptr;
    }
    return d;
}

// ISL_TOGGLE turns any nonzero value into 0 and 0 into 1. Other values are stored as given,
// without being reduced to 0 or 1.
int32_t toggled(int32_t current, VXLPARAM value) {
    if (value == ISL_TOGGLE) return current ? 0 : 1;
    return int32_t(value);
}

// Here the property value is the address of size bytes to copy. Zero leaves the field as it is.
void copyIn(void* field, size_t size, VXLPARAM value) {
    if (value) memcpy(field, reinterpret_cast<const void*>(value), size);
}

// Ids 5, 9, 20 and 52 return addresses within the descriptor's own data, so they must not be used
// after it is gone. Reading 52 allocates the 3D record if there is none. An unknown id gives 0,
// just like a field that is zero.
VXLPARAM getPageDefault(PageDefault* p, int32_t id) {
    switch (id) {
    case 1: return p->invert;
    case 2: return p->negative;
    case 3: return p->rotation;
    case 4: return p->mirror;
    case 5: return VXLPARAM(&p->scale);
    case 6: return p->scaleMode;
    case 7: return p->sample;
    case 8: return VXLPARAM(p->rastColour);
    case 9: return VXLPARAM(&p->pageRect);
    case 10: return p->scaleToGrey;
    case 20: return VXLPARAM(&p->displayRect);
    case 34: return p->rowsAndColumns;
    case 36: return p->centreMode;
    case 51: return p->mode3D;
    case 52: return VXLPARAM(pageDefaultView3D(p));
    default: return 0;
    }
}

// Only ids 1, 2, 10 and 34 understand ISL_TOGGLE. Id 20 can be read but is ignored here.
void setPageDefault(PageDefault* p, int32_t id, VXLPARAM v) {
    switch (id) {
    case 1: p->invert = toggled(p->invert, v); break;
    case 2: p->negative = toggled(p->negative, v); break;
    case 3: p->rotation = int32_t(v); break;
    case 4: p->mirror = int32_t(v); break;
    case 5: copyIn(&p->scale, sizeof p->scale, v); break;
    case 6: p->scaleMode = int32_t(v); break;
    case 7: p->sample = int32_t(v); break;
    case 8: p->rastColour = uint32_t(v); break;
    case 9: copyIn(&p->pageRect, sizeof p->pageRect, v); break;
    case 10: p->scaleToGrey = toggled(p->scaleToGrey, v); break;
    case 34: p->rowsAndColumns = toggled(p->rowsAndColumns, v); break;
    case 36: p->centreMode = int32_t(v); break;
    case 51: p->mode3D = int32_t(v); break;
    case 52:
        if (uint8_t* view3D = pageDefaultView3D(p)) copyIn(view3D, kView3DBytes, v);
        break;
    default: break;
    }
}

// The colour map a layer descriptor shows: its own in a view, else the layer's.
void*& paletteOf(OBJ_Object* d, LayerDesc* l) {
    // Returns a reference so that callers can replace the pointer where it is stored. A default
    // descriptor whose layer has no record falls back to its own field.
    const Triple* t = tripleOf(d);
    LayerRecord* r = layerRec(l->layer);
    if ((t && t->view) || !r) return l->palette;
    return r->colourMap;
}

// Palettes built from a layer are made again on their next read.
void markStale(OBJ_Object* layer) {
    OBJ_Object* page = parentOf(layer);
    for (int32_t i = 0; i < count(); i++) {
        const Triple& t = at(i);
        // A page's palette merges those of its layers, so descriptors of the parent page are
        // marked along with those of the layer.
        if (t.object != layer && (!page || t.object != page)) continue;
        if (LayerDesc* d = layerDesc(t.descriptor)) {
            if (auto* map = static_cast<SEL_CLOR*>(paletteOf(t.descriptor, d))) map->changed = 1;
        } else if (PageView* p = pageView(t.descriptor)) {
            if (p->palette) p->palette->changed = 1;
        }
    }
}

// The page's palettes in every view are merged again on their next read.
void markPageStale(OBJ_Object* page) {
    if (!page) return;
    for (int32_t i = 0; i < count(); i++)
        if (at(i).object == page)
            if (PageView* p = pageView(at(i).descriptor))
                if (p->palette) p->palette->changed = 1;
}

VXLPARAM getLayerDesc(OBJ_Object* d, LayerDesc* l, int32_t id) {
    switch (id) {
    case 3: {
        // With bit 4 set the compensation is subtracted, otherwise it is added. Rotation 5 with
        // compensation 2 gives 3, and 1 with 3 gives 0. Adding 4 before the second remainder keeps
        // a negative difference in 0 to 3: 4 with 6 gives -2, then 2.
        int32_t rot = l->map->rotation;
        int32_t comp = l->map->compRotation;
        return (rot & 4) ? ((rot - comp) % 4 + 4) % 4 : ((rot + comp) % 4 + 4) % 4;
    }
    case 8: return VXLPARAM(l->colour);
    case 11: return l->visible;
    case 23: {
        // In a view the palette is built on demand and whenever it was marked changed.
        const Triple* t = tripleOf(d);
        auto* map = static_cast<SEL_CLOR*>(l->palette);
        if (t && t->view && (!map || map->changed)) DOC_CreatePalette(t->view, l->layer);
        // Looked up again instead of using map, which was read before DOC_CreatePalette() ran.
        return VXLPARAM(paletteOf(d, l));
    }
    case 24:
    case 37: return VXLPARAM(l->map);
    case 34: return l->rowsAndColumns;
    case 35: return VXLPARAM(l->dsp);
    case 40: return VXLPARAM(l->xform);
    case 41: return l->filter;
    default: return 0;
    }
}

// Ids 24 and 35 take over the block they are given, whereas 37 and 38 copy from it and leave it
// with the caller.
void setLayerDesc(OBJ_Object* d, LayerDesc* l, int32_t id, VXLPARAM v) {
    switch (id) {
    case 8:
        l->colour = uint32_t(v);
        l->dsp->overrideColour = l->colour;
        // These two colour values switch the override off. Any other, such as 0xFFFFFF, switches
        // it on.
        l->dsp->overrideSwitch = l->colour == 0x8000000 || l->colour == 0x8100000 ? 0 : 1;
        markStale(l->layer);
        break;
    case 11: l->visible = toggled(l->visible, v); break;
    case 23: {
        void*& palette = paletteOf(d, l);
        // Setting the palette that is already in place must not free it. Otherwise the old one
        // goes and the new one is owned here; null just clears it.
        if (palette && palette != reinterpret_cast<void*>(v)) SEL_CLOR_Free(static_cast<SEL_CLOR*>(palette));
        palette = reinterpret_cast<void*>(v);
        const Triple* t = tripleOf(d);
        // A default palette is the layer's own colour map, so palettes derived from it in every
        // view are now out of date.
        if (!t || !t->view) {
            markStale(l->layer);
            break;
        }
        // A palette given to a view is that view's palette as it stands: only the page's
        // merge of its layers is out of date, and it is merged again on its next read.
        if (palette) static_cast<SEL_CLOR*>(palette)->changed = 0;
        markPageStale(parentOf(l->layer));
        break;
    }
    case 24:
        // The descriptor owns its map: the one it replaces goes.
        if (v && reinterpret_cast<MPL_Map*>(v) != l->map) {
            MPL_FreeMap(l->map);
            l->map = reinterpret_cast<MPL_Map*>(v);
        }
        break;
    case 37: copyIn(l->map, sizeof *l->map, v); break;
    case 34: l->rowsAndColumns = toggled(l->rowsAndColumns, v); break;
    case 35:
        // Null is refused because other code uses dsp without checking it, and the same pointer is
        // refused because it would be freed while still in use.
        if (v && reinterpret_cast<SEL_DSP*>(v) != l->dsp) {
            RMM_Free(l->dsp);
            l->dsp = reinterpret_cast<SEL_DSP*>(v);
        }
        break;
    case 38: copyIn(l->dsp, sizeof *l->dsp, v); break;
    case 41: l->filter = toggled(l->filter, v); break;
    default: break;
    }
}

VXLPARAM getOn(OBJ_Object* d, int32_t id) {
    if (PageView* v = pageView(d)) return getPageView(d, v, id);
    if (PageDefault* p = pageDefault(d)) return getPageDefault(p, id);
    if (LayerDesc* l = layerDesc(d)) return getLayerDesc(d, l, id);
    return 0;
}

void setOn(OBJ_Object* d, int32_t id, VXLPARAM v) {
    if (PageView* w = pageView(d)) setPageView(d, w, id, v);
    else if (PageDefault* p = pageDefault(d)) setPageDefault(p, id, v);
    else if (LayerDesc* l = layerDesc(d)) setLayerDesc(d, l, id, v);
}

// The descriptor a view property call works on; made for a window view when missing.
OBJ_Object* resolve(OBJ_Object* view, OBJ_Object* object) {
    // A descriptor passed in place of a view is used directly and the object is ignored.
    if (isDescriptor(view)) return view;
    OBJ_Object* d = findDescriptor(view, object);
    // A missing default is not made here, so with a null view a read gives 0 and a write has no
    // effect.
    if (!d && view) d = DOC_NewView(view, object);
    return d;
}

} // namespace

namespace vx::doc {

bool copyLayerView3D(LayerDesc* l, const uint8_t* record) {
    // The block is not cleared because the copy below fills all of it. Later calls reuse the same
    // block.
    if (!l->view3D) l->view3D = static_cast<uint8_t*>(RMM_AllocName(1, kView3DBytes, "view3d", 0));
    if (!l->view3D) return false;
    memcpy(l->view3D, record, kView3DBytes);
    return true;
}

PageDefault* pageDefault(OBJ_Object* d) { return rec<PageDefault>(d, OBJ_TYPE_VIEWDESC_DEFAULT); }
uint8_t* pageDefaultView3D(PageDefault* p) {
    if (p && !p->view3D) p->view3D = static_cast<uint8_t*>(RMM_Calloc(kView3DBytes, 1));
    return p ? p->view3D : nullptr;
}
LayerDesc* layerDesc(OBJ_Object* d) { return layerRecord(d); }
PageView* pageView(OBJ_Object* d) { return rec<PageView>(d, OBJ_TYPE_VIEWDESC_WINDOW); }

OBJ_Object* exactDescriptor(OBJ_Object* view, OBJ_Object* object) { return exact(view, object); }
bool registerDescriptor(OBJ_Object* view, OBJ_Object* object, OBJ_Object* d) {
    return registerTriple(view, object, d);
}
void dropDescriptor(OBJ_Object* d) {
    // Searched linearly because removeAt() needs the position. A descriptor that was never
    // registered is still released below.
    for (int32_t i = 0; i < count(); i++)
        if (at(i).descriptor == d) {
            removeAt(i);
            return;
        }
    release(d);
}
int32_t tripleCount() { return count(); }
void tripleAt(int32_t i, OBJ_Object** view, OBJ_Object** object, OBJ_Object** descriptor) {
    // The index is not checked and must be below tripleCount(). Any of the three outputs may be
    // null.
    const Triple& t = at(i);
    if (view) *view = t.view;
    if (object) *object = t.object;
    if (descriptor) *descriptor = t.descriptor;
}
void markPalettesStale(OBJ_Object* object) {
    if (isLayer(object)) {
        markStale(object);
        return;
    }
    markPageStale(object);
}
MPL_Map* layerMap(OBJ_Object* view, OBJ_Object* layer) {
    LayerDesc* l = layerDesc(exact(view, layer));
    return l ? l->map : nullptr;
}

OBJ_Object* findDescriptor(OBJ_Object* view, OBJ_Object* object) {
    if (view == ISL_ALL_VIEWS || count() == 0) return nullptr;
    if (isDescriptor(view)) return view;
    // Steps from a document or page set down to a page in memory until a descriptor is found. The
    // hop limit ends the walk even if objects lead back to each other.
    for (int hops = 0; object && hops < 64; hops++) {
        if (OBJ_Object* d = exact(view, object)) return d;
        int type = typeOf(object);
        // Only containers are searched further: a page or layer without a descriptor in the view
        // ends the search.
        if (type != OBJ_TYPE_UNKNOWN && type != OBJ_TYPE_PAGESET && type != OBJ_TYPE_DOCUMENT)
            return nullptr;
        if (!firstChild(object)) return nullptr;
        OBJ_Object* page = nextPageInMemory(object, nullptr);
        if (!page || page == object) return nullptr;
        object = page;
    }
    return nullptr;
}

OBJ_Object* descriptorObject(OBJ_Object* d) {
    // The layer comes from the record itself, so this works even for a descriptor that is not in
    // the registry.
    if (LayerDesc* l = layerDesc(d)) return l->layer;
    const Triple* t = tripleOf(d);
    return t ? t->object : nullptr;
}

OBJ_Object* descriptorView(OBJ_Object* d) {
    const Triple* t = tripleOf(d);
    return t ? t->view : nullptr;
}

// A single table lookup that neither searches a document's pages nor makes a missing descriptor,
// unlike getViewProperty(). On false, value is not written.
bool knownViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id, VXLPARAM* value) {
    Entry e;
    if (!g_viewdesc.byPair.find(PairKey{view, object}, &e)) return false;
    switch (e.type) {
    case OBJ_TYPE_VIEWDESC_LAYER: *value = getLayerDesc(e.descriptor, static_cast<LayerDesc*>(e.record), id); break;
    case OBJ_TYPE_VIEWDESC_DEFAULT: *value = getPageDefault(static_cast<PageDefault*>(e.record), id); break;
    default: *value = getPageView(e.descriptor, static_cast<PageView*>(e.record), id); break;
    }
    return true;
}

VXLPARAM getViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id) {
    if (view == ISL_ALL_VIEWS) return 0;
    OBJ_Object* d = resolve(view, object);
    return d ? getOn(d, id) : 0;
}

VXSTATUS setViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id, VXLPARAM value) {
    if (view == ISL_ALL_VIEWS) {
        // Reaches the default descriptor too, since the view is not compared. Views without a
        // descriptor for the object do not get one.
        for (int32_t i = 0; i < count(); i++)
            if (at(i).object == object) setOn(at(i).descriptor, id, value);
        return 0;
    }
    if (OBJ_Object* d = resolve(view, object)) setOn(d, id, value);
    return 0;
}

void copyViewDefaults(OBJ_Object* target, OBJ_Object* source) {
    if (!target || !source || typeOf(target) != typeOf(source)) return;
    if (isPage(source)) {
        // Ids 5, 9 and 52 pass the address of the source's field, and the setter copies from
        // there. Ids 34 and 36 are not in the list, so the target keeps its own values.
        for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 51, 52})
            setViewProperty(nullptr, target, id, getViewProperty(nullptr, source, id));
        return;
    }
    OBJ_Object* from = exact(nullptr, source);
    OBJ_Object* to = exact(nullptr, target);
    LayerDesc* f = layerDesc(from);
    LayerDesc* t = layerDesc(to);
    if (!f || !t) return;
    t->visible = f->visible;
    t->colour = f->colour;
    *t->map = *f->map;
    *t->dsp = *f->dsp;
    // Copied before the old palette is freed, so that the target keeps its colours when no copy is
    // made. For default descriptors this is the layer's colour map.
    void* copy = SEL_CLOR_Copy(static_cast<SEL_CLOR*>(paletteOf(from, f)));
    if (copy) {
        void*& palette = paletteOf(to, t);
        if (palette) SEL_CLOR_Free(static_cast<SEL_CLOR*>(palette));
        palette = copy;
    }
}

bool shownInWindow(OBJ_Object* page) {
    for (int32_t i = 0; i < count(); i++)
        if (at(i).view && at(i).object == page) return true;
    return false;
}

// With list set, type is ignored and the result is a list, possibly empty. Without it, the result
// is the first view of that type showing anything from the same document root, or null.
OBJ_Object* viewsShowing(OBJ_Object* o, int32_t type, bool list) {
    OBJ_Object* root = OBJ_GetRootTrace(o, VX_HERE);
    if (!root) return nullptr;
    OBJ_Object* views = list ? OBJ_CreateObjectListTrace(VX_HERE) : nullptr;
    if (list && !views) return nullptr;
    for (int32_t i = 0; i < count(); i++) {
        OBJ_Object* v = at(i).view;
        if (!v || OBJ_GetRootTrace(at(i).object, VX_HERE) != root) continue;
        if (!list) {
            if (typeOf(v) == type) return v;
            continue;
        }
        // A view has one triple for the page and one for each layer, so it turns up repeatedly: a
        // page with three layers gives four triples but one list entry.
        int32_t n = OBJ_ListGetCountTrace(views, VX_HERE), k = 0;
        while (k < n && OBJ_ListGetObjectTrace(views, k, VX_HERE) != v) k++;
        if (k == n) OBJ_ListInsertObjectTrace(views, n, v, VX_HERE);
    }
    return views;
}

} // namespace vx::doc

OBJ_Object* DOC_NewView(OBJ_Object* view, OBJ_Object* object) {
    if (!object || view == ISL_ALL_VIEWS) return nullptr;
    if (isDescriptor(view)) return view;
    // Asking again returns the existing descriptor, which keeps each pair registered once.
    if (OBJ_Object* d = exact(view, object)) return d;
    if (isPage(object)) return view ? makePageView(view, object) : makePageDefault(object);
    if (!isLayer(object)) return nullptr;
    OBJ_Object* d = makeLayerDesc(view, object);
    if (d && !view) {
        OBJ_Object* page = parentOf(object);
        // makeLayerDesc() appends to the list being walked, hence the index and the fresh count().
        // The added triples name the layer, not the page, so they do not match in turn. A failure
        // in one view does not affect the returned default.
        for (int32_t i = 0; page && i < count(); i++)
            if (at(i).view && at(i).object == page && !exact(at(i).view, object))
                makeLayerDesc(at(i).view, object);
    }
    return d;
}

VXSTATUS DOC_DestroyViewDescriptors(OBJ_Object* object, int32_t withDefault) {
    if (!object) return -1;
    bool window = classOf(object) == OBJ_CLASS_WINDOW;
    for (int32_t i = 0; i < count();) {
        const Triple& t = at(i);
        // A window loses every descriptor it holds. Any other object loses those in views, and its
        // default only with withDefault: a page shown in two windows otherwise keeps one of its
        // three.
        bool match = window ? t.view == object
                            : t.object == object && (t.view || withDefault);
        // The index stays put after a removal because the next triple has moved into its place. t
        // must not be used after this point.
        if (match) removeAt(i);
        else i++;
    }
    return 0;
}

VXSTATUS DOC_DestroyViewResources(OBJ_Object* d) {
    if (PageView* v = pageView(d)) {
        freePageView(v);
    } else if (PageDefault* p = pageDefault(d)) {
        MPL_Srv_FreeXform(p->xform);
        p->xform = nullptr;
        RMM_Free(p->view3D);
        p->view3D = nullptr;
    } else if (LayerDesc* l = layerDesc(d)) {
        // Uses the field directly instead of paletteOf(): a default's colour map belongs to the
        // layer, and removeAt() has already erased the triple that paletteOf() would look up.
        if (l->palette) SEL_CLOR_Free(static_cast<SEL_CLOR*>(l->palette));
        if (l->dsp) RMM_Free(l->dsp);
        MPL_FreeMap(l->map);
        MPL_Srv_FreeXform(l->xform);
        RMM_Free(l->view3D);
        *static_cast<LayerDesc**>(OBJ_PrivateDataTrace(d, VX_HERE)) = nullptr;
        // Must be last, since the pool overwrites the record with its link and may free the whole
        // block. The object's pointer is already null, so a second call finds nothing to free.
        g_layerDescs.give(l);
    }
    return 0;
}
