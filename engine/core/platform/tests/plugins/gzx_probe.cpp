// Stands in for the GZX library: a few entries that show what the stubs hand them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int32_t g_probeCalls = 0;

// Eight integer arguments (two of them on the stack) and two doubles, folded into one
// number that shows each in its place.
__attribute__((visibility("default"))) int32_t iGZX_Unzip(int32_t a, int32_t b, int32_t c, int32_t d,
                                                          int32_t e, int32_t f, int32_t g, int32_t h,
                                                          double x, double y) {
    ++g_probeCalls;
    return ((((((a * 10 + b) * 10 + c) * 10 + d) * 10 + e) * 10 + f) * 10 + g) * 10 + h +
           static_cast<int32_t>(x * 1e8) + static_cast<int32_t>(y * 1e9);
}

// A text in, a text out: the result is the text's length.
__attribute__((visibility("default"))) int32_t iGZX_Filezip(const char* in, char* out, int32_t size) {
    ++g_probeCalls;
    snprintf(out, size, "zipped:%s", in);
    return static_cast<int32_t>(strlen(in));
}

__attribute__((visibility("default"))) int32_t iGZX_Zip_Init(void) {
    ++g_probeCalls;
    return 42;
}

__attribute__((visibility("default"))) int32_t iGZX_Zip(const int32_t* values, int32_t count) {
    ++g_probeCalls;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}

// iGZX_Zip_Stop is not exported.
}

// Copied under other names the same file stands in for further libraries: the CAD++
// library's start-up answers what the environment asks and keeps what it was given.
extern "C" {

struct CadppClient {
    char code[4];
    int32_t one;
};
__attribute__((visibility("default"))) void* g_cadppMemory0 = nullptr;
__attribute__((visibility("default"))) char g_cadppEnv[600] = "";
__attribute__((visibility("default"))) int32_t g_cadppOne = 0;

__attribute__((visibility("default"))) int32_t CADPP_Startup(void* record, void** memory, void**,
                                                             const char* env) {
    g_cadppOne = static_cast<CadppClient*>(record)->one;
    g_cadppMemory0 = memory[0];
    snprintf(g_cadppEnv, sizeof g_cadppEnv, "%s", env);
    const char* answer = getenv("IMH_CADPP_ANSWER");
    return answer ? atoi(answer) : 0;
}

__attribute__((visibility("default"))) int32_t CADPP_RecognizeFileFormatByHndl(int32_t handle) {
    return handle + 1000;
}
}

// The renderer, the right-to-left library and the PDF extension library.
extern "C" {
__attribute__((visibility("default"))) int32_t iNVE_Startup(void) { return 77; }
__attribute__((visibility("default"))) int32_t iPdfExH_LibInitialize(void) {
    const char* answer = getenv("IMH_PDFEX_ANSWER");
    return answer ? atoi(answer) : 0;
}
__attribute__((visibility("default"))) int32_t iPdfExH_ExtractText(int32_t a, int32_t b, int32_t c) {
    return a + b + c;
}
}

// The start and stop entries the table and the last close call, each noted in the file
// that IMH_PROBE_LOG names.
static void Note(const char* what) {
    if (const char* log = getenv("IMH_PROBE_LOG"))
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "%s\n", what);
            fclose(f);
        }
}

extern "C" {
__attribute__((visibility("default"))) void iETX_OpenLib(void) { Note("iETX_OpenLib"); }
__attribute__((visibility("default"))) void iETX_CloseLib(void) { Note("iETX_CloseLib"); }
__attribute__((visibility("default"))) int32_t iCDR_CloseLib(void) {
    Note("iCDR_CloseLib");
    return 0;
}
// A formatted page with a header of 120 and a footer of 60 units.
__attribute__((visibility("default"))) int32_t iETX_FmtPageQueryHeaderSize(void*) { return 120; }
__attribute__((visibility("default"))) int32_t iETX_FmtPageQueryFooterSize(void*) { return 60; }
__attribute__((visibility("default"))) int32_t iETX_CurrentDate(char* out, const char* format) {
    Note("iETX_CurrentDate");
    strcpy(out, format);
    return static_cast<int32_t>(strlen(format));
}
}

// The dialog library's message box and the solid-model library's one entry.
extern "C" {
__attribute__((visibility("default"))) int32_t iDLG_MessageBoxUI(uint32_t owner, const char* text, const char* title,
                                                                 uint32_t type) {
    char line[600];
    snprintf(line, sizeof line, "box %u [%s] [%s] %#x", owner, text, title, type);
    for (char* p = line; *p; ++p)
        if (*p == '\n') *p = '|';
    Note(line);
    return 1;
}

__attribute__((visibility("default"))) int32_t g_acisOperation = 0;
__attribute__((visibility("default"))) unsigned char g_acisBlock[64];
__attribute__((visibility("default"))) int32_t g_acisHadBlock = 0;

__attribute__((visibility("default"))) int32_t iACIS_Process(int32_t operation, const void* block) {
    g_acisOperation = operation;
    g_acisHadBlock = block != nullptr;
    // Operations 11 and 12 hand a 32-byte block, the others up to thirteen words.
    if (block) memcpy(g_acisBlock, block, operation == 11 || operation == 12 ? 32 : 52);
    return 500 + operation;
}
}
