// Helpers the opening modules share: page names and the builders of container files.
#pragma once

#include "vx/obj.h"
#include "vx/msg.h"

#include <cstdint>
#include <string>
#include "vx/fmt.h"

namespace vx::doc {

constexpr int32_t kFormatMultiImage = FMT_MPAGE_TIFF;
constexpr int32_t kFormatDcxContainer = FMT_MPAGE_DCX;
constexpr int32_t kFormatChainedImages = FMT_MPAGE_FXS;

// The document's name followed by a message's numbered suffix; the whole suffix is kept and
// the name is cut so that both fit in 80 characters.
void pageName(const char* document, MSGID suffix, int32_t number, char* out);

// The document of a container file, one page per image on a storage of that image's bytes;
// NULL when the file cannot be read or holds no image.
OBJ_Object* containerDocument(OBJ_Object* reuse, const char* name, const char* display,
                              OBJ_Object* storage, int32_t format);

// Whether the file's pages come from a count of its own (drawings, exchange and session
// files; the drawing formats only when the File settings ask for their pages).
bool hasFormatPages(int32_t format);
// Those pages as a document; NULL with *single set when the file is to open as one page,
// NULL alone when it cannot be opened.
OBJ_Object* formatPages(OBJ_Object* reuse, const char* name, const char* display, OBJ_Object* storage,
                        int32_t format, bool* single);

// Files opened through another file (PDF and Illustrator through PostScript, progressive
// JPEG through a bitmap, a job ticket through its segments) and DS2 documents. NULL when
// the file cannot be opened so: these files have no single-page road.
bool opensThroughAnother(int32_t format);
OBJ_Object* openThroughAnother(OBJ_Object* reuse, const char* name, const char* display, OBJ_Object* storage,
                               int32_t format, int32_t flag);

// Whether the memory limit forbids opening the file (logged, and the clients told).
bool openRefusedForMemory(OBJ_Object* reuse, OBJ_Object* storage, int32_t format, const char* display);

// The save format of a raster read in the given format: the read-only families are written
// as FileNet Group 4.
inline int32_t rasterSaveFormat(int32_t format) {
    constexpr int32_t kFileNetG4 = 0x907;
    return (format & 0xFF00) == 0xD00 || (format & 0xFF) == 10 ? kFileNetG4 : format;
}

// A reader that meets an error clears the show bit so that the rest of its load only
// logs; the outermost open or load gives the bit back when it ends.
class ShowBitScope {
public:
    ShowBitScope();
    ~ShowBitScope();
    ShowBitScope(const ShowBitScope&) = delete;
    ShowBitScope& operator=(const ShowBitScope&) = delete;

private:
    bool outer_;
    bool shown_;
};

// The header line of an index file: entries, lines to skip, and the name column.
constexpr int32_t kIndexMaxValues = 20;
struct IndexHeader {
    int32_t entries, skip;
    int32_t nameStart, nameWidth;
};
// False for a line that cannot be taken apart: more than 20 further values or widths, or
// a name column that is none of the columns.
bool parseIndexHeader(const char* line, IndexHeader& header);
// The file name (at most 12 characters) and folder of an entry line; false without a name.
bool indexEntry(const char* line, const IndexHeader& header, std::string& folder, std::string& name);

} // namespace vx::doc
