// The OBJECTS section: dictionaries, multiline styles, image definitions, spatial filters and
// groups, each handed to the driver's putter of its kind; other objects are passed over.
#include "dxf_reader.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The values also index the counters in dxf_ReadObjects, so an id above 7 needs a larger array
// there. OBJ_NONE marks a name that is passed over; OBJ_ENDSEC and OBJ_EOF stop the section loop.
enum ObjectId { OBJ_NONE = 0, OBJ_DICTIONARY, OBJ_MLINESTYLE, OBJ_ENDSEC, OBJ_EOF, OBJ_IMAGEDEF, OBJ_SPATIAL_FILTER, OBJ_GROUP };

// Turns the file's degrees into radians: 90 times this is 1.5707963267, the default angle in
// readMlineStyle.
const double kRadians = 0.01745329251888889;

// Sorted by name for the halving lookup.
const struct {
    const char* name;
    int32_t id;
} kObjects[] = {
    {"DICTIONARY", OBJ_DICTIONARY}, {"ENDSEC", OBJ_ENDSEC},   {"EOF", OBJ_EOF},     {"GROUP", OBJ_GROUP},
    {"IMAGEDEF", OBJ_IMAGEDEF},     {"MLINESTYLE", OBJ_MLINESTYLE}, {"SPATIAL_FILTER", OBJ_SPATIAL_FILTER},
};

// A new name must go into kObjects at its strcmp place, or the halving can miss it and its
// neighbours. "GROUP" is found at once at index 3 of 0 to 6; an unknown name ends with lo above
// hi.
int32_t objectId(const char* name) {
    int32_t lo = 0, hi = int32_t(sizeof kObjects / sizeof *kObjects) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = strcmp(name, kObjects[mid].name);
        if (c == 0) return kObjects[mid].id;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return OBJ_NONE;
}

// Skips forward to a group 0 whose name is in kObjects and returns its id, with the reader placed
// just after that name. Unknown objects fall away here, since the values of their other groups are
// skipped one by one.
int32_t nextObject(DxfReader* r) {
    char value[1025];
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code != 0) {
            // The end of the file without ENDSEC ends the section.
            if (r->atEof && r->pos >= r->end) return OBJ_EOF;
            // The code decides how the value is skipped, so it has to be passed on for the next
            // group code to be read from the right place.
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        const int32_t id = objectId(value);
        if (id != OBJ_NONE) return id;
        if (r->atEof && r->pos >= r->end) return OBJ_EOF;
    }
}

// The group 0 ending an object: its value's id, or the next known object's.
int32_t endOfObject(DxfReader* r) {
    // The object readers stop once they have read the group code 0, so the name of the next object
    // is still waiting and has to be read here.
    char value[1025];
    dxf_ReadString(r, value, sizeof value);
    const int32_t id = objectId(value);
    return id != OBJ_NONE ? id : nextObject(r);
}

// A DICTIONARY: the n-th name and the n-th handle form the n-th entry.
int32_t readDictionary(DxfReader* r, AcdDictionary* d, int32_t* next) {
    // Clearing comes first because the caller's struct is uninitialised and its entries pointer
    // goes to realloc here and to free in dxf_ReadObjects.
    memset(d, 0, sizeof *d);
    int32_t names = 0, handles = 0, capacity = 0;
    char text[1025];
    int32_t result = 0;
    // Makes entry n usable. Names and handles each advance by one, so n is at most the capacity
    // and one growth step is enough. False means no memory, with result set here, or a full
    // dictionary, which the caller records as DXF_FAILED.
    auto room = [&](int32_t n) {
        if (n < capacity) return true;
        // The entry count is 16-bit: a dictionary past it is refused.
        if (capacity >= 65535) return false;
        // Capacities run 8, 16 and so on to 32768, then 65535 instead of 65536.
        const int32_t want = capacity ? (capacity * 2 > 65535 ? 65535 : capacity * 2) : 8;
        auto* grown = static_cast<AcdDictionaryEntry*>(realloc(d->entries, size_t(want) * sizeof(AcdDictionaryEntry)));
        if (!grown) {
            result = DXF_NO_MEMORY;
            return false;
        }
        // The new tail is zeroed because an entry may get a name without a handle or the reverse,
        // and its other half must then read as empty.
        memset(grown + capacity, 0, size_t(want - capacity) * sizeof(AcdDictionaryEntry));
        d->entries = grown;
        capacity = want;
        return true;
    };
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) break;
        if (code == 5) {
            dxf_ReadHandle(r, &d->handle);
        } else if (code == 330) {
            dxf_ReadHandle(r, &d->owner);
        } else if (code == 3) {
            // The text is read before room is asked for, so a refused entry still leaves the
            // reader at the next group.
            dxf_ReadString(r, text, sizeof text);
            if (room(names)) snprintf(d->entries[names++].name, sizeof d->entries->name, "%s", text);
            else if (result == 0) result = DXF_FAILED;
        } else if (code == 350 || code == 360) {
            Handle h{};
            dxf_ReadHandle(r, &h);
            if (room(handles)) d->entries[handles++].handle = h;
            else if (result == 0) result = DXF_FAILED;
        } else {
            dxf_SkipValue(code, r);
        }
        if (r->atEof && r->pos >= r->end) break;
    }
    // The longer of the two lists counts: three names and two handles give three entries, the last
    // with a zero handle.
    d->entryCount = names > handles ? names : handles;
    *next = endOfObject(r);
    // The rest of the object has been read even on failure, so next is valid and the caller may go
    // on after DXF_FAILED.
    return result;
}

// A linetype missing from the table becomes 257 for BYBLOCK in capitals and 256 for any other
// name. The table is asked first, so an entry of that name there wins.
int32_t linetypeIndexOf(DxfReader* r, const char* name) {
    const int32_t i = dxf_FindName(&r->linetypes, name);
    if (i >= 0) return i;
    return strcmp(name, "BYBLOCK") == 0 ? 257 : 256;
}

// A MLINESTYLE: each of 49, element 62 and 6 fills the current element until one of them
// comes a second time, which moves all three to the next; past 16 elements values are dropped.
int32_t readMlineStyle(DxfReader* r, AcdMlineStyle* m, int32_t* next) {
    memset(m, 0, sizeof *m);
    m->startAngle = m->endAngle = 1.5707963267;
    // 256 is also what linetypeIndexOf falls back to, so an element without group 6 is treated
    // like one with an unknown linetype.
    for (AcdMlineElement& e : m->elements) e.linetypeIndex = 256;
    bool fillSeen = false;
    int32_t current = 0;
    bool seen[3] = {false, false, false};   // 49, 62 and 6 given for the current element
    char text[1025];
    // Returns the element that takes the value, or null past the sixteenth. For 49, 62, 49, 6 the
    // second 49 finds its mark set and moves on, so the 6 belongs to the second element even
    // though the first had none.
    auto element = [&](int32_t which) -> AcdMlineElement* {
        if (seen[which]) {
            ++current;
            seen[0] = seen[1] = seen[2] = false;
        }
        seen[which] = true;
        return current < 16 ? &m->elements[current] : nullptr;
    };
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) break;
        switch (code) {
        case 5: dxf_ReadHandle(r, &m->handle); break;
        case 2:
            dxf_ReadString(r, text, sizeof text);
            snprintf(m->name, sizeof m->name, "%.255s", text);
            break;
        case 3:
            dxf_ReadString(r, text, sizeof text);
            snprintf(m->description, sizeof m->description, "%.255s", text);
            break;
        case 70: m->flags = uint16_t(dxf_ReadInt16(r)); break;
        case 71: m->elementCount = uint16_t(dxf_ReadInt16(r)); break;
        case 51: case 52: {
            const double v = dxf_ReadDouble(r);
            (code == 51 ? m->startAngle : m->endAngle) = isfinite(v) ? v * kRadians : 1.5707963267;
            break;
        }
        case 62: {
            int32_t c = dxf_ReadInt16(r);
            // 0 becomes 257 and anything above 257 becomes 256, so 300 is stored as 256 while 7
            // stays 7.
            c = c == 0 ? 257 : (c > 257 ? 256 : c);
            // The first 62 of the style is the fill colour and doesn't pass through element(), so
            // it neither marks nor advances the current element. Later ones are element colours.
            if (!fillSeen) {
                fillSeen = true;
                m->fillColour = int16_t(c);
            } else if (AcdMlineElement* e = element(1)) {
                e->colour = int16_t(c);
            }
            break;
        }
        case 49: {
            const double v = dxf_ReadDouble(r);
            // element() is called even when the value will be dropped, because the call itself
            // does the counting.
            if (AcdMlineElement* e = element(0)) e->offset = v;
            break;
        }
        case 6: {
            dxf_ReadString(r, text, sizeof text);
            if (AcdMlineElement* e = element(2)) e->linetypeIndex = uint16_t(linetypeIndexOf(r, text));
            break;
        }
        default: dxf_SkipValue(code, r); break;
        }
        if (r->atEof && r->pos >= r->end) break;
    }
    *next = endOfObject(r);
    return 0;
}

// A group that doesn't occur leaves its field zero or empty from the memset, and a repeated group
// overwrites the earlier value. The result is 0 in every case.
int32_t readImageDef(DxfReader* r, AcdImageDef* d, int32_t* next) {
    memset(d, 0, sizeof *d);
    char text[1025];
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) break;
        switch (code) {
        case 1:
            dxf_ReadString(r, text, sizeof text);
            // snprintf cuts a longer name to the field and keeps the terminating zero.
            snprintf(d->fileName, sizeof d->fileName, "%s", text);
            break;
        case 5: dxf_ReadHandle(r, &d->handle); break;
        case 10: d->size[0] = dxf_ReadDouble(r); break;
        case 20: d->size[1] = dxf_ReadDouble(r); break;
        case 11: d->pixelSize[0] = dxf_ReadDouble(r); break;
        case 21: d->pixelSize[1] = dxf_ReadDouble(r); break;
        default: dxf_SkipValue(code, r); break;
        }
        if (r->atEof && r->pos >= r->end) break;
    }
    *next = endOfObject(r);
    return 0;
}

// A SPATIAL_FILTER: group 70 sizes the boundary; x and y are counted apart.
int32_t readSpatialFilter(DxfReader* r, AcdSpatialFilter* f, int32_t* next) {
    memset(f, 0, sizeof *f);
    f->readerData[0] = 1;   // boundary display flag
    int32_t xs = 0, ys = 0, result = 0;
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) break;
        switch (code) {
        case 5: dxf_ReadHandle(r, &f->handle); break;
        case 70: {
            const int16_t n = dxf_ReadInt16(r);
            // A repeated 70 starts the boundary afresh, so the earlier array is freed and both
            // counters go back to 0 with it.
            free(f->points);
            f->points = nullptr;
            f->pointCount = 0;
            xs = ys = 0;
            if (n < 0) {
                // The refusal sticks: a later valid 70 may allocate points, but the result remains
                // DXF_FAILED and the filter isn't put.
                result = DXF_FAILED;   // a negative count is refused, not wrapped
                break;
            }
            if (n > 0) {
                // x and y alternate in one array: 3 points take 6 doubles, the third at indexes 4
                // and 5. calloc leaves a coordinate that never comes at 0.
                f->points = static_cast<double*>(calloc(size_t(n) * 2, sizeof(double)));
                if (!f->points) {
                    result = DXF_NO_MEMORY;
                    break;
                }
                f->pointCount = n;
            }
            break;
        }
        case 10: {
            const double v = dxf_ReadDouble(r);
            // Without a preceding 70 there is no array, and surplus values have no place in it;
            // both kinds are read and dropped.
            if (f->points && xs < f->pointCount) f->points[2 * xs++] = v;
            break;
        }
        case 20: {
            const double v = dxf_ReadDouble(r);
            if (f->points && ys < f->pointCount) f->points[2 * ys++ + 1] = v;
            break;
        }
        case 71: f->readerData[0] = dxf_ReadInt16(r); break;
        default: dxf_SkipValue(code, r); break;
        }
        if (r->atEof && r->pos >= r->end) break;
    }
    *next = endOfObject(r);
    return result;
}

// The group only points at the caller's member list; it doesn't own it. The caller must keep the
// list alive while the group is used and free its items afterwards, also after a failure.
int32_t readGroup(DxfReader* r, AcdGroup* g, HandleList* members, int32_t* next) {
    memset(g, 0, sizeof *g);
    // A group without a 71 keeps the flag 1; a 71 reduces its value to 0 or 1.
    g->flag = 1;
    g->handles = members;
    int32_t result = 0;
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) break;
        if (code == 71) {
            g->flag = uint8_t(dxf_ReadInt16(r) != 0);
        } else if (code == 340) {
            Handle h{};
            dxf_ReadHandle(r, &h);
            if (members->count >= members->capacity) {
                // Room grows by five handles at a time. If realloc fails, the old items and
                // capacity stay in the list, still consistent and still to be freed by the caller.
                const uint32_t want = members->capacity + 5;
                auto* grown = static_cast<Handle*>(realloc(members->items, want * sizeof(Handle)));
                if (!grown) {
                    result = DXF_NO_MEMORY;
                    continue;
                }
                members->items = grown;
                members->capacity = want;
            }
            members->items[members->count++] = h;
        } else {
            dxf_SkipValue(code, r);
        }
        if (r->atEof && r->pos >= r->end) break;
    }
    *next = endOfObject(r);
    return result;
}

} // namespace

// Each reader hands back the id of the object after its own, which drives the next turn. No memory
// ends the section, as does a nonzero result from the dictionary or group putter; the results of
// the other putters aren't looked at.
int32_t dxf_ReadObjects(DxfReader* r) {
    int32_t id = nextObject(r);
    // One running index per object kind. It advances only when an object is put, so a refused one
    // leaves no gap in the numbering.
    int32_t counters[8] = {};
    int32_t result = 0;
    while (result == 0 && id != OBJ_ENDSEC && id != OBJ_EOF) {
        int32_t next = OBJ_EOF;
        switch (id) {
        case OBJ_DICTIONARY: {
            AcdDictionary d;
            const int32_t read = readDictionary(r, &d, &next);
            // DXF_FAILED matches neither branch: the dictionary is left out and the section goes
            // on with the next object.
            if (read == DXF_NO_MEMORY) result = read;
            else if (read == 0) result = acd_PutDictionary(counters[id]++, &d);
            // Runs on every path, after the putter has returned; entries is null if nothing was
            // allocated, which free accepts.
            free(d.entries);
            break;
        }
        case OBJ_MLINESTYLE: {
            AcdMlineStyle m;
            if (readMlineStyle(r, &m, &next) == 0) acd_PutMlineStyle(counters[id]++, &m);
            break;
        }
        case OBJ_IMAGEDEF: {
            AcdImageDef d;
            if (readImageDef(r, &d, &next) == 0) acd_PutImageDef(int16_t(counters[id]++), &d);
            break;
        }
        case OBJ_SPATIAL_FILTER: {
            AcdSpatialFilter f;
            const int32_t read = readSpatialFilter(r, &f, &next);
            if (read == DXF_NO_MEMORY) result = read;
            else if (read == 0) acd_PutSpatialFilter(counters[id]++, &f);
            // readSpatialFilter sets points to null before anything else, so this also holds for a
            // filter that was refused or had no boundary.
            free(f.points);
            break;
        }
        case OBJ_GROUP: {
            AcdGroup g;
            // Starts empty, with null items, so that the first realloc in readGroup acts as a
            // plain allocation.
            HandleList members{};
            const int32_t read = readGroup(r, &g, &members, &next);
            // A group whose member list is incomplete for want of memory is never put, and the
            // error ends the loop.
            if (read != 0) result = read;
            else result = acd_PutGroup(counters[id]++, &g);
            free(members.items);
            break;
        }
        default: next = nextObject(r); break;
        }
        id = next;
    }
    return result;
}
