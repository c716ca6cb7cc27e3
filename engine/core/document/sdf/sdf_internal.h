// What the save, native file and list modules share: the one save discipline, the flag
// and colour mappings of the files, and the module state of the native file.
#pragma once

#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/sdf.h"

struct Header;
struct EEL_TEMPSTYLES;

#include <cstdint>
#include <string>
#include <vector>
#include "vx/fmt.h"

namespace vx::doc {

constexpr int32_t kFmtDas = FMT_MPAGE_DAS;
constexpr int32_t kFmtNative = FMT_MPAGE_SMF_V30;
constexpr int32_t kFmtTiffPages = FMT_MPAGE_TIFF;
constexpr int32_t kFmtDcx = FMT_MPAGE_DCX;
constexpr int32_t kFmtList = FMT_MPAGE_SET;
constexpr int32_t kFmtCompList = FMT_MPAGE_KZOPAGE;
constexpr int32_t kFmtEachOwn = FMT_DOCUMENT_PACKAGE;
constexpr int32_t kFmtVad = FMT_MPAGE_VAD_MULTIPAGE;
constexpr int32_t kFmtPdfRawFirst = FMT_MPAGE_PDFRAW;
constexpr int32_t kFmtPdfRawLast = FMT_MPAGE_PDFLZW;
constexpr int32_t kFmtNative74 = FMT_MPAGE_SMF_INTERNAL;
constexpr int32_t kFmtNative74Z = FMT_MPAGE_SMF_LZ77;
constexpr int32_t kFmtPdfVector = FMT_PDF;
constexpr int32_t kFmtPostScript = FMT_PS;
constexpr int32_t kFmtDs2 = FMT_DS2;
constexpr int32_t kFmtS3d = FMT_ACIS_S3D;
constexpr int32_t kFmtAutotrol = FMT_MPAGE_ATTC_DC;

// The one way every writer replaces a file: the new bytes go to a file made exclusively in
// the target's folder (".<target>.~<pid>.<8 hex>.TMP", never opened through a link; a
// linked target's folder is where the link points), closed when complete, synced and
// renamed over the target, which keeps its permissions. Dropped without commit, the
// temporary is deleted and the target is left as it was; begin removes the temporaries
// that killed saves of the same user left in the folder.
class SaveTarget {
public:
    SaveTarget() = default;
    ~SaveTarget();
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    // 0; DOC_SAVE_NOT_WRITABLE when the target exists and cannot be written or its folder
    // takes no new file; -1 when no temporary name can be made.
    int32_t begin(const FLR_FileSpec& target);
    int32_t begin(OBJ_Object* targetStorage);
    // A new file storage over the temporary (the caller's reference).
    OBJ_Object* storage() const;
    // The temporary opened for writing (random access); NULL on failure.
    OBJ_Object* open() const;
    const FLR_FileSpec& temp() const { return temp_; }
    const FLR_FileSpec& target() const { return target_; }
    bool existed() const { return existed_; }
    // 0 once the temporary is the target; -1 (temporary deleted, target untouched).
    int32_t commit();
    void abandon();

private:
    FLR_FileSpec target_{};
    FLR_FileSpec temp_{};
    std::string realTarget_;
    bool existed_ = false;
    bool pending_ = false;
};

// The position of a file storage, -1 on failure; a move to an absolute position.
int64_t fileTell(OBJ_Object* h);
bool fileSeekTo(OBJ_Object* h, int64_t at);
// A tag with no data, a 16-bit and a 32-bit value.
VXSTATUS writeTag0(OBJ_Object* h, int32_t tag);
VXSTATUS writeTag16(OBJ_Object* h, int32_t tag, int32_t v);
VXSTATUS writeTag32(OBJ_Object* h, int32_t tag, int32_t v);

// The target file spec of an object's target storage (property 136); false when it has
// none or it is not a file.
bool targetSpec(OBJ_Object* object, FLR_FileSpec& spec);

// Attribute flags to and from the files' bit order; `wide` keeps 0x100 and 0x200 too.
uint16_t flagsToFile(uint32_t flags, bool wide);
uint32_t flagsFromFile(uint16_t bits, bool wide);

// A raster header's description text as a copy of `text` (removed for none).
void setHeaderText(struct ::Header* header, const char* text);

// Whether a plug-in library's entry can be called (the library loads and exports it).
bool entryBound(int32_t library, const char* entry);

// Module state of the native file.
struct NativeState {
    int32_t dispRect[4];
    bool dispFound;
    int16_t activePage;
    int32_t version;  // of the file being read
    bool exporting;   // saved objects keep their storages and state
    bool noteOnce;
};
NativeState& native();

// The temporary style list of one native file write and the two blocks that come from it:
// the parameter tables and the embedded font list, each named in the file-level header.
class NativeBlocks {
public:
    NativeBlocks() = default;
    NativeBlocks(const NativeBlocks&) = delete;
    NativeBlocks& operator=(const NativeBlocks&) = delete;
    ~NativeBlocks();
    // false when the list could not be made; the 7.4 versions (below 0x30) carry no block.
    bool begin(int32_t version);
    // Tags 70 to 72 and 74 to 76, their offsets 0 until the blocks are written.
    VXSTATUS writeRefs(OBJ_Object* handle);
    // The parameter tables, then the font list, each as tag 73, with their offsets patched.
    VXSTATUS writeBlocks(OBJ_Object* handle, OBJ_Object* root);

private:
    ::EEL_TEMPSTYLES* list_ = nullptr;
    int64_t fontRefs_ = -1, paramRefs_ = -1;
};

// The seventh and eighth style lists of a root's style tables, made when missing (the
// parameter tables of a native file are read into them); false when memory runs out.
bool ensureTableLists(OBJ_Object* root);

// The entity writer: the document entity of a document or page on an open handle.
VXSTATUS writeDocumentEntity(OBJ_Object* object, OBJ_Object* handle, const FLR_FileSpec& spec);

// The folder, name and volume parts of a storage.
std::string storageFolder(OBJ_Object* storage);
std::string storageName(OBJ_Object* storage);

} // namespace vx::doc

namespace vx::doc {
// A native file (plain or compressed) as a document tree below `reuse` or a new
// placeholder; NULL with the reader's code in `status`.
OBJ_Object* openNative(OBJ_Object* reuse, const char* name, OBJ_Object* storage, VXSTATUS* status);
} // namespace vx::doc

namespace vx::doc {
// DOC_Validate selectors 0 to 4.
VXLPARAM saveValidation(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b);
// The list writers (sdf_lists.cpp).
VXSTATUS saveRootDas(OBJ_Object* object);
VXSTATUS saveCompList(OBJ_Object* object);
} // namespace vx::doc

// The save's internal steps, named as the engine names them.
extern "C" {
VXSTATUS DOC_SaveLayer(OBJ_Object* layer);
VXSTATUS DOC_WriteLayerFile(OBJ_Object* layer);
VXSTATUS DOC_CommitSaveTargets(OBJ_Object* object, int32_t mode);
VXSTATUS DOC_AfterSave(OBJ_Object* object);
VXSTATUS SDF_WritePDFRasterPages(OBJ_Object* object, int32_t confirm);
}

namespace vx::doc {
// A merged document prepared for its save: each page's first layer takes the text of the
// same page before the merge, the title comes from the target file, and in a "das" save
// every layer gets a file of its own numbered over all pages.
void prepareMerged(OBJ_Object* doc, const std::vector<std::string>& texts);
} // namespace vx::doc
