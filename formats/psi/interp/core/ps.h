// The PostScript interpreter's base: cells, memory, stacks, streams and the scanner.
// Interpreter routines report failure through the context's error word (PS_SetError) and a
// non-zero result; nothing unwinds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- cells ----
enum PsType : uint8_t {
    PS_TNULL = 0, PS_TINT = 1, PS_TREAL = 2, PS_TBOOL = 3, PS_TOPER = 4, PS_TMARK = 5,
    PS_TFILE = 6, PS_TSAVE = 7, PS_TSTOP = 8, PS_TARRAY = 10, PS_TDICT = 12, PS_TNAMEREF = 13,
    PS_TNAME = 14, PS_TSTRING = 15, PS_TPATH = 16, PS_TGSTATE = 17, PS_TBOS = 18, PS_TREF = 19,
    PS_TDATA = 20
};
enum : uint8_t { PS_AEXEC = 0x80, PS_ARUN = 0x40, PS_AACCESS = 0x30 };
enum { PS_NAME_MAX = 47 };

#pragma pack(push, 4)
struct PsObject {
    uint8_t type;
    uint8_t attr;
    int16_t level;
    int32_t length;
    int32_t extra;
    union {
        int32_t i;
        float r;
        char text[48];
        unsigned char bytes[48];
        int32_t ref[2];
    } v;
};
#pragma pack(pop)
static_assert(sizeof(PsObject) == 60, "a cell is 60 bytes");

struct PsDict;
struct PsStream;
struct PsHashTable;

// Pointers live unaligned in the value; read and write them through memcpy.
void* PS_Ptr(const PsObject* o);
void PS_SetPtr(PsObject* o, const void* p);
inline PsDict* PS_DictOf(const PsObject* o) { return static_cast<PsDict*>(PS_Ptr(o)); }
inline PsObject* PS_ArrayOf(const PsObject* o) { return static_cast<PsObject*>(PS_Ptr(o)); }
inline PsStream* PS_StreamOf(const PsObject* o) { return static_cast<PsStream*>(PS_Ptr(o)); }

void PS_MakeInteger(PsObject* o, int32_t v);
void PS_MakeReal(PsObject* o, double v);
void PS_MakeBoolean(PsObject* o, int32_t v);
void PS_MakeMark(PsObject* o, int32_t kind);
void PS_MakeNull(PsObject* o);
void PS_MakeStopMarker(PsObject* o);
void PS_MakeOperator(PsObject* o, int32_t index);
void PS_MakeFile(PsObject* o, PsStream* s);
void PS_MakeSave(PsObject* o, int32_t level);
void PS_MakeGState(PsObject* o, void* g);
void PS_MakeString(PsObject* o, const void* bytes, int32_t length);
void PS_MakeName(PsObject* o, const char* text, int32_t length = -1);
void PS_MakeNameRef(PsObject* o, const char* interned, int32_t length);
void PS_MakeIndirectRef(PsObject* o, const char* text);
void PS_MakeIndirectRef(PsObject* o, int32_t number, int32_t generation);
void PS_MakeStreamData(PsObject* o, const void* data, int32_t count);
void PS_MakePdfStream(PsObject* o, int32_t count, int32_t start, PsStream* s);
int PS_MakeArray(PsObject* o, int attr, int32_t n);
int PS_MakeDict(PsObject* o, int32_t capacity);
void PS_IntToReal(PsObject* o);
const char* PS_TypeNameText(int type);

int PS_ArrayGet(const PsObject* a, int32_t i, PsObject* out);
int PS_ArrayPut(const PsObject* a, int32_t i, const PsObject* v);
int PS_ArrayInterval(const PsObject* a, int32_t start, int32_t count, PsObject* out);
int PS_ArrayPutInterval(const PsObject* dst, const PsObject* src, int32_t index);
int PS_SameObject(const PsObject* a, const PsObject* b);

// ---- hash tables, dictionaries, names ----
struct PsHashNode { PsHashNode* next; void* key; };
struct PsHashTable {
    int32_t count;
    int32_t buckets;
    PsHashNode** heads;
    int32_t iterBucket;
    PsHashNode* iterNode;
    PsHashNode* (*allocNode)();
    void (*freeNode)(PsHashNode*);
    void* (*copyKey)(void*);
    void (*releaseKey)(void*);
    uint16_t (*hash)(const void*);
    int (*equal)(const void*, const void*);
};
uint16_t PS_PearsonHash(const void* bytes, size_t n);
// Sets the six functions of a table as the name pool's (pool 1) or a dictionary's are made.
void PS_TableFunctions(int pool, PsHashTable* t);
PsHashTable* PS_HashNew(int32_t buckets, PsHashNode* (*alloc)(), void (*free)(PsHashNode*),
                        void* (*copy)(void*), void (*release)(void*),
                        uint16_t (*hash)(const void*), int (*equal)(const void*, const void*));
int32_t PS_HashCount(const PsHashTable* t);
void* PS_HashInsert(PsHashTable* t, void* key, int replace);
int PS_HashRemove(PsHashTable* t, const void* key);
void* PS_HashFind(const PsHashTable* t, const void* key);
void PS_HashRewind(PsHashTable* t);
void* PS_HashNext(PsHashTable* t);
void* PS_HashAt(PsHashTable* t, int32_t i);

struct PsDict {
    int16_t capacity;  // grows, never limits; 32,767 at most in this word
    int16_t level;
    int16_t global;
    int32_t capacityWide;  // the real maxlength when it passes 16 bits
    PsHashTable* table;
    int32_t access;        // the body's access bits (0x30 of an attribute byte)
};
int PS_DictGet(PsDict* d, const PsObject* key, PsObject* out);
int PS_DictGetStr(PsDict* d, const char* key, PsObject* out);
int PS_Load(const PsObject* key, PsObject* out);
int PS_LoadStr(const char* key, PsObject* out);
int PS_DictPut(PsDict* d, const PsObject* key, const PsObject* value);
int PS_DictUndef(PsDict* d, const PsObject* key);
int PS_DictCopyAll(PsDict* dst, PsDict* src);
int PS_DictGetByIndex(PsDict* d, int32_t i, PsObject* out);
int32_t PS_DictLength(const PsDict* d);
int32_t PS_DictMaxLength(const PsDict* d);
PsObject* PS_SystemDict();
// Runs the built-in procedures a deferred start left, as the start would have: called where
// a program may look beyond the operators (content runs, procedures, lookups that miss).
int PS_EnsureBuiltins();
// systemdict's entry `key`, with the built-in procedures in place.
int PS_SystemDictGet(const char* key, PsObject* out);
int PS_InitNameTable();
const char* PS_InternName(const char* text, int add);
int PS_InitStdFiles();
int PS_ReleaseStdFiles();
int PS_OpenFileObject(PsObject* out, const char* name, const char* mode);
// Where a document's program may read: the document, its folder and the fonts folder, by
// names without ".." components. 0 and the path to open in out (room: 1024), else 1.
int PS_ConfineReadName(const char* name, int32_t length, char* out);
void PS_SetFileFolders(const char* documentPath, const char* fontsFolder);
// The interpreter's own temporary files (at most PS_TEMP_FILES at a time, in the engine's
// temporary folder, deleted at the end of the job). They are the only files PS_DeleteFile and
// PS_RenameFile reach: any other name is invalidfileaccess; a failing deletion or rename
// undefinedfilename. A rename keeps the file in its folder under a new plain name and never
// replaces a file. out: room for 512 bytes.
enum { PS_TEMP_FILES = 16 };
int PS_MakeTempFile(const char* extension, char* out);
int PS_IsTempFile(const char* name);
int PS_DeleteFile(const char* name);
int PS_RenameFile(const char* from, const char* to);
void PS_DeleteTempFiles();
int PS_CheckReadable(PsStream* s);
int PS_CheckWritable(PsStream* s);
void PS_WriteStdout(const void* bytes, int32_t n);

// ---- raw blocks and managed objects ----
void* PS_Malloc(size_t n);
void* PS_Calloc(size_t n);
void* PS_MallocOwned(size_t n);
void* PS_Realloc(void* block, size_t n);
void* PS_ReallocBlock(void* block, size_t n);
void PS_Free(void* block);
// Test hook: sees every request the raw layer makes of the core (count, element size).
extern void (*PS_AllocObserver)(size_t count, size_t size);

struct PsManaged {
    int32_t size;
    int32_t references;
    int32_t levelTag;
    int32_t onStreamList;  // which of the two object lists holds it
    void (*destructor)(PsManaged*);
    PsManaged* prev;
    PsManaged* next;
};
PsManaged* PS_NewObject(size_t size, void (*destructor)(PsManaged*));
PsManaged* PS_NewStreamObject(size_t size, void (*destructor)(PsManaged*));
void PS_AddRef(void* object);
int PS_ReleaseStream(void* object);
void PS_FreeObject(void* object);
int PS_IsLive(const void* object);
int PS_IsLiveStream(const void* object);
void PS_ResetObjectList();
void PS_DestroyAllObjects();
int32_t PS_LiveObjectCount();

void* PS_VMAlloc(size_t n);
void PS_VMFreeAbove(int32_t mark);
void PS_VMFreeAll();
// The block for a copied start's VM of `n` bytes, the process's rather than the job's: the
// arena a job of this size left at its end, else a new one (NULL when none can be had).
void* PS_VMTakeArena(size_t n);
// Counts the frees of VM in this process: what was kept by a VM address is good while the count
// stays the same.
uint64_t PS_VMFreeCount();
// Records a block of the context's arena as PS_VMAlloc would have recorded it; 0 done.
int PS_VMRecordBlock(int global, void* address, int32_t size);
int PS_VMIsGlobal(const void* address);
int32_t PS_Save();
int PS_RestoreTo(int32_t level);
int32_t PS_CurrentLevel();
void PS_BeginTempVM(int32_t* word);
void PS_FreeTempVM();
void PS_EndTempVM(int32_t word);
int PS_SelectFontDirectory();
// The current level's global flag and the allocation mode that VM and currentglobal use.
void PS_SetVMGlobal(int32_t global);
void PS_RecordCellUndo(PsObject* cell);
void PS_RecordRemoveUndo(PsDict* d, PsObject* pair);
void PS_RecordReinsertUndo(PsDict* d, PsObject* pair, PsHashNode* node);

struct PsVMBlock {
    PsVMBlock* next;
    void* address[256];
    int32_t size[256];
};
struct PsVMChunk;
struct PsVMRecords {
    int64_t bytes;
    int32_t count;
    int32_t maximum;
    PsVMBlock* head;
    PsVMBlock* tail;
    PsVMChunk* chunks;  // the newest of the blocks small VM blocks are cut from, in order
};

// ---- stacks and lists ----
struct PsStack {
    PsObject* base;
    PsObject* limit;
    PsObject* top;
    int32_t maxCells;
    int32_t overflowError;
};
int PS_StackGrow(PsStack* s, int32_t needed);
// The push that grows the stack or reports its overflow; PS_StackPush's own way when neither.
int PS_StackPushGrowing(PsStack* s, const PsObject* o);
// Every operator and name lookup goes through these: inline.
inline int32_t PS_StackCount(const PsStack* s) { return s->base ? int32_t(s->limit - s->top) : 0; }
inline PsObject* PS_StackAt(const PsStack* s, int32_t n) {
    if (n < 0 || n >= PS_StackCount(s)) return nullptr;
    return s->top + n;
}
// A cell's copy in spans (16 bytes at 0 and 16, 12 at 32, 16 at 44) that each lie within one
// span of a cell written by this copy or by a plain one (16 bytes at 0, 16, 32 and 44): a
// cell is read just after it is written, step after step, and a read that spans two writes
// waits until both reach the cache.
inline void PS_CopyCell(PsObject* to, const PsObject* from) {
    static_assert(sizeof(PsObject) == 60, "a cell is 60 bytes");
    auto* d = reinterpret_cast<unsigned char*>(to);
    const auto* s = reinterpret_cast<const unsigned char*>(from);
    std::memcpy(d, s, 32);
    std::memcpy(d + 32, s + 32, 12);
    std::memcpy(d + 44, s + 44, 16);
}
inline int PS_StackPush(PsStack* s, const PsObject* o) {
    if (s->top == s->base || !s->base || (s->maxCells > 0 && PS_StackCount(s) >= s->maxCells))
        return PS_StackPushGrowing(s, o);
    PS_CopyCell(--s->top, o);
    return 0;
}
void PS_ExecStackDrop(PsStack* s, int32_t n);
inline void PS_ExecStackPopOne(PsStack* s) {
    if (PS_StackCount(s) > 0) ++s->top;
}
void PS_RollCells(PsObject* top, int32_t n, int32_t j);
void PS_ExecStackRoll(PsStack* s, int32_t n, int32_t j);
// Copies up to count cells, from the one `start` places below the top towards the top; the
// number copied.
int32_t PS_CopyCells(const PsStack* s, int32_t start, int32_t count, PsObject* destination);
void PS_StackFree(PsStack* s);

struct PsList {
    PsManaged header;
    int32_t itemSize;
    int32_t pointerItems;
    void (*itemDestructor)(void*);
    int32_t capacity;
    int32_t count;
    unsigned char* items;
};
PsList* PS_NewList(int32_t itemSize, void (*destructor)(void*));
PsList* PS_NewReleasingList();
int PS_ListPush(PsList* l, const void* item);
int PS_ListPop(PsList* l);
void PS_ListPopAll(PsList* l);
// Inline: the current save level and graphics state are found through them at every operator.
inline int32_t PS_ListCount(const PsList* l) { return l ? l->count : 0; }
inline void* PS_ListItemAt(const PsList* l, int32_t n) {
    if (!l || n < 0 || n >= l->count) return nullptr;
    unsigned char* p = l->items + size_t(l->count - 1 - n) * size_t(l->itemSize);
    if (l->pointerItems) {
        void* v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return p;
}
inline void* PS_ListLast(const PsList* l) { return PS_ListItemAt(l, 0); }
// The address just behind a managed object's header (a graphics state's data).
void* PS_ListItemData(void* object);

int PS_Pop(int32_t n);
int PS_Push(const PsObject* o);
int PS_GetOperand(PsObject** out, int32_t depth);
int PS_GetTypedOperand(uint32_t mask, PsObject** out, int32_t depth);
int PS_CheckType(uint32_t mask, const PsObject* o);
uint32_t PS_TypeMaskBit(const PsObject* o);

// ---- errors ----
enum PsError {
    PSE_NONE = 0, PSE_CONFIGURATIONERROR = 1, PSE_DICTFULL, PSE_DICTSTACKOVERFLOW,
    PSE_DICTSTACKUNDERFLOW, PSE_EXECSTACKOVERFLOW, PSE_INTERRUPT, PSE_INVALIDACCESS,
    PSE_INVALIDCONTEXT, PSE_INVALIDEXIT, PSE_INVALIDFILEACCESS, PSE_INVALIDFONT, PSE_INVALIDID,
    PSE_INVALIDRESTORE, PSE_IOERROR, PSE_LIMITCHECK, PSE_NOCURRENTPOINT, PSE_RANGECHECK,
    PSE_STACKOVERFLOW, PSE_STACKUNDERFLOW, PSE_SYNTAXERROR, PSE_TIMEOUT, PSE_TYPECHECK,
    PSE_UNDEFINED, PSE_UNDEFINEDFILENAME, PSE_UNDEFINEDRESOURCE, PSE_UNDEFINEDRESULT,
    PSE_UNMATCHEDMARK, PSE_UNREGISTERED, PSE_VMERROR, PSE_SYSMEM
};
const char* PS_ErrorName(int code);
void PS_SetError(int code);
void PS_FatalError(int code);

// ---- the device description ----
enum { PS_PALETTE_MAX = 258, PS_STD_FONTS = 14, PS_DEFAULTS_LINE_MAX = 256 };
enum : uint32_t { PS_DEV_FONTS = 0x20000, PS_DEV_TEXT = 0x40000 };
struct PsDevice {
    int32_t xResolution, yResolution;
    int32_t flipHeight;         // 0: no flip
    int32_t paintColorModel;    // 2 RGB, 3 CMYK, 4 gray
    int32_t imageColorModel;
    int32_t paletteCount;
    uint16_t (*palette)[4];     // the module's table of PS_PALETTE_MAX entries
    int32_t largestDash;
    int32_t widestPen;
    int32_t clipMode;
    float pageBox[4];           // x, y, width, height
    uint32_t flags;
    float flatness;
    int32_t stdFontCount;
    const char* stdFontNames[PS_STD_FONTS];
    int32_t imageCounters[2];
};
// The palette request of device code 3.
struct PsPaletteRequest {
    int32_t count;
    uint16_t (*table)[4];
    PsDevice* device;
};
// The defaults file's line readers, over text of one line.
int PS_ReadDefaultsLine(PsStream* s, char* line);  // line: PS_DEFAULTS_LINE_MAX + 1 bytes; 0 at the end
int PS_DefaultsIsComment(const char* line);
int32_t PS_DefaultsInteger(const char* line);
int32_t PS_DefaultsColorModel(const char* line);
int PS_DefaultsYes(const char* line);
int32_t PS_DefaultsQuad(const char* line, uint16_t out[4]);
void PS_DefaultsBox(const char* line, float out[4]);
int PS_ParseDeviceDefaults(PsStream* s, PsDevice* d);
int PS_ReadDeviceDefaults(const char* fileName);
int PS_LoadDeviceDefaults(const char* fileName);

// ---- the context ----
struct PsSaveLevel;
struct PsUndoEntry;
struct PsContext {
    int32_t limits[4];         // set by the driver; the fourth is the execution step budget
    void* driverPage;          // the driver's page record; bit 0 of its first byte stops steps
    void* driverFields[16];    // the output driver's and the PDF reader's own words
    int32_t customFont;        // the fonts folder has "ps_custom" (PostScript jobs)
    int32_t fontLock;          // non-zero: restore does not select the font again
    int32_t streamObjects;
    int32_t error;
    int32_t latchOn;
    int32_t latched;
    int32_t mode;              // 0, 1 PostScript; 2, 4 PDF objects; others PDF
    int32_t dictNesting;
    int32_t fontFlags;
    uint8_t pdfObjState[2];
    int32_t refSwitch;
    int32_t imageFlags;
    int32_t imageMask;         // 1 while imagemask runs
    int32_t pdfStreamLength;
    int32_t immediateName;
    int32_t initialising;
    int32_t allocIndex;
    int32_t allocMode[2];      // selected by allocIndex; 0 local
    int32_t restoring;
    PsHashNode* keptNode;
    PsVMRecords vmGlobal, vmLocal;
    void* vmArena;             // the block holding a copied start's VM blocks, or NULL
    int64_t vmArenaBytes;
    PsList* saveLevels;
    PsStack ostack, dstack;
    PsHashTable* names;
    PsStream* stdFiles[3];
    int32_t separateStreams;
    int32_t scopeFlag;
    struct PsExecStack* psExec;
    struct PsExecStack* pdfExec;
    int32_t stepCounter;       // step of the current run
    int64_t totalSteps;        // over the context's life
    int64_t deadlineMs;        // steady-clock milliseconds; 0 none; past it: timeout
    int64_t stepLimit;         // total steps past which runs end with timeout; 0 none
    int32_t currentOperator;
    int32_t stoppedSlot;       // operator slot of `stopped`, -1 when not registered
    int32_t quitSlot;
    int32_t randomSeed;        // rand, srand, rrand
    int32_t imageFill;         // non-zero keeps setimagefill
    int32_t beginCount;        // every begin, never decremented
    int32_t printDepth;        // nesting of == inside arrays
    int32_t probeFlag;         // an operator probes for an optional operand
    int32_t globalStoreCheck;  // limitaccess: store of local values into global dictionaries
    // A PDF start leaves the built-in procedures to the first program that may need them;
    // they then run in the mode and allocation mode the start had.
    int32_t builtinsPending;
    int32_t builtinsMode;
    int32_t builtinsAlloc[3];  // allocIndex and both allocation modes
    int32_t pageCount;
    int32_t paletteLayout[3];  // cubeSize, cubeLevels, grayRampSize of the palette built at start
    int32_t pdfState;          // 0x1 stop the content, 0x2 a filtered stream is starting
    int32_t patternPainting;
    // The pattern cell being painted, read by the driver: the flag, the two repetition counts
    // (rows first for PostScript tiling), the device steps and the cell name (PDF only).
    int32_t patternCell;
    int32_t patternCounts[2];
    float patternSteps[2];
    // Device displacement of one step of the second count, then of the first: the driver
    // repeats the cell from where it was painted.
    float patternVectors[4];
    char patternName[21];
    int32_t fillAndStroke;     // a PDF operator fills and strokes: the polygon carries the outline colour
    int32_t pageRotation;      // degrees, kept by the PDF page run
    int32_t errorTrap;         // errortrap's integer; read by nothing
    int32_t signalError;       // signalerror sets it; read by nothing
    int32_t imageFillSet;      // setimagefill sets it; read by nothing
    int32_t serialNumber;      // nothing in the system sets it
    int32_t (*realTimeClock)();  // host callbacks; absent: the clocks answer 0
    int32_t (*userTimeClock)();
    PsDevice device;
    int (*deviceCall)(int32_t code, void* request);  // answer non-zero: the request failed
    // Document facts the page index finds.
    int32_t dscConforming;
    int32_t boundingBoxPresent;
    float boundingBox[4];
    float mediaWidth, mediaHeight;
    int32_t specialPageOrder;
    int32_t printerDriver;
    char currentFile[256];     // the file being interpreted (PS_SetCurrentFile)
    void (*progress)();        // its progress callback
    int32_t startOffset;       // non-zero: run of the current file takes the page's ranges
    int32_t pageNumber;        // the page those ranges are for
    void* pageSource;          // the driver's page index of the current file, or NULL
    char documentPath[1024];   // the document being interpreted; reads are confined beside it
    char fontsFolder[1024];    // the engine's fonts folder (ps_custom lies in it)
    // Fill-rule resolution: the polygon map may be used; its point limit (0 none, N: not for
    // N points or more, -N: such polygons go out unresolved); every polygon unresolved.
    int32_t polyResolution;
    int32_t polyPointLimit;
    int32_t polyUnresolved;
    int32_t widthMeasuring;    // a string-width measurement is running: no font re-selection
    int64_t fillWork;          // work of the current fill or stroke's rule resolution
    void* pdfGStates;          // the PDF runs' 32 graphics-state records, and the one in use
    int32_t pdfGStateIndex;
    float pageWidth, pageHeight;  // points; 0 0 not known yet
    float pageSizeSource;         // 2.0: set by setpagedevice
    void* tempFiles;              // the table of the job's own temporary files, or NULL
    void* documentStorage;        // the PDF reader's open handle on documentPath, or NULL
    // Colour management of images (the file settings' switch) and the Lab space the PDF
    // set-up installed: white point, a and b ranges, XYZ to linear sRGB.
    int32_t colorManaged;
    void* cmykTransform;          // the document's CMYK to output transform, or NULL
    void* imageTransform;         // the current image's own ICC transform, or NULL
    void* outputProfile;          // the document's output profile for embedded ones, or NULL
    void* calOutputProfile;       // the output profile calibrated RGB colours go to, or NULL
    int32_t renderingIntent;
    int32_t imagesPrescanned;     // image rasters come from the document's pre-scan
    int32_t labSet;
    float labWhite[3];
    float labRange[4];
    double labMatrix[9];
    int32_t inForm;               // a form XObject is being drawn
    PsObject lastFont;            // definefont's last font; read by nothing
    int32_t fontDefined;          // definefont has defined a font
    int32_t documentRun;          // run has opened the document itself: the job reached its pages
    // Each low dictionary-stack slot's bucket heads, as found for the dictionary it held while
    // no VM was freed: a dictionary's table and heads never move, so the lookup of every
    // executed name reads the heads beside the stack cell instead of through dictionary and table.
    struct DictHeads {
        const PsDict* dict;
        PsHashNode* const* heads;
        uint64_t frees;
        int32_t mask;
    } dictHeads[32];
};
extern PsContext* g_ps;
extern PsDevice* g_psDevice;
PsContext* PS_NewContext();
void PS_EndContext(PsContext* c);
// The start of a job over a context the driver allocated zeroed: argv[0] the start-up file,
// argv[1] the document. 0 started; 1 (fatal message 2) without arguments.
int PS_InitInterpreter(PsContext* c, int32_t argc, const char* const* argv);
// The state the built-in definitions leave on a fresh start, kept from the first start that
// ran them and copied into later ones. PS_StartFromCopy: 0 when the copy is in place (the
// definitions must not run again). The capture pair brackets a start that runs them.
int PS_StartFromCopy();
void PS_StartCaptureBegin();
void PS_StartCaptureEnd(int failed);
// Off: every start runs the definitions, and the kept states go (and whether an image was
// asked for: on again, the next start looks for one as a process's first does). The number kept.
void PS_SetStartCopies(int on);
int32_t PS_StartCopyCount();
// The kept starts in a file, for later processes: PS_UseStartImage takes those of the file at
// path when it was made from this build's definitions and layouts (the number taken; 0 and
// nothing changed otherwise); PS_KeepFirstStart makes the process's first start keep one too;
// PS_WriteStartImage writes every kept start another process can take (0 written).
int32_t PS_UseStartImage(const char* path);
int32_t PS_UseStartImageBytes(const void* bytes, size_t n);  // the same from bytes in memory
void PS_KeepFirstStart(int on);
// PS_UseStartImage at a process's first start, unless an image was asked for already or
// copies are off: every start takes the image the build left beside the start-up files.
int32_t PS_UseFoundStartImage(const char* path);
int PS_WriteStartImage(const char* path);
// 1 once after copies are switched on: the first fresh start after the process's first that
// may defer its definitions runs them instead, so that a copy is kept; 0 ever after, and while
// copies are off or full.
int PS_StartCopyFirstDeferred();
// 1 for the first fresh start while copies are on (and after they are switched on again): it
// keeps no copy, as most processes start once and keeping one costs more than the definitions.
int PS_StartIsProcessFirst();
int PS_InitStacks();
int PS_EndJob();
void PS_FreeAllVM();
int32_t PS_AllocMode();
void PS_SetAllocMode(int32_t m);
int32_t PS_ObjectFormat();
void PS_SetObjectFormat(int32_t f);

// Module-wide words that a document keeps a copy of.
struct PsInterpState {
    PsContext* context;
    PsManaged* liveHead;
    PsManaged* liveTail;
    PsManaged* streamHead;
    PsManaged* streamTail;
    PsManaged* scopeMark;
    int32_t scopeCount;
    int32_t scopeVMMark;
    int32_t streamObjects;
    PsManaged** pending;
    int32_t pendingCount, pendingCapacity;
    int32_t sweeping;
};
extern PsInterpState g_psState;
