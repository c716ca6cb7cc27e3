/* A client program of the flat client library: finds the engine's frame, asks its version
   through the window-message transport and waits for a new document window after running a
   command line.  vnapi_example [command line | --mixed N]
   --mixed N [FILE]: N commands of four kinds, each answer checked; prints "mixed <N> <wrong>".
   With FILE (two pages or more) open in a window of its own, every other command of the
   fourth kind turns its page instead, and "notes <turns> <own> <foreign>" counts the page
   notifications that came for its window and for any other.
   --closequery FILE: opens FILE, answers the close query of its window 0 and then -5:
   "closequery <windows after the 0> <windows after the -5> <asked for its own window>".
   --notes FILE: opens FILE and turns its pages until killed, each turn's notification waited
   for; "noting" once the first came.
   --document FILE: opens FILE in a document window and walks its pages, layer, zoom, title
   and a second view, then closes both; one line per step.
   --memory FILE PNG DIR: loads FILE, saves its first layer to DIR/file.tif and into memory
   (DIR/memory.tif), writes a tile of it to DIR/tile.g4 and loads PNG from memory.
   --rasterize FILE DIR [N]: rasterizes FILE at 400 x 300 into memory (DIR/raster.tif) and
   into DIR/rfile.tif, the latter N times over (default once).
   --formats TIFF FILE...: for each file "type <file> <result> <id> <name> <extension>", then
   "list <class> <result> <count> <ids...>" for the classes 1, 2, 4, 8 and 16, and
   "tag <tag> <result> <text>" for the header tags 112 (the image width) and 256 of TIFF's
   first layer.
   --print FILE PRINTER OUT [x1 y1 x2 y2]: opens FILE, chooses PRINTER, prints to the file OUT
   (its extension becomes .prn) the whole document, or only the area given in the engine's
   units; prints "print <result> <PrintComplete state>", "options ..." and "margins ...".
   --stamp FILE PRINTER OUT TEXT [unprinted]: stamps TEXT onto FILE's first page and prints the
   new page's window, with the stamp drawn on the sheet too unless "unprinted" is given.
   --pen N COLOR: reads pen N, sets its colour alone and reads it again ("pen <result> <colour>
   <width> <units> <dash count> <dashes...>" each time).
   --external FILE PRESENTER [W H]: makes a top-level window of its own (480 x 360 unless given),
   registers it, opens FILE into it ("extregister <result>", "extopen <result>", "extpages
   <result> <pages>") and shows it through the presenter module PRESENTER until SIGUSR2, the
   window's close or 60 s; SIGUSR1 turns to the next page ("extpage <result> <page>"); then
   "extunregister <result>".
   --scan: starts a scan without a target window and waits for ScanComplete: "scan <result>
   <pages> <status> <file>", then "scanwindow <result> <pages>" of the window it names and
   "scanpage <n> <result> <width> <height>" of each page's first layer.
   --download SERVER FILE: an FTP download into a local name that starts as "unchanged":
   "download <result> <local name>".
   --upload USEHTTP SERVER PORT USER PASSWORD LOCAL REMOTE: "upload <result> <sections>
   <holding>", the files of the runtime folder's section folder read after the call and how
   many of them still hold PASSWORD.
   Prints "version <major> <minor> <build> <text>" and "newdocwin <id>". VN_FRAME names the
   frame instead (a window id), which is tried even when it cannot be found. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdbool.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "os/client_c.h"
#include "vnapi.h"

static int32_t g_docwin = 0;

static int32_t g_changedPage = 0, g_changedWindow = 0;

static int32_t OnChangePage(int32_t docwin, int16_t pageNumber, int32_t pageID) {
    (void)pageID;
    g_changedPage = pageNumber;
    g_changedWindow = docwin;
    return 0;
}

/* Page notifications for the window this client opened and for any other. */
static int32_t g_ownNotes = 0, g_foreignNotes = 0, g_noteWindow = 0;

static int32_t OnCountedPage(int32_t docwin, int16_t pageNumber, int32_t pageID) {
    (void)pageNumber;
    (void)pageID;
    if (docwin == g_noteWindow) ++g_ownNotes;
    else ++g_foreignNotes;
    return 0;
}

/* The close query's answer, and the window it was asked for. */
static int16_t g_closeAnswer = 0;
static int32_t g_askedWindow = 0;

static int32_t OnCloseQuery(int32_t docwin, int16_t* answer) {
    g_askedWindow = docwin;
    *answer = g_closeAnswer;
    return 1;
}

/* Messages until *done is set by a callback, for at most about `limit` milliseconds. */
static void PumpOnce(void) {
    OS_MSG msg;
    if (PeekMessageA(&msg, 0, 0, 0, 1)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    } else {
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
}

static void WaitFor(const volatile int32_t* done, int limit) {
    int i;
    for (i = 0; i < limit && !*done; ++i) PumpOnce();
}

/* Messages until *count reaches `target`, for at most about `limit` milliseconds. */
static void WaitForCount(const volatile int32_t* count, int32_t target, int limit) {
    int i;
    for (i = 0; i < limit && *count < target; ++i) PumpOnce();
}

/* FILE in a window of this client's, its page notifications counted; 0 when it did not open. */
static int32_t OpenCounted(const char* file) {
    int16_t count = 0;
    int32_t ids[8];
    if (VN_OpenDocumentWindow(0, file, 8, &count, ids) != 0 || count < 1) return 0;
    g_noteWindow = ids[0];
    if (VN_RegisterNotify(10, g_noteWindow, (VN_ADVISEPROC)OnCountedPage) != 0) return 0;
    return g_noteWindow;
}

static int CloseQuery(const char* file) {
    int16_t count = 0, kept = -1, left = -1;
    int32_t ids[8], docwin;
    if (VN_OpenDocumentWindow(0, file, 8, &count, ids) != 0 || count < 1) return 6;
    docwin = ids[0];
    if (VN_RegisterQuery(100, 0, (VN_ADVISEPROC)OnCloseQuery) != 0) return 4;
    /* Closed with the check: the engine asks its clients first, and 0 keeps the window. */
    g_closeAnswer = 0;
    VN_CloseDocumentWindow(docwin, 1);
    VN_GetDocumentWindows(0, &kept, NULL);
    g_askedWindow = 0;
    g_closeAnswer = -5;
    VN_CloseDocumentWindow(docwin, 1);
    VN_GetDocumentWindows(0, &left, NULL);
    printf("closequery %d %d %d\n", (int)kept, (int)left, g_askedWindow == docwin);
    VN_UnregisterQuery(100, 0, (VN_ADVISEPROC)OnCloseQuery);
    if (left) VN_CloseDocumentWindow(docwin, 0);
    return 0;
}

/* Turns pages until killed, each turn's notification waited for. */
static int Notes(const char* file) {
    int32_t turns = 0;
    if (!OpenCounted(file)) return 6;
    for (;;) {
        VN_GotoPage(g_noteWindow, (int16_t)(1 + (turns + 1) % 2));
        ++turns;
        WaitForCount(&g_ownNotes, turns, 5000);
        if (turns == 1) {
            printf("noting\n");
            fflush(stdout);
        }
    }
}

static int Document(const char* file) {
    int16_t count = 0, pages = 0, units = 0, layers = 0, views = 0;
    int32_t docwin = 0, ids[8], layerIDs[4], view = 0, x1, y1, x2, y2, zx = 0, zy = 0;
    double zoom = 0;
    char title[64];
    VN_LayerInfo info;
    int32_t r = VN_OpenDocumentWindow(0, file, 8, &count, ids);
    printf("open %d %d\n", (int)r, (int)count);
    if (r != 0 || count < 1) return 6;
    docwin = ids[0];
    r = VN_GetNumberPages(docwin, &pages);
    printf("pages %d %d\n", (int)r, (int)pages);
    r = VN_GetPageIDs(docwin, 8, &count, ids);
    printf("pageids %d %d\n", (int)r, (int)count);
    VN_RegisterNotify(10, docwin, (VN_ADVISEPROC)OnChangePage);
    r = VN_GotoPage(docwin, 2);
    WaitFor(&g_changedPage, 5000);
    printf("goto %d changepage %d\n", (int)r, (int)g_changedPage);
    printf("pagewindow %d\n", g_changedWindow == docwin);
    VN_UnregisterNotify(10, docwin, (VN_ADVISEPROC)OnChangePage);
    r = VN_GetLayerIDs(ids[0], 4, &layers, layerIDs);
    memset(&info, 0, sizeof info);
    if (r == 0 && layers > 0) r = VN_GetLayerInfo(docwin, layerIDs[0], &info);
    printf("layer %d %u %u %u %u\n", (int)r, (unsigned)info.sizePixelX, (unsigned)info.sizePixelY, (unsigned)info.resolutionX,
           (unsigned)info.resolutionY);
    r = VN_GetZoomFactor(docwin, &zoom, &zx, &zy);
    printf("fitzoom %d %.6f\n", (int)r, zoom);
    r = VN_GetVisiblePageArea(docwin, 0, &units, &x1, &y1, &x2, &y2);
    printf("fitarea %d %d %d %d %d %d\n", (int)r, (int)units, (int)x1, (int)y1, (int)x2, (int)y2);
    r = VN_SetZoomFactor(docwin, 9, zoom * 4, 0, 0);
    printf("setzoom %d\n", (int)r);
    r = VN_GetZoomFactor(docwin, &zoom, &zx, &zy);
    printf("zoom %d %.6f\n", (int)r, zoom);
    r = VN_GetVisiblePageArea(docwin, 0, &units, &x1, &y1, &x2, &y2);
    printf("area %d %d %d %d %d %d\n", (int)r, (int)units, (int)x1, (int)y1, (int)x2, (int)y2);
    r = VN_GetTitle(docwin, (int16_t)sizeof title, title);
    printf("title %d %s\n", (int)r, r == 0 || r == 2 ? title : "");
    r = VN_SetTitle(docwin, "Client title");
    if (r == 0) r = VN_GetTitle(docwin, (int16_t)sizeof title, title);
    printf("settitle %d %s\n", (int)r, r == 0 ? title : "");
    r = VN_NewView(docwin, 0, &view);
    printf("newview %d %d\n", (int)r, view != 0 && view != docwin);
    r = VN_GetDocumentWindows(0, &count, NULL);
    printf("openwindows %d %d\n", (int)r, (int)count);
    r = VN_GetDocumentViewDocwins(docwin, 8, &views, ids);
    printf("views %d %d\n", (int)r, (int)views);
    printf("ownviews %d\n", views == 2 && (ids[0] == docwin || ids[0] == view) && (ids[1] == docwin || ids[1] == view));
    if (view) printf("closeview %d\n", (int)VN_CloseDocumentWindow(view, 0));
    printf("close %d\n", (int)VN_CloseDocumentWindow(docwin, 0));
    r = VN_GetDocumentWindows(0, &count, NULL);
    printf("windows %d %d\n", (int)r, (int)count);
    return 0;
}

static int WriteFile(const char* dir, const char* name, const void* data, size_t size) {
    char path[1024];
    FILE* f;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    f = fopen(path, "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    return fclose(f) == 0;
}

/* The first layer of a loaded document's first page; 0 when there is none. */
static int32_t FirstLayer(int32_t doc) {
    int16_t n = 0;
    int32_t page[1], layer[1];
    if (VN_GetPageIDs(doc, 1, &n, page) != 0 || n < 1) return 0;
    if (VN_GetLayerIDs(page[0], 1, &n, layer) != 0 || n < 1) return 0;
    return layer[0];
}

static int16_t g_printState = 1;
static int32_t g_printed = 0;

static int32_t OnPrintComplete(int32_t docwin, int16_t state) {
    (void)docwin;
    g_printState = state;
    g_printed = 1;
    return 0;
}

/* Opens FILE and chooses PRINTER with printing to OUT; the window, or 0. */
static int32_t PrintSetUp(const char* file, const char* printer, const char* out) {
    int16_t count = 0;
    int32_t ids[4], r;
    r = VN_OpenDocumentWindow(0, file, 4, &count, ids);
    printf("open %d %d\n", (int)r, (int)count);
    if (r != 0 || count < 1) return 0;
    printf("printer %d\n", (int)VN_SetPrinterName(printer, "PDF Writer", "FILE:"));
    /* Monochrome, threshold 128, fitted, portrait, printed to a file. */
    printf("setoptions %d\n", (int)VN_SetPrintOptionsEx(0, 128, 0, 1, 1, 1, 1, 0x01, out, 0));
    printf("setmargins %d\n", (int)VN_SetPrintMargins(0.5, 0.25, 0.75, 1.0, 1, 0));
    VN_RegisterNotify(23, ids[0], (VN_ADVISEPROC)OnPrintComplete);
    return ids[0];
}

/* Only a document's print raises PrintComplete: an area's is over when its call returns, so
   what is already queued is all it could have sent. */
static void PrintReport(int32_t r, int wait) {
    VN_PrintOptions options;
    double top = 0, bottom = 0, left = 0, right = 0;
    int16_t units = 0;
    OS_MSG msg;
    if (r == 0 && wait) WaitFor(&g_printed, 10000);
    while (r == 0 && !wait && PeekMessageA(&msg, 0, 0, 0, 1)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    printf("print %d %d\n", (int)r, g_printed ? (int)g_printState : 99);
    memset(&options, 0, sizeof options);
    r = VN_GetPrintOptions(&options);
    printf("options %d %d %d %d %d %d %d %d %d %s\n", (int)r, options.ColorType, options.Threshold, options.Brightness,
           options.ScaleType, options.Orientation, options.Annotation, options.Hotspot, options.fileinfo, options.fileName);
    r = VN_GetPrintMargins(&top, &bottom, &left, &right, &units);
    printf("margins %d %.2f %.2f %.2f %.2f %d\n", (int)r, top, bottom, left, right, (int)units);
}

static int Print(int argc, char** argv) {
    const int32_t docwin = PrintSetUp(argv[2], argv[3], argv[4]);
    const int area = argc > 8;
    int32_t r;
    if (!docwin) return 6;
    if (area)
        r = VN_PrintAreaDocumentWindow(docwin, 0, atol(argv[5]), atol(argv[6]), atol(argv[7]), atol(argv[8]), 0);
    else
        r = VN_PrintDocumentWindow(docwin, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0);
    PrintReport(r, !area);
    VN_CloseDocumentWindow(docwin, 0);
    return 0;
}

static int Stamp(char** argv) {
    const int32_t docwin = PrintSetUp(argv[2], argv[3], argv[4]);
    int16_t n = 0;
    int32_t page[1], newPage = 0, r;
    if (!docwin) return 6;
    if (VN_GetPageIDs(docwin, 1, &n, page) != 0 || n < 1) return 7;
    printf("stampstring %d\n", (int)VN_SetStampString(-1, 1, argv[5]));
    printf("stampfont %d\n", (int)VN_SetStampFont(-1, 0, "Helvetica", 24.0, 0, 0));
    /* Shown in views and printed on the sheets. */
    printf("stampview %d\n", (int)VN_SetStampParameter(-1, 1, 1, 1));
    printf("stampprint %d\n", (int)VN_SetStampParameter(-1, 1, 2, argv[6] && strcmp(argv[6], "unprinted") == 0 ? 0 : 1));
    r = VN_Stamp(docwin, page[0], &newPage);
    /* The stamped page comes back in a document window of its own. */
    printf("stamp %d %d\n", (int)r, newPage != 0 && newPage != docwin);
    if (r != 0) return 8;
    VN_RegisterNotify(23, newPage, (VN_ADVISEPROC)OnPrintComplete);
    r = VN_PrintDocumentWindow(newPage, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0);
    PrintReport(r, 1);
    VN_CloseDocumentWindow(newPage, 0);
    VN_CloseDocumentWindow(docwin, 0);
    return 0;
}

static void ReadPen(int16_t pen) {
    int32_t color = 0;
    double width = 0, d[4] = {0, 0, 0, 0};
    int16_t units = 0, dashes = 0;
    int32_t r = VN_GetVectorPen(pen, &color, &width, &units, &dashes, &d[0], &d[1], &d[2], &d[3]);
    printf("pen %d %ld %.3f %d %d %.3f %.3f %.3f %.3f\n", (int)r, (long)color, width, (int)units, (int)dashes, d[0], d[1],
           d[2], d[3]);
}

static int Pen(char** argv) {
    const int16_t pen = (int16_t)atoi(argv[2]);
    ReadPen(pen);
    printf("setcolor %d\n", (int)VN_SetVectorPenColor(pen, atol(argv[3])));
    ReadPen(pen);
    return 0;
}

static int Formats(int argc, char** argv) {
    int i, c, k;
    int32_t doc = 0, layer;
    char tag[64];
    const uint16_t tags[2] = {112, 256};
    for (i = 2; i < argc; ++i) {
        int16_t id = -1;
        char name[128] = "", ext[32] = "";
        int32_t r = VN_GetFileType(argv[i], &id);
        if (r == 0) VN_GetFileTypeName((uint16_t)id, (int16_t)sizeof name, name);
        if (r == 0) VN_GetFormatExtension((uint16_t)id, (int16_t)sizeof ext, ext);
        /* Names may hold spaces: they are printed last but one, between bars. */
        printf("type %s %d %d |%s| %s\n", argv[i], (int)r, (int)id, name, ext);
    }
    for (c = 1; c <= 16; c *= 2) {
        int16_t count = 0, ids[200];
        int32_t r = VN_GetFormatList((uint16_t)c, 200, &count, ids);
        int unnamed = 0;
        printf("list %d %d %d", c, (int)r, (int)count);
        for (k = 0; k < count && k < 200; ++k) {
            char name[128] = "", ext[32] = "";
            printf(" %d", (int)ids[k]);
            if (VN_GetFileTypeName((uint16_t)ids[k], (int16_t)sizeof name, name) != 0 || !name[0] ||
                VN_GetFormatExtension((uint16_t)ids[k], (int16_t)sizeof ext, ext) != 0 || !ext[0])
                ++unnamed;
        }
        printf("\nunnamed %d %d\n", c, unnamed);
    }
    if (VN_LoadDocument(0, argv[2], &doc) != 0) return 6;
    layer = FirstLayer(doc);
    for (k = 0; k < 2; ++k) {
        int32_t r;
        tag[0] = 0;
        r = VN_GetRasterHeaderTag(layer, tags[k], (int16_t)sizeof tag, tag);
        printf("tag %d %d %s\n", (int)tags[k], (int)r, tag);
    }
    return 0;
}

static int Memory(const char* file, const char* png, const char* dir) {
    int32_t doc = 0, layer, pngDoc = 0;
    void* data = NULL;
    uint32_t bytes = 0;
    char path[1024];
    static uint8_t tile[1 << 16];
    FILE* f;
    long size;
    uint8_t* pngBytes;
    VN_LayerInfo info;
    int32_t r = VN_LoadDocument(0, file, &doc);
    layer = r == 0 ? FirstLayer(doc) : 0;
    printf("load %d %d\n", (int)r, layer != 0);
    snprintf(path, sizeof path, "%s/file.tif", dir);
    printf("savefile %d\n", (int)VN_SaveObject(0, layer, 2, path, NULL, 75));
    r = VN_SaveDocObjectToMemory(layer, 75, &data, &bytes);
    printf("savememory %d %u\n", (int)r, (unsigned)bytes);
    if (r == 0) {
        unsigned i, zero = 1;
        WriteFile(dir, "memory.tif", data, bytes);
        for (i = 0; i < 10; ++i) zero &= ((uint8_t*)data)[bytes + i] == 0;
        printf("tail %u\n", zero);
        VN_FreeDocObjectMemory(data);
    }
    r = VN_GetRasterTile(layer, 32, 16, 320, 300, 1.0, 75, 0, (int32_t)sizeof tile, tile, &bytes);
    printf("tile %d %u\n", (int)r, (unsigned)bytes);
    if (r == 0) WriteFile(dir, "tile.g4", tile, bytes);
    f = fopen(png, "rb");
    if (!f) return 7;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    pngBytes = (uint8_t*)malloc((size_t)size);
    if (!pngBytes || fread(pngBytes, 1, (size_t)size, f) != (size_t)size) return 7;
    fclose(f);
    r = VN_LoadMemoryDocument(pngBytes, (int32_t)size, &pngDoc);
    free(pngBytes);
    memset(&info, 0, sizeof info);
    layer = r == 0 ? FirstLayer(pngDoc) : 0;
    if (r == 0) r = layer ? VN_GetLayerInfo(-1, layer, &info) : -1;
    printf("png %d %u %u\n", (int)r, (unsigned)info.sizePixelX, (unsigned)info.sizePixelY);
    printf("unload %d %d\n", (int)VN_UnloadDocument(doc), (int)VN_UnloadDocument(pngDoc));
    return 0;
}

/* The number of layers of a document's first page and the first one's id, or -1. */
static int LayerCount(int32_t doc, int32_t* first) {
    int16_t n = 0;
    int32_t page[1], layers[16];
    *first = 0;
    if (VN_GetPageIDs(doc, 1, &n, page) != 0 || n < 1) return -1;
    if (VN_GetLayerIDs(page[0], 16, &n, layers) != 0) return -1;
    if (n > 0) *first = layers[0];
    return n;
}

/* A model loaded as a 3D document, its compressed data written as "load.z", then the data
   asked of the document again, written as "page.z" when it comes; then the file loaded as a
   plain document, whose data is written as "plain.z", its first page's layers the same
   before and after. */
static int ThreeD(const char* file, const char* dir) {
    int32_t doc = 0, plain = 0, before = 0, after = 0;
    void* data = NULL;
    uint32_t bytes = 0, i, zero = 1;
    int n;
    int32_t r = VN_Load3DDocument(0, file, &doc, &data, &bytes);
    if (r == 0) {
        for (i = 0; i < 10; ++i) zero &= ((uint8_t*)data)[bytes + i] == 0;
        WriteFile(dir, "load.z", data, bytes);
        VN_FreeDocObjectMemory(data);
    }
    printf("load3d %d %d %u\n", (int)r, doc != 0, r == 0 && zero);
    data = NULL, bytes = 0;
    r = VN_GetDocument3DData(doc, &data, &bytes);
    printf("data3d %d %d\n", (int)r, data != NULL && bytes > 0);
    if (r == 0 && data) {
        WriteFile(dir, "page.z", data, bytes);
        VN_FreeDocObjectMemory(data);
    }
    printf("unload %d\n", (int)VN_UnloadDocument(doc));
    r = VN_LoadDocument(0, file, &plain);
    n = r == 0 ? LayerCount(plain, &before) : -1;
    data = NULL, bytes = 0;
    if (r == 0) r = VN_GetDocument3DData(plain, &data, &bytes);
    printf("plain3d %d %d\n", (int)r, data != NULL && bytes > 0);
    if (r == 0 && data) {
        WriteFile(dir, "plain.z", data, bytes);
        VN_FreeDocObjectMemory(data);
    }
    printf("layers %d %d\n", n, n > 0 && LayerCount(plain, &after) == n && after == before);
    printf("unloadplain %d\n", (int)VN_UnloadDocument(plain));
    return 0;
}

static int Rasterize(const char* file, const char* dir, long times) {
    int32_t doc = 0, r;
    void* data = NULL;
    uint32_t bytes = 0;
    char path[1024];
    long i;
    VN_RasterizeSettings s;
    r = VN_LoadDocument(0, file, &doc);
    printf("load %d\n", (int)r);
    memset(&s, 0, sizeof s);
    s.documentID = doc;
    s.setting2[0] = 400;
    s.setting2[1] = 300;
    s.formatID = 32;
    s.setting8[0] = 1;
    r = VN_RasterizeFileToMemory(&s, &data, &bytes);
    printf("rastermemory %d %u\n", (int)r, (unsigned)bytes);
    if (r == 0) {
        WriteFile(dir, "raster.tif", data, bytes);
        VN_FreeDocObjectMemory(data);
    }
    snprintf(path, sizeof path, "%s/rfile.tif", dir);
    s.toFile = 1;
    for (i = 0; i < times; ++i) {
        data = path;
        r = VN_RasterizeFileToMemory(&s, &data, &bytes);
        if (r != 0) break;
        VN_FreeDocObjectMemory(data);
    }
    printf("rasterfile %d %u\n", (int)r, (unsigned)bytes);
    return 0;
}

/* The outlines of each character of `chars` at the given height: its advance, its point
   count and its polygon count. */
static int Outlines(const char* font, const char* chars, double height) {
    uint16_t codes[64];
    VN_CharInfo* infos[64];
    size_t n = strlen(chars), i;
    int32_t r;
    if (n > 63) n = 63;
    for (i = 0; i < n; ++i) codes[i] = (uint8_t)chars[i];
    codes[n] = 0xFFFF;
    memset(infos, 0, sizeof infos);
    r = VN_GetCharInfo(font, 0, height, 0, codes, infos);
    printf("outlines %d\n", (int)r);
    for (i = 0; i < n && infos[i]; ++i)
        printf("char %u %.4f %d %d\n", infos[i]->charID, infos[i]->advancedWidth, (int)infos[i]->polyPtCnt,
               (int)infos[i]->verticeCnt);
    VN_FreeCharInfo(infos, (int16_t)n);
    return r == 0 ? 0 : 9;
}

/* The raster measures and cleaning of a page: its pixel counts, the guessed skew, a deskewed
   and a despeckled window with their counts. */
static int Raster(const char* file, int16_t speckle) {
    int16_t count = 0;
    int32_t ids[4], docwin, layer, black = -1, white = -1, deskewed = 0, clean = 0;
    double angle = 0, limit = 0;
    int32_t r = VN_OpenDocumentWindow(0, file, 4, &count, ids);
    printf("open %d %d\n", (int)r, (int)count);
    if (r != 0 || count < 1) return 6;
    docwin = ids[0];
    layer = FirstLayer(docwin);
    r = VN_GetRasterPixelCount(layer, &black, &white);
    printf("pixels %d %d %d\n", (int)r, (int)black, (int)white);
    r = VN_GetDeskewLimits(docwin, &limit);
    printf("limits %d %.4f\n", (int)r, limit);
    r = VN_GuessDeskewAngle(docwin, &angle);
    printf("skew %d %.4f\n", (int)r, angle);
    r = VN_Deskew(docwin, angle, &deskewed);
    printf("deskew %d %d\n", (int)r, deskewed != 0 && deskewed != docwin);
    if (r == 0 && deskewed) {
        double again = 0;
        r = VN_GuessDeskewAngle(deskewed, &again);
        printf("skewafter %d %.4f\n", (int)r, again);
    }
    r = VN_Despeckle(docwin, speckle, &clean);
    printf("despeckle %d %d\n", (int)r, clean != 0);
    if (r == 0 && clean) {
        r = VN_GetRasterPixelCount(FirstLayer(clean), &black, &white);
        printf("cleanpixels %d %d %d\n", (int)r, (int)black, (int)white);
    }
    return 0;
}

/* The vector objects of each layer of the first page: the count, the walk, and the first
   object's description placed back and read again. Then the text of the page: a search, the
   extracted text's count and a replace. */
static int Vector(const char* file, const char* search, const char* textFile) {
    int16_t count = 0, layers = 0, i;
    int32_t ids[4], layerIDs[8], docwin, page;
    int32_t r = VN_OpenDocumentWindow(0, file, 4, &count, ids);
    printf("open %d %d\n", (int)r, (int)count);
    if (r != 0 || count < 1) return 6;
    docwin = ids[0];
    if (VN_GetPageIDs(docwin, 1, &count, &page) != 0 || count < 1) return 6;
    r = VN_GetLayerIDs(page, 8, &layers, layerIDs);
    for (i = 0; r == 0 && i < layers; ++i) {
        int32_t n = -1, walked = 0, id = 0, next = 0, after = -1, last = 0;
        int16_t size = 0, got = 0, again = 0;
        static uint8_t desc[32000], back[32000];
        VN_GetVectorObjectCount(layerIDs[i], &n);
        if (VN_GetFirstVectorObjectID(layerIDs[i], &id) == 0 && id) {
            for (walked = 1, last = id; VN_GetNextVectorObjectID(layerIDs[i], last, &next) == 0 && next && walked < 100000; ++walked)
                last = next;
        }
        printf("layer %d count %d walked %d\n", (int)i, (int)n, (int)walked);
        if (!id) continue;
        r = VN_GetVectorObjectDescSize(layerIDs[i], id, &size);
        if (r != 0 || size < 1 || size > (int16_t)sizeof desc) continue;
        r = VN_GetVectorObjectDescription(layerIDs[i], id, size, desc, &got);
        printf("describe %d %d %d\n", (int)r, (int)size, (int)got);
        /* The description names its object (+8); with no id the engine gives the copy one. */
        if (got >= 12) memset(desc + 8, 0, 4);
        r = VN_PlaceVectorObject(layerIDs[i], desc, got);
        VN_GetVectorObjectCount(layerIDs[i], &after);
        printf("place %d %d\n", (int)r, (int)(after - n));
        last = 0;
        if (VN_GetFirstVectorObjectID(layerIDs[i], &next) == 0)
            for (last = next; VN_GetNextVectorObjectID(layerIDs[i], last, &next) == 0 && next;) last = next;
        r = VN_GetVectorObjectDescription(layerIDs[i], last, size, back, &again);
        if (again >= 12) memset(back + 8, 0, 4);
        /* The state bits (+6) tell a loaded object, new or changed, from one placed since. */
        if (again > 6 && got > 6) back[6] &= (uint8_t)~5u, desc[6] &= (uint8_t)~5u;
        {
            /* A line's two points (+48) come back on the engine's grid of work units, which the
               placement cuts them to: within a thousandth of an inch; the rest byte for byte. */
            int same = r == 0 && again == got;
            size_t head = (size_t)got, k;
            if (same && got == 80 && desc[0] == 3 && desc[1] == 0) {
                head = 48;
                for (k = 48; k + 8 <= 80; k += 8) {
                    double a, b;
                    memcpy(&a, back + k, 8), memcpy(&b, desc + k, 8);
                    if (!(fabs(a - b) <= 0.001)) same = 0;
                }
            }
            if (same && memcmp(back, desc, head) != 0) same = 0;
            printf("placed %d %d %d\n", (int)r, last != id, same);
        }
    }
    if (search) {
        int32_t matches = -1, x1, y1, x2, y2, extracted = -1, replaced = -1;
        int16_t type = 0;
        char match[128] = "";
        r = VN_TextSearch(docwin, layerIDs[0], 0, search, 1, (int32_t)sizeof match, &matches, &type, &x1, &y1, &x2, &y2, match);
        printf("search %d %d %s\n", (int)r, (int)matches, match);
        r = VN_ExtractText(layerIDs[0], textFile, 0, &extracted);
        printf("extract %d %d\n", (int)r, (int)extracted);
        r = VN_TextReplace(docwin, layerIDs[0], 0, search, "REPLACED", 0, &replaced);
        printf("replace %d %d\n", (int)r, (int)replaced);
        r = VN_TextSearch(docwin, layerIDs[0], 0, "REPLACED", 1, (int32_t)sizeof match, &matches, &type, &x1, &y1, &x2, &y2, match);
        printf("searchnew %d %d %s\n", (int)r, (int)matches, match);
    }
    return 0;
}

/* Each 3D view command on a document window, called in turn (the order of a call's arguments
   is the compiler's): into 3D modelling mode first, then every command; then drawing mode,
   where a step rotation needs 3D mode, and back. */
static int Views(const char* file) {
    int16_t count = 0;
    int32_t ids[4], w, r[10], back[4];
    int i;
    if (VN_OpenDocumentWindow(0, file, 4, &count, ids) != 0 || count < 1) return 6;
    w = ids[0];
    r[0] = VN_SetSolidPaneMode(w, 1);
    r[1] = VN_SetDisplayStyle(w, 0, 1);
    r[2] = VN_ShowBoundingBox(w, 1);
    r[3] = VN_Autospin(w, 0);
    r[4] = VN_StepRotate(w, 2, 0);
    r[5] = VN_SetViewAction(w, 1);
    r[6] = VN_SetViewPosition(w, 3);
    r[7] = VN_PerspectiveView(w, 5);
    r[8] = VN_SetAutospinAngle(w, 10, 20, 30, 50, 16);
    r[9] = VN_SetStepRotateAngle(w, 15, 16);
    printf("views");
    for (i = 0; i < 10; ++i) printf(" %d", (int)r[i]);
    back[0] = VN_SetSolidPaneMode(w, 0);
    back[1] = VN_StepRotate(w, 2, 0);
    back[2] = VN_SetSolidPaneMode(w, 1);
    back[3] = VN_StepRotate(w, 4, 1);
    printf("\nmodes %d %d %d %d\n", (int)back[0], (int)back[1], (int)back[2], (int)back[3]);
    return 0;
}

static volatile int32_t g_hotspotSeen = 0;
static char g_hotspotID[64], g_hotspotData[64];

static int32_t OnHotspotActivated(int32_t docwin, int32_t layer, const char* id, int16_t length, const void* data) {
    size_t n = length > 0 ? (size_t)length : 0;
    (void)docwin;
    (void)layer;
    snprintf(g_hotspotID, sizeof g_hotspotID, "%s", id);
    if (n > sizeof g_hotspotData - 1) n = sizeof g_hotspotData - 1;
    memcpy(g_hotspotData, data, n);
    g_hotspotData[n] = 0;
    g_hotspotSeen = 1;
    return 0;
}

/* A box hotspot placed on the page, given data and activated: the notification's id and data. */
static int Hotspot(const char* file) {
    int16_t count = 0;
    int32_t ids[4], docwin, layer, r;
    if (VN_OpenDocumentWindow(0, file, 4, &count, ids) != 0 || count < 1) return 6;
    docwin = ids[0];
    /* Hotspots live on an edit layer: a new one, made active. */
    {
        int32_t page = 0;
        if (VN_GetPageIDs(docwin, 1, &count, &page) != 0 || count < 1) return 6;
        r = VN_NewLayer(page, 1, &layer);
        if (r == 0) r = VN_SetActiveLayer(docwin, layer, 1);
        printf("editlayer %d\n", (int)r);
    }
    r = VN_RegisterNotify(4, docwin, (VN_ADVISEPROC)OnHotspotActivated);
    printf("notify %d\n", (int)r);
    r = VN_PlaceHotspot(docwin, 5, "HS1", 0, 1000, 1000, 4000, 4000);
    printf("placehotspot %d\n", (int)r);
    r = VN_SetHotspotData(layer, "HS1", "payload");
    printf("hotspotdata %d\n", (int)r);
    r = VN_ActivateHotspot(docwin, layer, "HS1");
    WaitFor(&g_hotspotSeen, 5000);
    printf("activate %d %d %s %s\n", (int)r, (int)g_hotspotSeen, g_hotspotID, g_hotspotData);
    return 0;
}

static int32_t g_scanned = 0, g_scanWindow = 0;
static int16_t g_scanPages = 0, g_scanStatus = 0;
static char g_scanFile[1024];

static int32_t OnScanComplete(int32_t docwin, const char* file, int16_t pages, int16_t status) {
    g_scanWindow = docwin;
    g_scanPages = pages;
    g_scanStatus = status;
    snprintf(g_scanFile, sizeof g_scanFile, "%s", file ? file : "");
    g_scanned = 1;
    return 0;
}

static int Download(const char* server, const char* file) {
    char local[260] = "unchanged";
    int32_t r = VN_FtpFileDownload(server, "user", "ftp-secret", 21, file, 0, local);
    printf("download %d %s\n", (int)r, local);
    return 0;
}

/* How many files of the section folder hold `secret` after a call. */
static void SectionsHolding(const char* secret, int* files, int* holding) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    char folder[512], name[1024];
    DIR* d;
    struct dirent* e;
    *files = *holding = 0;
    if (!runtime) return;
    snprintf(folder, sizeof folder, "%s/rastertovane", runtime);
    if (!(d = opendir(folder))) return;
    while ((e = readdir(d)) != NULL) {
        static char bytes[1 << 22];
        size_t n;
        FILE* f;
        if (e->d_name[0] == '.') continue;
        snprintf(name, sizeof name, "%s/%s", folder, e->d_name);
        if (!(f = fopen(name, "rb"))) continue;
        n = fread(bytes, 1, sizeof bytes, f);
        fclose(f);
        ++*files;
        if (memmem(bytes, n, secret, strlen(secret))) ++*holding;
    }
    closedir(d);
}

static int Upload(char** argv) {
    int files = 0, holding = 0;
    int32_t r = VN_FileUpload((int16_t)atoi(argv[2]), argv[3], argv[5], argv[6], (int16_t)atoi(argv[4]), argv[7], argv[8]);
    SectionsHolding(argv[6], &files, &holding);
    printf("upload %d %d %d\n", (int)r, files, holding);
    return 0;
}

static volatile sig_atomic_t g_turn = 0, g_finish = 0;
static int32_t g_extwin = 0;
static int16_t g_extpage = 1;
static time_t g_until = 0;

static void OnTurn(int sig) {
    if (sig == SIGUSR1) g_turn = 1;
    else g_finish = 1;
}

/* Asked by the presenter after each round of messages. */
static bool ExternalDone(intptr_t window) {
    if (g_turn) {
        int32_t r;
        g_turn = 0;
        r = VN_GotoPage(g_extwin, (int16_t)(g_extpage + 1));
        if (r == 0) ++g_extpage;
        printf("extpage %d %d\n", (int)r, (int)g_extpage);
        fflush(stdout);
    }
    return g_finish || !IsWindow((uint32_t)window) || time(NULL) > g_until;
}

static int External(const char* file, const char* presenter, int32_t width, int32_t height) {
    typedef int (*Run)(bool (*)(intptr_t), intptr_t);
    uint32_t window = CreateWindowA("VnapiExternal", "External pages", 0, 0, width, height);
    int16_t pages = 0;
    int32_t r;
    void* module;
    Run run;
    if (!window) return 6;
    signal(SIGUSR1, OnTurn);
    signal(SIGUSR2, OnTurn);
    r = VN_RegisterExternalWindow(window, 0, &g_extwin);
    printf("extregister %d\n", (int)r);
    if (r == 0) {
        r = VN_OpenExternalDocumentWindow(g_extwin, 0, file, "", 0);
        printf("extopen %d\n", (int)r);
        r = VN_GetNumberPages(g_extwin, &pages);
        printf("extpages %d %d\n", (int)r, (int)pages);
    }
    fflush(stdout);
    module = dlopen(presenter, RTLD_NOW | RTLD_LOCAL);
    run = module ? (Run)dlsym(module, "vxhost_Present") : NULL;
    g_until = time(NULL) + 60;
    if (run) run(ExternalDone, (intptr_t)window);
    else fprintf(stderr, "no presenter\n");
    if (g_extwin) printf("extunregister %d\n", (int)VN_UnregisterExternalWindow(g_extwin));
    DestroyWindow(window);
    return 0;
}

static int Scan(void) {
    int16_t pages = 0;
    int32_t r;
    if (VN_RegisterNotify(3, 0, (VN_ADVISEPROC)OnScanComplete) != 0) return 4;
    r = VN_StartScan(0);
    if (r == 0) WaitFor(&g_scanned, 10000);
    printf("scan %d %d %d %s\n", (int)r, (int)g_scanPages, (int)g_scanStatus, g_scanFile);
    VN_UnregisterNotify(3, 0, (VN_ADVISEPROC)OnScanComplete);
    r = g_scanWindow ? VN_GetNumberPages(g_scanWindow, &pages) : -1;
    printf("scanwindow %d %d\n", (int)r, (int)pages);
    if (r == 0) {
        int16_t n = 0, layers = 0, i;
        int32_t ids[8], layer[1];
        VN_LayerInfo info;
        if (VN_GetPageIDs(g_scanWindow, 8, &n, ids) != 0) n = 0;
        for (i = 0; i < n; ++i) {
            memset(&info, 0, sizeof info);
            r = VN_GetLayerIDs(ids[i], 1, &layers, layer);
            if (r == 0 && layers > 0) r = VN_GetLayerInfo(g_scanWindow, layer[0], &info);
            printf("scanpage %d %d %u %u\n", (int)i + 1, (int)r, (unsigned)info.sizePixelX, (unsigned)info.sizePixelY);
        }
    }
    if (g_scanWindow) VN_CloseDocumentWindow(g_scanWindow, 0);
    return 0;
}

static int32_t OnNewDocwin(int32_t docwin) {
    g_docwin = docwin;
    PostQuitMessage(0);
    return 0;
}

/* Through COM, which finds or starts the engine itself: each step in turn, a line a step;
   "hold" waits until its input ends (or the program is killed), "until-gone" calls until the
   engine stops answering. */
static int Com(int argc, char** argv) {
    int i;
    int32_t r = VN_Startup(0);
    if (r != 0) {
        printf("startup %d\n", (int)r);
        return 1;
    }
    VN_SetTransportMechanism(1);
    for (i = 2; i < argc; ++i) {
        const char* step = argv[i];
        if (strcmp(step, "start") == 0) {
            printf("start %d\n", (int)VN_StartVexilor(0));
        } else if (strcmp(step, "lock") == 0) {
            printf("lock %d\n", (int)VN_LockVexilor(1));
        } else if (strcmp(step, "unlock") == 0) {
            printf("unlock %d\n", (int)VN_LockVexilor(0));
        } else if (strcmp(step, "terminate") == 0) {
            printf("terminate %d\n", (int)VN_Terminate());
        } else if (strcmp(step, "version") == 0) {
            uint16_t major = 0, minor = 0, build = 0;
            char text[32] = "";
            r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text);
            printf("version %d %u %u %u %s\n", (int)r, major, minor, build, text);
        } else if (strcmp(step, "until-gone") == 0) {
            /* Calls until the engine stops answering. */
            uint16_t major = 0, minor = 0, build = 0;
            char text[32] = "";
            printf("calling\n");
            fflush(stdout);
            while ((r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text)) == 0) {}
            printf("gone %d\n", (int)r);
        } else if (strcmp(step, "timed-version") == 0) {
            /* The command's time in whole milliseconds. */
            uint16_t major = 0, minor = 0, build = 0;
            char text[32] = "";
            struct timespec a, b;
            clock_gettime(CLOCK_MONOTONIC, &a);
            r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text);
            clock_gettime(CLOCK_MONOTONIC, &b);
            printf("timed %d %ld\n", (int)r, (long)((b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000));
        } else if (strcmp(step, "messages") == 0) {
            /* The window-message transport to the frame the lock's engine publishes. */
            VN_SetTransportMechanism(2);
            VN_SetServerTransportWindow(FindWindowA("Vexilor:Frame", NULL));
        } else if (strncmp(step, "notes=", 6) == 0) {
            fflush(stdout);
            return Notes(step + 6);
        } else if (strcmp(step, "hold") == 0) {
            printf("holding\n");
            fflush(stdout);
            while (getchar() != EOF) {}
        }
        fflush(stdout);
    }
    VN_Shutdown();
    return 0;
}

int main(int argc, char** argv) {
    const char* named = getenv("VN_FRAME");
    uint32_t frame = named ? (uint32_t)strtoul(named, NULL, 0) : FindWindowA("Vexilor:Frame", NULL);
    uint16_t major = 0, minor = 0, build = 0;
    char text[32];
    int32_t r;
    OS_MSG msg;
    if (argc > 1 && strcmp(argv[1], "--com") == 0) return Com(argc, argv);
    if (!frame) {
        fprintf(stderr, "no engine\n");
        return 1;
    }
    r = VN_Startup(0);
    if (r != 0) fprintf(stderr, "Startup: %d\n", (int)r);
    VN_SetTransportMechanism(2);
    VN_SetServerTransportWindow(frame);
    r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text);
    if (r != 0) {
        printf("GetVXVersion %d\n", (int)r);
        return 3;
    }
    printf("version %u %u %u %s\n", major, minor, build, text);
    {
        static const uint16_t sizes[] = {2, 10, 17, 22};
        unsigned i;
        for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
            uint8_t record[32];
            uint16_t count = 0, os = 0;
            memset(record, 0, sizeof record);
            r = VN_GetVersionEx((VN_VersionRecord*)record, sizes[i], &count);
            if (sizes[i] >= 10) memcpy(&os, record + 8, 2);
            printf("versionex %u %d %u %u %s\n", sizes[i], (int)r, count, os, sizes[i] >= 17 ? (char*)record + 16 : "");
        }
    }
    {
        /* A menu command's state by its client id (101, File New); the engine's own number of
           that command (1025) is no client id. */
        int16_t state = -1;
        r = VN_GetProperty(-1, 0x11, 101, &state);
        printf("menustatus %d %d\n", (int)r, (int)state);
        printf("menustatus engine id %d\n", (int)VN_GetProperty(-1, 0x11, 1025, &state));
    }
    if (argc > 2 && strcmp(argv[1], "--mixed") == 0) {
        int n = atoi(argv[2]), i, wrong = 0;
        int32_t turns = 0;
        const int32_t docwin = argc > 3 ? OpenCounted(argv[3]) : 0;
        if (argc > 3 && !docwin) return 6;
        /* Every fourth a format list asked for room of 40,000 or 60,000 ids: a block over the
           section, in the second one, whose answer must equal a small one's. */
        static int16_t small[1000], large[60000];
        int16_t smallCount = 0, largeCount = 0;
        wrong += VN_GetFormatList(1, 1000, &smallCount, small) != 0 || smallCount <= 0;
        for (i = 0; i < n; ++i) {
            if (i % 4 == 3) {
                const uint16_t room = (i / 4) % 2 ? 40000 : 60000;
                memset(large, 0, sizeof large);
                r = VN_GetFormatList(1, room, &largeCount, large);
                wrong += r != 0 || largeCount != smallCount || memcmp(large, small, (size_t)smallCount * 2) != 0;
            } else if (i % 4 == 0) {
                r = VN_GetVXVersion(&major, &minor, &build, (int16_t)sizeof text, text);
                wrong += r != 0 || major != 7 || minor != 60 || build != 158 || strcmp(text, "7.60GC") != 0;
            } else if (i % 4 == 1) {
                double mm = 0;
                r = VN_UnitConversion(1, (double)i, 5, &mm);
                wrong += r != 0 || mm < i * 25.4 - 1e-6 || mm > i * 25.4 + 1e-6;
            } else if (docwin && (i / 4) % 2) {
                /* Pages 2, 1, 2, ...: each turn raises one notification for this window. */
                r = VN_GotoPage(docwin, (int16_t)(1 + (turns + 1) % 2));
                wrong += r != 0;
                ++turns;
            } else {
                uint8_t record[32];
                uint16_t count = 0;
                r = VN_GetVersionEx((VN_VersionRecord*)record, 10, &count);
                wrong += r != 0 || count != 8;
            }
        }
        if (docwin) {
            WaitForCount(&g_ownNotes, turns, 10000);
            /* A moment more for any that should not come. */
            WaitForCount(&g_ownNotes, turns + 1, 200);
            VN_UnregisterNotify(10, docwin, (VN_ADVISEPROC)OnCountedPage);
            wrong += VN_CloseDocumentWindow(docwin, 0) != 0;
        }
        printf("mixed %d %d\n", n, wrong);
        if (docwin) printf("notes %d %d %d\n", (int)turns, (int)g_ownNotes, (int)g_foreignNotes);
    } else if (argc > 3 && strcmp(argv[1], "--rasterize") == 0) {
        r = Rasterize(argv[2], argv[3], argc > 4 ? atol(argv[4]) : 1);
        if (r != 0) return (int)r;
    } else if (argc > 4 && strcmp(argv[1], "--memory") == 0) {
        r = Memory(argv[2], argv[3], argv[4]);
        if (r != 0) return (int)r;
    } else if (argc > 3 && strcmp(argv[1], "--3d") == 0) {
        r = ThreeD(argv[2], argv[3]);
        if (r != 0) return (int)r;
    } else if (argc > 4 && strcmp(argv[1], "--print") == 0) {
        r = Print(argc, argv);
        if (r != 0) return (int)r;
    } else if (argc > 5 && strcmp(argv[1], "--stamp") == 0) {
        r = Stamp(argv);
        if (r != 0) return (int)r;
    } else if (argc > 3 && strcmp(argv[1], "--pen") == 0) {
        r = Pen(argv);
        if (r != 0) return (int)r;
    } else if (argc > 2 && strcmp(argv[1], "--formats") == 0) {
        r = Formats(argc, argv);
        if (r != 0) return (int)r;
    } else if (argc > 3 && strcmp(argv[1], "--raster") == 0) {
        r = Raster(argv[2], (int16_t)atoi(argv[3]));
        if (r != 0) return (int)r;
    } else if (argc > 2 && strcmp(argv[1], "--vector") == 0) {
        r = Vector(argv[2], argc > 4 ? argv[3] : NULL, argc > 4 ? argv[4] : NULL);
        if (r != 0) return (int)r;
    } else if (argc > 2 && strcmp(argv[1], "--views") == 0) {
        r = Views(argv[2]);
        if (r != 0) return (int)r;
    } else if (argc > 2 && strcmp(argv[1], "--hotspot") == 0) {
        r = Hotspot(argv[2]);
        if (r != 0) return (int)r;
    } else if (argc > 4 && strcmp(argv[1], "--outlines") == 0) {
        r = Outlines(argv[2], argv[3], atof(argv[4]));
        if (r != 0) return (int)r;
    } else if (argc > 3 && strcmp(argv[1], "--external") == 0) {
        r = External(argv[2], argv[3], argc > 5 ? atoi(argv[4]) : 480, argc > 5 ? atoi(argv[5]) : 360);
        if (r != 0) return (int)r;
    } else if (argc > 3 && strcmp(argv[1], "--download") == 0) {
        r = Download(argv[2], argv[3]);
        if (r != 0) return (int)r;
    } else if (argc > 8 && strcmp(argv[1], "--upload") == 0) {
        r = Upload(argv);
        if (r != 0) return (int)r;
    } else if (argc > 1 && strcmp(argv[1], "--scan") == 0) {
        r = Scan();
        if (r != 0) return (int)r;
    } else if (argc > 2 && strcmp(argv[1], "--closequery") == 0) {
        r = CloseQuery(argv[2]);
        if (r != 0) return (int)r;
    } else if (argc > 2 && strcmp(argv[1], "--notes") == 0) {
        return Notes(argv[2]);
    } else if (argc > 2 && strcmp(argv[1], "--document") == 0) {
        r = Document(argv[2]);
        if (r != 0) return (int)r;
    } else if (argc > 1) {
        if (VN_RegisterNotify(8, 0, (VN_ADVISEPROC)OnNewDocwin) != 0) return 4;
        r = VN_ProcessCmdLine(argv[1]);
        if (r != 0) {
            fprintf(stderr, "ProcessCmdLine: %d\n", (int)r);
            return 5;
        }
        while (GetMessageA(&msg, 0, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        printf("newdocwin %d\n", (int)g_docwin);
        VN_UnregisterNotify(8, 0, (VN_ADVISEPROC)OnNewDocwin);
    }
    fflush(stdout);
    VN_Shutdown();
    return 0;
}
