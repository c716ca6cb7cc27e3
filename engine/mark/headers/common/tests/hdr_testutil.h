// Helpers of the header format tests: the header library opened over the plug-in, files
// read through a registered format, and a header written with data behind it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "header_roundtrip.h"
#include "mark_headers.h"
#include "mark_testutil.h"
#include "os/clock.h"
#include "os/dialog.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/obj.h"

namespace hdrtest {

using marktest::Bytes;
using marktest::Have;
using marktest::ReadFile;
using marktest::Shell;
using marktest::TempDir;
using marktest::WriteFile;

// The header library over the build's plug-in, for the whole test program.
inline void OpenLib() {
    static bool done = false;
    if (done) return;
    done = true;
    marktest::EngineWithMark engine;
    MSG_Login(nullptr, MSG_MODE_LOG);
    HEL_OpenHeaderLib();
}

// A header read from a file as the given format (the plug-in's reader through the core).
struct Read {
    OBJ_Object* obj = nullptr;
    int32_t result = -99;
    Read(const std::string& path, int32_t family) {
        OpenLib();
        FLR_FileSpec s = markkit::SpecOf(path);
        OBJ_Object* file = nullptr;
        if (FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &file) != 0 || !file) return;
        obj = HEL_AllocateHeader();
        result = HEL_ReadSpecialFormatHeader(obj, family, file);
        FLR_Close(file);
    }
    ~Read() {
        if (obj) OBJ_DestroyObjectTrace(obj, VX_HERE);
    }
    Header* h() const { return HEL_Data(obj); }
    int pages() const {
        int n = 0;
        for (OBJ_Object* o = obj; o; o = HEL_QueryNext(o)) ++n;
        return n;
    }
};

// Runs a reader straight over bytes in memory: its result and the header.
struct Direct {
    OBJ_Object* obj = nullptr;
    int32_t result = 0;
    std::vector<uint8_t> raw;
    uint16_t size = 0;
    Direct(HEL_ReadProc reader, const Bytes& bytes, uint16_t room) : raw(room) {
        OpenLib();
        OBJ_Object* storage = FLR_CreateMemoryStorage();
        OBJ_Object* h = nullptr;
        if (FLR_Open(storage, FLR_WRITE, &h) == 0) {
            FLR_Write(h, bytes.data(), int32_t(bytes.size()));
            FLR_Close(h);
        }
        h = nullptr;
        FLR_Open(storage, FLR_READ | FLR_RANDOM, &h);
        obj = HEL_AllocateHeader();
        size = room;
        result = reader(obj, h, raw.data(), &size);
        if (h) FLR_Close(h);
        FLR_Close(storage);
    }
    ~Direct() { OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Header* h() const { return HEL_Data(obj); }
};

// Opens `path` for writing; `write` gets the handle; the file's bytes afterwards.
template <class F> Bytes WriteFileWith(const std::string& path, F&& write) {
    FLR_FileSpec s = markkit::SpecOf(path);
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&s, FLR_CREATE, &file) != 0 || !file) return {};
    write(file);
    FLR_Close(file);
    return ReadFile(path);
}

inline int32_t Put(OBJ_Object* file, const Bytes& b) {
    return FLR_Write(file, b.data(), int32_t(b.size())) == int32_t(b.size()) ? 0 : -1;
}

// The bytes of the first strip (or tile) a header names.
inline Bytes Strip(const std::string& path, const Header* h, uint32_t i = 0) {
    const Bytes all = ReadFile(path);
    if (!h || i >= h->stripCount || uint64_t(h->stripOffsets[i]) + h->stripByteCounts[i] > all.size()) return {};
    return all.substr(h->stripOffsets[i], h->stripByteCounts[i]);
}

// A header of the given format converted from `from` (its default header as raw bytes).
inline OBJ_Object* Converted(const Header* from, int32_t family) {
    OBJ_Object* o = HEL_AllocateHeader();
    if (o && HEL_CopyHeader(const_cast<Header*>(from), HEL_Data(o), family) != 0) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    return o;
}

// The message mode for one test, put back afterwards; boxes are answered from the queue.
struct Mode {
    int32_t saved = MSG_GetCurMode();
    explicit Mode(int32_t mode) { MSG_ChangeMode(mode); }
    ~Mode() {
        MSG_ChangeMode(saved);
        os::dialog::ClearAnswers();
    }
};

} // namespace hdrtest
