// The print library's module record and the routines its files share. Everything runs on
// the caller's user-interface thread; the record is not re-entrant, so every entry that
// starts or changes a run checks the busy flag first (see Guard).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/obj.h"
#include "vx/prn_state.h"
#include "vx/sel_os.h"

// The print run record the print sheet and the batch print dialog share.
typedef struct PRN_RunRecord {
    int32_t selectionMask;   // 36 marks an area print
    OBJ_Object* document;    // the root whose page range is remembered
    int16_t firstPage, lastPage;
    int32_t pageRange;
    int32_t showProgress;
} PRN_RunRecord;

struct CFG_PrintSettings;

// The entries the library's own files call.
VX_BEGIN_DECLS
VX_EXPORT int32_t iPRN_GetPrintInfo(PrintState* s, const struct CFG_PrintSettings* p);
VX_EXPORT int32_t iPRN_SetPrintInfo(const PrintState* s, struct CFG_PrintSettings* p);
VX_EXPORT int32_t iPRN_DeleteBannerInfo(PrintState* s);
VX_EXPORT int32_t iPRN_FreePrintContext(void);
VX_END_DECLS

namespace vx::prn {

enum : int32_t { kAreaMask = 36, kCancel = -2 };

struct Module {
    PRN_RunRecord run{};
    uint8_t* context = nullptr;      // the kept device mode (a named allocation)
    size_t contextSize = 0;
    int32_t busy = 0;                // a run is active: the abort procedure may re-enter us
    int32_t cells[4][4] = {};        // pages-per-sheet cells, left, right, top, bottom
    uint32_t documentId = 0;         // the run record's document's id: a freed root's address may come back
    int32_t area[4] = {};            // an area print's rectangle, left, right, top, bottom
    std::string lastOutput;          // the spool output of the run, for tests and the journal
    class JobFile* job = nullptr;    // the remote run's job file while its pages are written
};
Module& M();

// Entries refuse while a run is active (the abort procedure dispatches messages during
// a run); the refusal is journalled.
class Guard {
public:
    explicit Guard(const char* entry);
    ~Guard();
    bool refused() const { return refused_; }

private:
    bool refused_ = false;
};

PrintState* StateOf(OBJ_Object* state);
OBJ_Object* NewState(PrintState** out);
void DestroyState(OBJ_Object* state);
// Cut to the 84-character field and terminated.
void SetDocumentName(PrintState* s, const char* name);

// Local printing: the printer's device context for the state, one page, closing.
int32_t OpenPrinter(PrintState* s);
void ClosePrinter(PrintState* s);
int32_t PrintPageLocal(OBJ_Object* stateObj, int32_t mask, int32_t sheetCounter, int32_t pageCount,
                       SEL_UPDATE_Level* level);

// Banners. The place of a sheet's banner: page, number, pages, tile row and column.
struct BannerPlace {
    OBJ_Object* page;
    int32_t number, pages, row, column;
};
// Large-format tiling's variant: its own font size word and the header and footer distances.
struct BannerTiling {
    int32_t size;
    int32_t headerDistance, footerDistance;
};
// A cell text expanded and escaped for RTF.
std::string ExpandBannerText(const char* text, const BannerPlace& at);
int32_t BalanceBannerTexts(PrintState* s);
std::string BannerRtf(const PrintState* s, double width, double height, const BannerPlace& at, const BannerTiling* tiling);
// The sheet's banner layer (the state's), sized in points; none on failure. The owner is
// the state object the layer's map is bound for (another caller's record is not).
OBJ_Object* CreateBannerLayer(OBJ_Object* owner, PrintState* s, int32_t number, int32_t pages, int32_t row,
                              int32_t column, int32_t turned, int32_t width, int32_t height, int32_t xres, int32_t yres,
                              const BannerTiling* tiling);
// Header and footer heights in twips; -1 without a formatted text.
int32_t MeasureBanner(OBJ_Object* layer, int32_t* header, int32_t* footer);
void DestroyBannerLayer(PrintState* s);
// The Print settings' pages per sheet: 1, 2 or 4.
int32_t PagesPerSheet();

// Large-format tiling of the state's page; *tiled false when no size class fits.
int32_t PrintPageTiled(OBJ_Object* stateObj, SEL_UPDATE_Level* level, bool* tiled);
bool SwitchOrientation(PrintState* s, int16_t orientation);

// A job file for an outside program: lines written as "KEYWORD value" with every control
// character of a value made a blank, the page files this run made kept in memory.
std::string JobValue(const char* v);
class JobFile {
public:
    ~JobFile();
    bool Open(const std::string& folder);
    bool Line(const std::string& keyword, const std::string& value);
    void Page(const std::string& path);
    // Synced and moved to a fresh ".job" name: its path, or "" on failure.
    std::string Finish();
    void Discard();
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    std::vector<std::string> pages_;
};
// A program by absolute path with an argument vector; 0 started.
int32_t StartProgram(const char* program, const std::vector<std::string>& args);
// One page of a remote (kind 2) or network-service (kind 3) device; 0, -1 or -2.
int32_t RemotePage(OBJ_Object* stateObj, JobFile* job, int32_t pageNumber, int32_t pages, SEL_UPDATE_Level* level);
bool WriteJobHeader(JobFile& job, const PrintState* s);
// The page through a view of the state's own, never the document window's: every layer's
// map at the scale, aspect and rotation with the page window's corner at the display
// origin, the window's colours and visibility. The display size through width and height.
bool StateView(OBJ_Object* stateObj, OBJ_Object* page, const MPL_Rect& window, double scale, double aspect,
               int32_t rotation, int32_t* width, int32_t* height);
std::string JobFolder();
// The page's first raster layer (kind 1 or 10), whose header the page files copy.
OBJ_Object* FirstRaster(OBJ_Object* page);
// The layers a print places on its sheet, from nullptr: the page's children, then its
// watermark, which is no child of the page and measures in its own work units.
OBJ_Object* NextPlacedLayer(OBJ_Object* page, OBJ_Object* layer);
bool IsWatermarkOf(OBJ_Object* page, OBJ_Object* layer);

// A fax run over the window's current page or a range; the job path through jobPath.
// With banner set each fax page carries the banner the WATERMARK settings name; with tile
// set a page larger than a fax page goes as tiles.
int32_t FaxRun(OBJ_Object* docwin, bool range, int32_t first, int32_t last, int32_t quality, bool banner, bool tile,
               std::string* jobPath);

// The page loop of every run; the print type of an API print (0 otherwise).
int32_t PageLoop(OBJ_Object* stateObj, int32_t printType, int32_t mask);

// The current device mode: the kept one, or a fresh block for the configured printer that
// the caller frees (fresh set). Size through *size.
uint8_t* CurrentDevMode(const std::string& device, size_t* size, bool* fresh);
void KeepDevMode(uint8_t* block, size_t size);
std::string ConfiguredDevice();
std::string ConfiguredPort();

} // namespace vx::prn
