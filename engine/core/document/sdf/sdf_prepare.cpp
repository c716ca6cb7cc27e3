// Preparation around the native file: loading what a save writes, expanding a compressed
// file before a load, and the load of a native file as a document tree.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "vx/isl.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

#include <cstdio>
#include <cstring>

using namespace vx::doc;

// Walks the object and its following siblings, descends into nested documents, and returns the
// number of undeleted layers. A document with two pages of 3 and 1 such layers gives 4.
// SDF_WriteSmurf treats 0 as nothing to save.
int32_t SDF_PrepareDasForSave(OBJ_Object* object) {
    int32_t total = 0;
    for (OBJ_Object* o = object; o; o = nextSibling(o)) {
        // The first sibling that is not a document ends the walk, and the count so far is
        // returned.
        if (!isDoc(o)) return total;
        if (DOC_Validate(o, 8, 0, 0)) continue;
        DOC_CountUndeletedChildren(o);
        // The result is not looked at here; writePage loads the page's data again and reports a
        // failure.
        DOC_LoadObject(o);
        if (isPage(o)) {
            for (OBJ_Object* l = firstChild(o); l; l = nextSibling(l))
                if (!DOC_Validate(l, 8, 0, 0)) ++total;
            continue;
        }
        if (OBJ_Object* c = firstChild(o)) total += SDF_PrepareDasForSave(c);
    }
    return total;
}

// Leaves a plain file's spec alone. For a compressed one it expands a copy into the temporary
// folder and points spec at that, so the caller becomes responsible for the copy.
VXSTATUS SDF_PrepareFileToLoad(FLR_FileSpec* spec, int32_t* compressed) {
    if (!spec) return -1;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(spec, FLR_READ, &h) != 0 || !h) return -1;
    uint8_t magic[3] = {};
    int32_t got = FLR_Read(h, magic, 3);
    FLR_Close(h);
    // A file shorter than three bytes cannot be a native file, so it fails instead of passing as
    // uncompressed.
    if (got != 3) return -1;
    if (compressed) *compressed = 0;
    // The gzip signature, 1F 8B, followed by method 8, deflate.
    if (!(magic[0] == 0x1F && magic[1] == 0x8B && magic[2] == 0x08)) return 0;
    if (!entryBound(75, "iGZX_Unzip")) return -1;
    char source[FLR_FULLNAME_SIZE];
    if (FLR_FullFileName(source, spec->folder, spec->name) != 0) return -1;
    FLR_FileSpec temp{};
    snprintf(temp.folder, sizeof temp.folder, "%s", FLR_GetTempPath());
    if (FLR_GetUniqueFname(&temp, "smf") != 0) return -1;
    char target[FLR_FULLNAME_SIZE];
    if (FLR_FullFileName(target, temp.folder, temp.name) != 0) {
        // The unique name may already stand for a file on disk, so the failure paths from here on
        // delete it.
        FLR_DeleteFile(&temp);
        return -1;
    }
    int32_t r = GZX_Unzip(source, target, 0);
    if (r == -1) {
        FLR_DeleteFile(&temp);
        return -1;
    }
    *spec = temp;
    if (compressed) *compressed = 1;
    return r;
}

namespace vx::doc {

// Loads into reuse if given, otherwise into a new root. Status stays -1 until a loader has run, so
// each early exit reports failure along with the null result.
OBJ_Object* openNative(OBJ_Object* reuse, const char* name, OBJ_Object* storage, VXSTATUS* status) {
    VXSTATUS dummy;
    if (!status) status = &dummy;
    *status = -1;
    if (!storage || FLR_GetStorageType(storage) != FLR_KIND_FILE) return nullptr;
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(storage, spec.name);
    FLR_GetPath(storage, spec.folder);
    int32_t compressed = 0;
    if ((*status = SDF_PrepareFileToLoad(&spec, &compressed)) != 0) return nullptr;
    // An expanded copy lives as long as the storages that read from it.
    OBJ_Object* source = compressed ? FLR_CreateFileStorage(&spec, 0, 0) : storage;
    if (!source) return nullptr;
    if (compressed) FLR_SetFlags(source, FLR_FLAG_TEMPORARY);
    OBJ_Object* h = nullptr;
    OBJ_Object* root = nullptr;
    *status = -1;
    int32_t type = 0;
    uint8_t letter = 0;
    if (FLR_Open(source, FLR_READ | FLR_RANDOM, &h) == 0 && h) {
        uint8_t header[TFL_HEADER_SIZE];
        // Besides a valid file id, the sixth byte must be 'x' or 'X'; it later decides the
        // document's format.
        if (FLR_Read(h, header, TFL_HEADER_SIZE) == TFL_HEADER_SIZE && TFL_CheckFileId(header, &type) >= 0 &&
            (header[5] == 'x' || header[5] == 'X')) {
            letter = header[5];
            root = reuse ? reuse : DOC_CreateUnknown(name, source, DOC_ON_FILE);
            if (root && reuse) {
                // The caller's object needs a reference of its own to the source, because the one
                // from creation is released at the end.
                OBJ_AddReferenceTrace(source, VX_HERE);
                ISL_SetProperty(root, DOC_PROP_SOURCE, VXLPARAM(source));
            }
            if (root && makeStyleTables(root) == 0) {
                SDF_PrepareToLoadDas();
                *status = header[6] == 1 ? SDF_LoadSmurf(root, h, 1, 0) : SDF_LoadDasEntity(root, h, header[6]);
            }
        } else {
            *status = -1;
        }
        FLR_Close(h);
    }
    if (*status != 0 && root) {
        // Only a root created here is destroyed on failure; a reused one still belongs to the
        // caller.
        if (root != reuse) OBJ_DestroyObjectTrace(root, VX_HERE);
        root = nullptr;
    }
    if (root) {
        // Compression matters only for 'X': a compressed 'X' file gives kFmtNative74Z, while an
        // 'x' file gives kFmtNative either way.
        int32_t format = letter == 'X' ? (compressed ? kFmtNative74Z : kFmtNative74) : kFmtNative;
        ISL_SetProperty(root, DOC_PROP_FORMAT, format);
        ISL_SetProperty(root, DOC_PROP_SAVE_FORMAT, format);
        OBJ_AddReferenceTrace(storage, VX_HERE);
        // The target is the storage that was passed in, not the expanded copy, so the next save
        // goes to the user's file.
        ISL_SetProperty(root, DOC_PROP_TARGET, VXLPARAM(storage));
    }
    // Drops the reference from creation; from here the document's own references keep the expanded
    // copy alive.
    if (compressed) release(source);
    return root;
}

} // namespace vx::doc
