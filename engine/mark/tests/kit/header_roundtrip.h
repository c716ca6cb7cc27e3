// The kit's header round trip: a raster file's header read by the header library, written
// again with its strips into a new file, and read back, so that a test compares the fields
// before and after (and hands the new file to a peer tool).
#pragma once

#include <string>
#include <vector>

#include "mark_testutil.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/obj.h"

namespace markkit {

// The fields a page operation keeps when it rewrites a file.
struct HeaderFields {
    int32_t format = 0, width = 0, length = 0;
    uint32_t imageWidth = 0, imageLength = 0;
    double xres = 0, yres = 0;
    uint32_t strips = 0;
    int32_t colours = 0;
    bool operator==(const HeaderFields&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const HeaderFields& f) {
    return o << "format " << f.format << " " << f.width << " x " << f.length << " (image " << f.imageWidth << " x " << f.imageLength << ") at " << f.xres << " x " << f.yres
             << " dpi, " << f.strips << " strips, " << f.colours << " colours";
}

inline HeaderFields FieldsOf(const Header* h) {
    HeaderFields f;
    if (!h) return f;
    f.format = h->format, f.width = h->width, f.length = h->length;
    f.imageWidth = h->imageWidth, f.imageLength = h->imageLength;
    f.xres = h->xres, f.yres = h->yres, f.strips = h->stripCount;
    f.colours = h->colours ? h->colours->coloursUsed : 0;
    return f;
}

inline FLR_FileSpec SpecOf(const std::string& path) {
    FLR_FileSpec s{};
    const size_t slash = path.rfind('/');
    snprintf(s.folder, sizeof s.folder, "%s", slash == std::string::npos ? "." : path.substr(0, slash).c_str());
    snprintf(s.name, sizeof s.name, "%s", path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    return s;
}

// A header object read from the file (the caller destroys it), or NULL with *result set.
inline OBJ_Object* ReadHeaderOf(const std::string& path, int32_t* result) {
    FLR_FileSpec s = SpecOf(path);
    OBJ_Object* file = nullptr;
    *result = FLR_OpenFile(&s, FLR_READ, &file);
    if (*result != 0 || !file) return nullptr;
    OBJ_Object* header = HEL_AllocateHeader();
    *result = header ? HEL_ReadHeader(header, file) : -1;
    FLR_Close(file);
    if (*result != 0 && header) {
        OBJ_DestroyObjectTrace(header, VX_HERE);
        header = nullptr;
    }
    return header;
}

// Reads the first page's header of a TIFF `src`, writes it with the page's strips to `out`
// and reads that back: 0 and both field sets, or the first failing step's result (-1 for
// another format: only TIFF directories say where their strips may begin).
inline int32_t HeaderRoundTrip(const std::string& src, const std::string& out, HeaderFields* before,
                               HeaderFields* after) {
    int32_t r = 0;
    OBJ_Object* header = ReadHeaderOf(src, &r);
    if (!header) return r ? r : -1;
    Header* h = HEL_Data(header);
    *before = FieldsOf(h);
    const int32_t family = h->format & ~0xFF;
    if (family != 768 && family != 5120) {
        OBJ_DestroyObjectTrace(header, VX_HERE);
        return -1;
    }
    const marktest::Bytes data = marktest::ReadFile(src);
    FLR_FileSpec s = SpecOf(out);
    OBJ_Object* file = nullptr;
    r = FLR_OpenFile(&s, FLR_CREATE, &file);
    if (r == 0 && file) {
        // The directory first, the strips after where it ends, then the directory again
        // with their new offsets.
        r = HEL_WriteHeader(h, file);
        int64_t at = 0;
        if (r == 0) {
            HEL_TiffArea a;
            memcpy(&a, h->formatArea, sizeof a);
            at = a.dataBegin;
        }
        std::vector<uint32_t> offsets(h->stripCount);
        for (uint32_t i = 0; r == 0 && i < h->stripCount; ++i) {
            if (uint64_t(h->stripOffsets[i]) + h->stripByteCounts[i] > data.size()) r = -1;
            int32_t high = int32_t(at >> 32);
            if (r == 0) FLR_Seek(file, int32_t(at), &high, FLR_SEEK_SET);
            if (r == 0 && FLR_Write(file, data.data() + h->stripOffsets[i], int32_t(h->stripByteCounts[i])) !=
                              int32_t(h->stripByteCounts[i]))
                r = -1;
            offsets[i] = uint32_t(at);
            at += h->stripByteCounts[i];
        }
        for (uint32_t i = 0; r == 0 && i < h->stripCount; ++i) h->stripOffsets[i] = offsets[i];
        int32_t high = 0;
        if (r == 0) FLR_Seek(file, 0, &high, FLR_SEEK_SET);
        if (r == 0) r = HEL_WriteHeader(h, file);
        FLR_Close(file);
    } else if (r == 0) {
        r = -1;
    }
    OBJ_DestroyObjectTrace(header, VX_HERE);
    if (r != 0) return r;
    OBJ_Object* back = ReadHeaderOf(out, &r);
    if (!back) return r ? r : -1;
    *after = FieldsOf(HEL_Data(back));
    OBJ_DestroyObjectTrace(back, VX_HERE);
    return 0;
}

} // namespace markkit
