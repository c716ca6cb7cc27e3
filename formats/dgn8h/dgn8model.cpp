// One model's delivery: the progress total, the model range from a pass over both element
// streams, then every element of "Dgn^G" and of "Dgn^C", with the outside files the model
// names collected into the pending message.
#include "dgn8h_internal.h"

#include "vx/com.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace dgn8h {

namespace {

constexpr uint16_t kMsgMemoryError = 1271;

// Starts inverted so that the first value sets both ends: 5 gives low 5 and high 5. An axis that
// nothing widens is sent as it stands, with low above high. A NaN fails both comparisons and
// changes nothing.
struct Range {
    double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    void Widen(int axis, double v) {
        if (v < low[axis]) low[axis] = v;
        if (high[axis] <= v) high[axis] = v;
    }
    void Point(const double* p, bool is3D) {
        Widen(0, p[0]);
        Widen(1, p[1]);
        if (is3D) Widen(2, p[2]);
    }
};

// Fields of a decoded block are found by byte offset; copying avoids any demand on their
// alignment.
double D(const uint8_t* d, size_t at) {
    double v;
    memcpy(&v, d + at, 8);
    return v;
}
// Reads a pointer held inside the decoded block itself, so it is valid only until that block is
// released.
void* P(const uint8_t* d, size_t at) {
    void* v;
    memcpy(&v, d + at, sizeof v);
    return v;
}

const char* DecodedText(const uint8_t* d, bool is3D) {
    return d ? static_cast<const char*>(P(d, is3D ? DGN8H_PTR_TEXT_3D : DGN8H_PTR_TEXT_2D)) : nullptr;
}

// Widens by the element's decoded geometry; a cell sets the skip counter over its components.
void Geometry(Range& range, uint32_t type, const uint8_t* d, bool is3D, uint32_t& skip) {
    if (!d) return;
    double p[3];
    // In 2D the third offset is not used, which is why the 2D calls pass 0 for it.
    auto at = [&](size_t x, size_t y, size_t z) {
        p[0] = D(d, x);
        p[1] = D(d, y);
        p[2] = is3D ? D(d, z) : 0;
        range.Point(p, is3D);
    };
    switch (type) {
    case 2:
        if (is3D) {
            at(8, 16, 24);
            at(32, 40, 48);
        } else {
            at(8, 16, 0);
            at(24, 32, 0);
        }
        // The extra 1 is there because RangePass counts down before it tests. A cell of 3
        // components sets 4; the next three headers bring it to 3, 2 and 1 and are skipped, and
        // the fourth brings it to 0 and is read. The sum is made in 64 bits so that a count of
        // UINT32_MAX does not wrap to 0.
        if (skip == 0) skip = uint32_t(std::min<uint64_t>(uint64_t(U32At(d, 4, 0)) + 1, UINT32_MAX));
        break;
    case 3:
        if (is3D) {
            at(0, 8, 16);
            at(24, 32, 40);
        } else {
            at(0, 8, 0);
            at(16, 24, 0);
        }
        break;
    case 4:
    case 6:
    case 11: {
        uint32_t count;
        memcpy(&count, d, 4);
        const auto* pts = static_cast<const uint8_t*>(P(d, DGN8H_PTR_POINTS));
        const size_t stride = is3D ? 24 : 16;
        for (uint32_t i = 0; pts && i < count; ++i) {
            // In 2D only x and y are copied and p[2] stays unset, which is harmless because Point
            // then ignores it.
            memcpy(p, pts + i * stride, stride);
            range.Point(p, is3D);
        }
        break;
    }
    case 15:
        if (is3D) at(48, 56, 64);
        else at(24, 32, 0);
        break;
    case 17:
        if (is3D) at(72, 80, 88);
        else at(48, 56, 0);
        break;
    case 35:
        // Both points carry three doubles in either kind of model, so z is widened even in 2D.
        for (size_t base : {size_t(8), size_t(32)}) {
            p[0] = D(d, base);
            p[1] = D(d, base + 8);
            p[2] = D(d, base + 16);
            range.Point(p, true);
        }
        break;
    case 91: {
        int16_t sub;
        memcpy(&sub, d, 2);
        const auto* rec = static_cast<const uint8_t*>(P(d, DGN8H_PTR_SUBRECORD_91));
        if (sub != 7 || !rec) break;
        const double a = D(rec, 0), b = D(rec, 8), z = D(rec, 16), dx = D(rec, 24), dy = D(rec, 32);
        // Each corner is widened on its own, so a negative size works too: a = 10 with dx = -4
        // gives 6 to 10.
        range.Widen(0, a);
        range.Widen(0, a + dx);
        range.Widen(1, b);
        range.Widen(1, b + dy);
        if (is3D) range.Widen(2, z);
        break;
    }
    default: break;
    }
}

// The kinds `Geometry` widens the range by (or counts cells with).
bool HasGeometry(uint32_t type) {
    // Must stay in step with the switch in Geometry: RangePass does not call Geometry for a type
    // missing here.
    switch (type) {
    case 2: case 3: case 4: case 6: case 11: case 15: case 17: case 35: case 91: return true;
    default: return false;
    }
}

// The two extreme values mark a bound that was not given; used as numbers they would blow the
// range up.
bool IsSet(int64_t v) { return v != kUnsetLow && v != kUnsetHigh; }

void RangePass(Reader* r, Stream* s, Range& range, bool is3D) {
    uint32_t skip = 0;
    Element e;
    while (s && r->status == 1) {
        if (dgn8h_ReadElementHeader(s, &e) != 0) break;
        // Counts down for each header, including those of elements too large to read, since they
        // are components as well.
        if (skip > 0) --skip;
        const uint64_t n = e.Length();
        // An oversized element adds nothing to the range. An oversized cell also leaves the
        // counter at 0, so its components are then measured one by one.
        if (skip > 0 || n > r->bufferSize) {
            if (dgn8h_StreamSkip(s, n) != 0) break;
            continue;
        }
        const uint32_t type = e.header.type;
        void* data = nullptr;
        bool read = false;
        // Reads the element at most once, however many branches ask for it. False means that the
        // read failed; a decoder that returns null still gives true, so callers test `data`
        // themselves. `read` tells the end of the loop whether the bytes have been consumed.
        auto decode = [&]() {
            if (read) return true;
            if (dgn8h_StreamRead(s, r->buffer, n) != 0) return false;
            read = true;
            data = dgn8h_Decode(&e.header, n, is3D, r->buffer);
            return true;
        };
        bool ok = true;
        if (!IsRangeType(type)) {
            // Only the kinds with geometry are decoded: a raster row's block alone can be
            // thousands of bytes an element.
            if (HasGeometry(type) && (ok = decode())) Geometry(range, type, static_cast<uint8_t*>(data), is3D, skip);
        } else {
            bool counts = true;
            if (type == 17) {
                ok = decode();
                const char* text = DecodedText(static_cast<uint8_t*>(data), is3D);
                // A text element with exactly this text is left out of the range, as is one that
                // did not decode. One without a text pointer still counts.
                counts = ok && data && !(text && strcmp(text, "Pattern Control Element") == 0);
            }
            if (counts) {
                bool complete[3] = {};
                for (int axis = 0; e.hasRange && axis < 3; ++axis) {
                    // The second triple is the low corner and the third is an extent added to it,
                    // not a high corner: low 100 with extent 50 widens to 100 and 150. A low
                    // without an extent still widens, but the axis stays incomplete.
                    const int64_t lowN = e.range[3 + axis], extentN = e.range[6 + axis];
                    if (!IsSet(lowN)) continue;
                    const double low = double(lowN);
                    range.Widen(axis, low);
                    if (IsSet(extentN)) {
                        range.Widen(axis, low + double(extentN));
                        complete[axis] = true;
                    }
                }
                // A complete range block makes the geometry unnecessary. In 2D a missing z does
                // not matter.
                if (complete[0] && complete[1] && (complete[2] || !is3D)) {
                    // A cell's own range stands for its components, so it is decoded only for
                    // their count, to set the same skip as in Geometry.
                    if (type == 2) {
                        if ((ok = decode()) && data && skip == 0)
                            skip = uint32_t(std::min<uint64_t>(uint64_t(U32At(static_cast<uint8_t*>(data), 4, 0)) + 1,
                                                               UINT32_MAX));
                    }
                } else if (HasGeometry(type) && (ok = decode())) {
                    // Only a kind with geometry widens by it: a raster row would be decoded
                    // (its whole block made) for nothing.
                    Geometry(range, type, static_cast<uint8_t*>(data), is3D, skip);
                }
            }
        }
        // Comes before both breaks, so a decoded block is released on each way out of the
        // iteration.
        dgn8h_Release(&e.header, is3D, &data);
        if (!ok) break;
        // Whether read or skipped, exactly `n` bytes must be consumed, or the next header would be
        // read from the middle of an element.
        if (!read && dgn8h_StreamSkip(s, n) != 0) break;
    }
    // Runs however the loop ended, because the element pass over the same stream starts at its
    // first element.
    dgn8h_StreamRewind(s);
}

// Appends "name" when it fits whole; a name that does not fit is dropped.
void Pending(Reader* r, const uint8_t* text, uint32_t n) {
    const size_t used = strnlen(r->pending, sizeof r->pending);
    // Counts the two quotes and keeps one byte for the terminator: an empty buffer takes a name of
    // up to 1021 bytes. Names follow one another with no separator but their quotes.
    if (used + n + 2 > sizeof r->pending - 1) return;
    char* at = r->pending + used;
    *at++ = '"';
    memcpy(at, text, n);
    at += n;
    *at++ = '"';
    *at = 0;
}

// Back to the buffer's own size; false (and no buffer) when that fails.
bool Shrink(Reader* r) {
    void* shrunk = RMM_ReAlloc(r->buffer, 1, kElementBuffer);
    if (!shrunk) {
        // A failed reallocation leaves the old block allocated, so it is freed here; clearing the
        // fields keeps DestroyReader from freeing it again.
        RMM_Free(r->buffer);
        r->buffer = nullptr;
        r->bufferSize = 0;
        return false;
    }
    r->buffer = static_cast<uint8_t*>(shrunk);
    r->bufferSize = kElementBuffer;
    return true;
}

// The "Dgn^G" pass: elements past the buffer get a buffer of their own size for the call.
int32_t GraphicsPass(Reader* r, HReaderEnumBlock* b, Stream* s, bool is3D) {
    Element e;
    while (s && r->status == 1) {
        if (dgn8h_ReadElementHeader(s, &e) != 0) break;
        const uint64_t n = e.Length();
        // Shrinks the buffer back however the element's delivery ends.
        struct Lease {
            Reader* r = nullptr;
            bool End() {
                // Cleared before shrinking, so the destructor does nothing after an explicit End.
                // Without a lease End returns true.
                Reader* held = r;
                r = nullptr;
                return !held || Shrink(held);
            }
            ~Lease() { End(); }
        } lease;
        if (n > kElementBuffer) {
            // Claimed, not read: passed over as the other passes do, as is one the memory check refuses.
            if (n > kLargestElement || COM_MemoryCheckBytes(kMsgMemoryError, 0, int32_t(n + 1024)) != 0) {
                if (dgn8h_StreamSkip(s, n) != 0) break;
                continue;
            }
            void* grown = RMM_ReAlloc(r->buffer, 1, size_t(n) + 1024);
            if (!grown) {
                RMM_Free(r->buffer);
                r->buffer = nullptr;
                r->bufferSize = 0;
                return HREADER_ERR_MEMORY;
            }
            r->buffer = static_cast<uint8_t*>(grown);
            r->bufferSize = uint32_t(n + 1024);
            // Taken only once the buffer has really grown; from here a break or a throwing
            // callback still shrinks it.
            lease.r = r;
        }
        // A replayed stream's bytes are decoded where they lie.
        const uint8_t* bytes = dgn8h_StreamView(s, n);
        // StreamView either passes over the bytes or reads nothing, so just one of the two calls
        // moves the stream on.
        int32_t rc = bytes ? 0 : dgn8h_StreamRead(s, r->buffer, n);
        if (!bytes) bytes = r->buffer;
        if (rc == 0) {
            void* data = dgn8h_Decode(&e.header, n, is3D, bytes);
            // The linkages start right after the data, the range block having been taken off
            // dataLength already. The parser copies their payloads, so the list does not depend on
            // this buffer.
            DGN8H_Linkage* links = dgn8h_ParseLinkages(bytes + e.dataLength, e.linkageLength);
            if (!SendElement(r, b, &e, data, links)) {
                dgn8h_Release(&e.header, is3D, &data);
                dgn8h_ReleaseLinkages(&links);
                rc = HREADER_ERR_MEMORY;
            }
        }
        // Ended by hand because the destructor cannot report failure, and without a buffer the
        // pass cannot go on.
        if (!lease.End()) return HREADER_ERR_MEMORY;
        if (rc == HREADER_ERR_MEMORY) return rc;
        // A failed read just ends the pass, which then returns 0; only memory errors reach the
        // caller.
        if (rc != 0) break;
    }
    return 0;
}

int32_t ControlPass(Reader* r, HReaderEnumBlock* b, Stream* s, bool is3D) {
    Element e;
    while (s && r->status == 1) {
        if (dgn8h_ReadElementHeader(s, &e) != 0) break;
        const uint64_t n = e.Length();
        // This pass never grows the buffer, so larger elements are passed over and do not reach
        // the callback.
        if (n > r->bufferSize) {
            if (dgn8h_StreamSkip(s, n) != 0) break;
            continue;
        }
        if (dgn8h_StreamRead(s, r->buffer, n) != 0) break;
        void* data = dgn8h_Decode(&e.header, n, is3D, r->buffer);
        DGN8H_Linkage* links = dgn8h_ParseLinkages(r->buffer + e.dataLength, e.linkageLength);
        const uint8_t* text;
        uint32_t length;
        // Looks only at the first linkage. This must come before SendElement, which hands the list
        // to the receiver, after which the text may be gone.
        if (e.header.type == 100 && StringLinkage(links, &text, &length)) Pending(r, text, length);
        if (!SendElement(r, b, &e, data, links)) {
            dgn8h_Release(&e.header, is3D, &data);
            dgn8h_ReleaseLinkages(&links);
            return HREADER_ERR_MEMORY;
        }
    }
    return 0;
}

} // namespace

int32_t dgn8h_DeliverModelElements(Reader* r, OBJ_Object* file, HReaderEnumBlock* b) {
    const DGN8H_ModelTable* table = r->table;
    const uint32_t models = table && table->models ? table->header[2] : 0;
    const bool inTable = r->currentModel >= 0 && uint32_t(r->currentModel) < models;
    // Outside the table the index itself serves as the id and the model is treated as 2D: index 7
    // without a table opens model 7, and -1 opens model 0.
    const uint32_t modelId = inTable ? table->models[r->currentModel].modelId : uint32_t(std::max(r->currentModel, 0));
    const bool is3D = inTable && (table->models[r->currentModel].is3D & 1);
    OBJ_Object* model = ModelStorage(file, modelId);
    StreamHold holdG(dgn8h_StreamOpen(model, "Dgn^G", kPartHeader, true));
    StreamHold holdC(dgn8h_StreamOpen(model, "Dgn^C", kPartHeader, true));
    Stream* g = holdG.s;
    Stream* c = holdC.s;
    // The storage is closed only after both streams have been opened from it.
    if (model) FLR_Close(model);
    int32_t result = 0;
    uint64_t total = 0;
    int64_t counts[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int64_t n = counts[k] = dgn8h_StreamTotalCount(k ? c : g);
        // A count of zero or less adds nothing to the total, but is still passed on below as the
        // size hint.
        if (n > 0) total += uint64_t(n);
    }
    // The range pass inflates each stream to its end; the element pass reads what it kept.
    dgn8h_StreamKeep(g, counts[0]);
    dgn8h_StreamKeep(c, counts[1]);
    Range range;
    if (!SendValue(r, b, HREADER_KIND_PROGRESS_TOTAL, uint32_t(std::min<uint64_t>(total, UINT32_MAX)))) {
        result = HREADER_ERR_MEMORY;
    } else {
        // Both streams widen the same Range, so its record can go out before the first element.
        RangePass(r, g, range, is3D);
        RangePass(r, c, range, is3D);
        // The control pass follows only if the graphics pass returned 0. That includes a stop
        // asked for by the callback, in which case its loop ends at once on the status.
        if (!SendRange(r, b, range.low, range.high)) result = HREADER_ERR_MEMORY;
        else if ((result = GraphicsPass(r, b, g, is3D)) == 0) result = ControlPass(r, b, c, is3D);
    }
    return result;
}

} // namespace dgn8h
