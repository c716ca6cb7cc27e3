// Shared-cell definitions kept with their components until the reader goes, so that every
// instance can place them again; and the release of the element records the adapter discards.
#include "dgn8a.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dgn8a {

namespace {

// Takes element records over from the reader and frees them by type. A pool node owns one cell,
// which owns its definition and the components added after it; data and linkages move in and the
// source's pointers are cleared, while headers and component ranges are copied. The header has to
// outlive the data, because its type tells which pointers inside the data block are blocks of
// their own. Destroying the pool releases the whole chain.
void FreePtr(uint8_t* d, size_t at) {
    void* p = nullptr;
    // Copied bytewise, so the offset need not be aligned for a pointer.
    memcpy(&p, d + at, sizeof p);
    Free(p);
    // A cleared slot keeps a second release from freeing the same block.
    memset(d + at, 0, sizeof p);
}

void* PtrAt(const uint8_t* d, size_t at) {
    void* p = nullptr;
    memcpy(&p, d + at, sizeof p);
    return p;
}

void* Copy(const void* from, size_t n, const char* name) {
    void* to = Alloc(1, n, name);
    if (to) memcpy(to, from, n);
    return to;
}

// The slot array grows as components arrive: the declared count alone sizes nothing.
constexpr uint32_t kFirstSlots = 16;

}  // namespace

// Blocks hanging from the data go first, since their pointers lie inside it. A null header or a
// type not listed frees the data block alone.
int32_t ReleaseRecordData(const DGN8H_ElementHeader* header, int32_t is3D, void** data) {
    if (!data || !*data) return 0;
    auto* d = static_cast<uint8_t*>(*data);
    if (header) {
        switch (header->type) {
        case 4:
        case 6:
        case 11:
        case 21: FreePtr(d, DGN8H_PTR_POINTS); break;
        case 17: FreePtr(d, is3D ? DGN8H_PTR_TEXT_3D : DGN8H_PTR_TEXT_2D); break;
        case 26:
        case 28: FreePtr(d, DGN8H_PTR_DOUBLES); break;
        // A dimension's points, unless its composer took them over and cleared the pointer.
        case 33: FreePtr(d, DGN8H_PTR_POINTS_33); break;
        case 34:
        case 35: FreePtr(d, DGN8H_PTR_NAME_34); break;
        case 36:
            FreePtr(d, DGN8H_PTR_PROFILES_36);
            FreePtr(d, DGN8H_PTR_POINTS_36);
            break;
        case 37:
            FreePtr(d, DGN8H_PTR_BLOCK_37);
            FreePtr(d, DGN8H_PTR_TAIL_37);
            break;
        case 39:
            FreePtr(d, DGN8H_PTR_ENTRIES_39);
            FreePtr(d, DGN8H_PTR_TRAILER_39);
            break;
        case 88: FreePtr(d, DGN8H_PTR_BLOCK_88); break;
        case 91: {
            int16_t sub;
            memcpy(&sub, d, 2);
            auto* rec = static_cast<uint8_t*>(PtrAt(d, DGN8H_PTR_SUBRECORD_91));
            // Subtype 4 nests one block deeper: the pointer at offset 8 of the subrecord must be
            // freed while the subrecord still exists.
            if (rec && sub == 4) FreePtr(rec, 8);
            if (sub == 4 || sub == 7 || sub == 8 || sub == 10) FreePtr(d, DGN8H_PTR_SUBRECORD_91);
            break;
        }
        case 95:
            if (header->subKind == 1) FreePtr(d, DGN8H_PTR_95_LEVEL);
            if (header->subKind == 2) FreePtr(d, DGN8H_PTR_95_FONT);
            // The style's text would be lost otherwise.
            if (header->subKind == 5) FreePtr(d, DGN8H_PTR_95_DIMSTYLE);
            break;
        case 102:
        case 103: FreePtr(d, DGN8H_PTR_ITEMS); break;
        default: break;
        }
    }
    Free(d);
    *data = nullptr;
    return 0;
}

int32_t ReleaseLinkages(DGN8H_Linkage** first) {
    if (!first) return 0;
    for (DGN8H_Linkage* l = *first; l;) {
        // Read before the node that holds it is freed.
        DGN8H_Linkage* next = l->next;
        Free(l->data);
        Free(l);
        l = next;
    }
    *first = nullptr;
    return 0;
}

void ReleaseRecord(KeptRecord* r, int32_t is3D) {
    if (!r) return;
    ReleaseLinkages(&r->linkages);
    // Releasing the data needs the header's type and subKind, so the header is freed after it.
    ReleaseRecordData(r->header, is3D, &r->data);
    Free(r->header);
    Free(r->range);
    Free(r);
}

// If the first allocation fails, def keeps its data and linkages; past that point the cell owns
// them.
SharedCell::SharedCell(HReaderElementRecord& def, int32_t is3D) : is3D_(is3D) {
    auto* kept = static_cast<KeptRecord*>(Alloc(1, sizeof(KeptRecord), "sharedcell"));
    if (!kept) return;
    kept->header = static_cast<DGN8H_ElementHeader*>(Copy(def.header, sizeof(DGN8H_ElementHeader), "sharedcell"));
    kept->range = nullptr;
    kept->data = def.data;
    kept->linkages = static_cast<DGN8H_Linkage*>(def.linkages);
    def.data = nullptr;
    def.linkages = nullptr;
    if (!kept->header) {
        // Without its header the data could not be released by type later.
        ReleaseRecordData(static_cast<const DGN8H_ElementHeader*>(def.header), is3D, &kept->data);
        ReleaseLinkages(&kept->linkages);
    }
    definition_ = kept;
    if (kept->data) memcpy(&declared_, kept->data, 4);
    // A declared count of 1,000,000 still starts at 16 slots, one of 5 at 5.
    room_ = std::min(declared_, kFirstSlots);
    if (room_) {
        components_ = static_cast<KeptRecord**>(Alloc(room_, sizeof(KeptRecord*), "sharedcell"));
        if (!components_) room_ = 0;
    }
}

SharedCell::~SharedCell() {
    ReleaseRecord(definition_, is3D_);
    for (int32_t i = 0; i < collected_; ++i) ReleaseRecord(components_[i], is3D_);
    Free(components_);
}

// Either keeps r's data and linkages or releases them, so r comes back with both pointers null in
// each case; its header and range stay the caller's.
void SharedCell::AddComponent(HReaderElementRecord& r) {
    auto* header = static_cast<const DGN8H_ElementHeader*>(r.header);
    // A component not kept goes with what it carried.
    auto drop = [&] {
        ReleaseRecordData(header, is3D_, &r.data);
        auto* l = static_cast<DGN8H_Linkage*>(r.linkages);
        ReleaseLinkages(&l);
        r.linkages = nullptr;
    };
    const bool usable = definition_ && definition_->header && definition_->header->type == 34 &&
                        (components_ || declared_ == 0);
    // Once the declared count is reached, further components are dropped.
    if (!usable || uint32_t(collected_) >= declared_) return drop();
    if (uint32_t(collected_) == room_) {
        // Doubling stops at the declared count: 40 declared grows 16, 32, 40. The product is taken
        // in 64 bits so that it cannot wrap.
        const uint32_t more = std::min<uint64_t>(declared_, uint64_t(room_) * 2);
        auto* grown = static_cast<KeptRecord**>(Alloc(more, sizeof(KeptRecord*), "sharedcell"));
        // The old array is untouched here, so components already kept survive.
        if (!grown) return drop();
        memcpy(grown, components_, sizeof(KeptRecord*) * room_);
        Free(components_);
        components_ = grown;
        room_ = more;
    }
    auto* kept = static_cast<KeptRecord*>(Alloc(1, sizeof(KeptRecord), "sharedcell"));
    if (!kept) return drop();
    kept->header = static_cast<DGN8H_ElementHeader*>(Copy(header, sizeof(DGN8H_ElementHeader), "sharedcell"));
    kept->range = r.range ? Copy(r.range, 72, "sharedcell") : nullptr;
    kept->data = r.data;
    kept->linkages = static_cast<DGN8H_Linkage*>(r.linkages);
    r.data = nullptr;
    r.linkages = nullptr;
    if (!kept->header) {
        ReleaseRecordData(header, is3D_, &kept->data);
        ReleaseLinkages(&kept->linkages);
    }
    // A record whose header copy failed still takes its slot, empty, so the indexes of later
    // components do not shift.
    components_[collected_++] = kept;
}

const KeptRecord* SharedCell::Component(int32_t index) const {
    if (index < 0 || index >= collected_) return nullptr;
    return components_[index];
}

const char* SharedCell::DefinitionName() const {
    if (!definition_ || !definition_->data) return nullptr;
    return static_cast<const char*>(PtrAt(static_cast<const uint8_t*>(definition_->data), DGN8H_PTR_NAME_34));
}

SharedCellPool::~SharedCellPool() {
    while (head_) {
        Node* next = head_->next;
        // The cell came from new and the node from Alloc, so each is released its own way.
        delete head_->cell;
        Free(head_);
        head_ = next;
    }
}

SharedCell* SharedCellPool::AddDefinition(HReaderElementRecord& def, int32_t is3D) {
    auto* node = static_cast<Node*>(Alloc(1, sizeof(Node), "sharedcellpool"));
    if (!node) return nullptr;
    node->cell = new (std::nothrow) SharedCell(def, is3D);
    // The constructor has not run here, so def still owns its data.
    if (!node->cell) {
        Free(node);
        return nullptr;
    }
    // Newest first: of two definitions with the same name, FindDefinition returns the one added
    // last.
    node->next = head_;
    head_ = node;
    return node->cell;
}

SharedCell* SharedCellPool::FindDefinition(const char* name) const {
    if (!name) return nullptr;
    for (Node* n = head_; n; n = n->next) {
        const char* have = n->cell->DefinitionName();
        if (have && strcmp(have, name) == 0) return n->cell;
    }
    return nullptr;
}

}  // namespace dgn8a
