// Fuzz targets that hand their bytes to the engine as a file: one private folder for the
// run, removed at exit, and the input written there anew for each run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "testsupport/temp_folders.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace vxfuzz {

// The run's own folder "<tag>XXXXXX" under the tests' temporary root, made on the first call
// and removed with what it holds at exit.
inline const std::string& RunFolder(const char* tag) {
    static std::string folder;
    if (folder.empty()) {
        folder = vxtest::MakeProcessTempDir(tag);
        if (folder.empty()) abort();
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    return folder;
}

// Writes the input as `name` in the run's folder (made on the first call, with the engine's
// messages quiet and the header library open) and names it in *spec; false when it cannot.
inline bool WriteInput(const char* tag, const char* name, const uint8_t* data, size_t size, FLR_FileSpec* spec) {
    static std::string folder, file;
    if (folder.empty()) {
        folder = vxtest::MakeProcessTempDir(tag);
        if (folder.empty()) abort();
        file = folder + "/" + name;
        atexit([] {
            unlink(file.c_str());
            rmdir(folder.c_str());
        });
        MSG_Login(nullptr, MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
    }
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return false;
    const bool whole = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !whole) return false;
    *spec = FLR_FileSpec{};
    snprintf(spec->folder, sizeof spec->folder, "%s", folder.c_str());
    snprintf(spec->name, sizeof spec->name, "%s", name);
    return true;
}

// Reads every layer of every page below `o`, four levels down; with `children` not 0 at
// most that many children a level.
inline void LoadAll(OBJ_Object* o, int children, int depth = 0) {
    if (!o || depth > 4) return;
    DOC_LoadAllData(o);
    int seen = 0;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c && (!children || ++seen < children);
         c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (OBJ_GetTypeTrace(c, VX_HERE) != OBJ_TYPE_LAYER) LoadAll(c, children, depth + 1);
}

// The input written as `name` opened as a document, every layer read, and let go.
inline void OpenAndLoadAll(const char* tag, const char* name, const uint8_t* data, size_t size, int children = 0) {
    FLR_FileSpec spec{};
    if (!WriteInput(tag, name, data, size, &spec)) return;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return;
    OBJ_Object* root = DOC_CreateDocumentObj(nullptr, "Fuzz", storage, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (root) {
        LoadAll(root, children);
        OBJ_DestroyObjectTrace(root, VX_HERE);
    }
}

} // namespace vxfuzz
