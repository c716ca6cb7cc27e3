// Helpers of the header library tests: fixture files made by the peers, tiffdump parsed
// into tags, and headers read through the library.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../../tests/raster_testutil.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/obj.h"

namespace heltest {

using rastertest::Path;
using rastertest::Run;

// Tags of every directory, as tiffdump prints them (rationals as their decimal value).
using Tags = std::map<int, std::vector<double>>;
std::vector<Tags> Dump(const std::string& file);

// Base images made by the netpbm and libtiff peers: "bw" (1-bit), "grey", "rgb", "pal".
std::string Base(const std::string& kind, int width = 300, int height = 200);

// Library opened once for the test process.
void OpenLib();

struct Read {
    OBJ_Object* obj = nullptr;
    int32_t result = 0;
    explicit Read(const std::string& file);
    ~Read() { if (obj) OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Header* h() const { return HEL_Data(obj); }
};

// A TIFF built from entries {tag, type, count, value bytes (file order)}, LSB.
struct Ent {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data;   // values; out of line when longer than 4
};
std::string BuildTiff(const std::vector<std::vector<Ent>>& dirs, uint32_t pad = 0,
                      bool cycle = false);
std::vector<uint8_t> L(std::initializer_list<uint32_t> v);   // LONGs
std::vector<uint8_t> S(std::initializer_list<uint32_t> v);   // SHORTs
std::vector<uint8_t> R(uint32_t num, uint32_t den);          // one RATIONAL

// Bytes in a memory storage, open for random reads.
struct Raw {
    OBJ_Object* storage = nullptr;
    OBJ_Object* handle = nullptr;
    explicit Raw(const std::string& bytes) {
        storage = FLR_CreateMemoryStorage();
        if (FLR_Open(storage, FLR_WRITE, &handle) == 0) {
            FLR_Write(handle, bytes.data(), int32_t(bytes.size()));
            FLR_Close(handle);
        }
        handle = nullptr;
        FLR_Open(storage, FLR_READ | FLR_RANDOM, &handle);
    }
    ~Raw() {
        if (handle) FLR_Close(handle);
        if (storage) FLR_Close(storage);
    }
};

// Runs a reader straight over bytes: its result and the header.
struct Direct {
    OBJ_Object* obj = nullptr;
    int32_t result = 0;
    uint8_t raw[128] = {};
    uint16_t size = 0;
    Direct(HEL_ReadProc reader, const std::string& bytes) {
        OpenLib();
        Raw r(bytes);
        obj = HEL_AllocateHeader();
        result = reader(obj, r.handle, raw, &size);
    }
    ~Direct() { OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Header* h() const { return HEL_Data(obj); }
    int pages() const {
        int n = 0;
        for (OBJ_Object* o = obj; o; o = HEL_QueryNext(o)) ++n;
        return n;
    }
};

// What a writer puts into a memory file.
inline std::string Written(HEL_WriteProc writer, Header* h, int32_t* result) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* f = nullptr;
    std::string out;
    if (FLR_Open(storage, FLR_WRITE, &f) == 0) {
        *result = writer(h, f);
        FLR_Close(f);
        if (FLR_Open(storage, FLR_READ, &f) == 0) {
            char buf[4096];
            int32_t n;
            while ((n = FLR_Read(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
            FLR_Close(f);
        }
    }
    FLR_Close(storage);
    return out;
}

// A header object of its own for one test.
struct NewHeader {
    OBJ_Object* obj = HEL_AllocateHeader();
    ~NewHeader() { OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Header* h() const { return HEL_Data(obj); }
};

} // namespace heltest
