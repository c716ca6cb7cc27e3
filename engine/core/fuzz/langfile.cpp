// Language files from outside: the record reader, the description and text loading, and
// formatting of the texts they hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "../platform/msg_language_file.h"
#include "../platform/msg_format.h"
#include "os/folders.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

namespace {

// Kept at namespace scope so that RemoveFolder, which atexit calls without arguments, can reach
// it.
std::string g_dir;

// The file goes first, because rmdir removes only an empty folder.
void RemoveFolder() {
    remove((g_dir + "/lang1.lng").c_str());
    rmdir(g_dir.c_str());
}

std::string Folder() {
    std::string& dir = g_dir;
    // An empty g_dir means nothing is set up yet, so the folder, exit handler and string family
    // are made once.
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir("fuzzlang");
        if (dir.empty()) abort();
        atexit(RemoveFolder);
        os::folders::SetEngine(dir);
        MSG_InitStringSubsystem();
        MSG_AddStringFamily(0, dir.c_str(), "lang*.lng");
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kText[] = "argument";
    vx::langfile::Parse(data, size, [](const vx::langfile::Record& r) {
        // The record gives text and length, so the copy adds the terminator c_str needs; a zero
        // inside the text ends the format early.
        std::string format(r.text, r.length);
        vx::msgfmt::Arg args[] = {vx::msgfmt::Word(3), vx::msgfmt::Word((VXLPARAM)kText)};
        char out[1025];
        vx::msgfmt::Format(out, sizeof out, format.c_str(), args, 2);
        // Three bytes leave room for hardly any text, which exercises the cut-off path.
        char tiny[3];
        vx::msgfmt::Format(tiny, sizeof tiny, format.c_str(), args, 2);
        return true;
    });

    // The name must match the lang*.lng family added in Folder, and RemoveFolder deletes this same
    // name.
    std::string path = Folder() + "/lang1.lng";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes to disk before the language list is read from the folder.
    fclose(f);
    char names[512];
    int32_t count = 0;
    MSG_GetLanguageList(&count, names, sizeof names, MSG_LANG_IDENTIFIER);
    if (count > 0 && MSG_LoadLanguage(names, MSG_LANG_IDENTIFIER)) {
        char text[64];
        for (MSGID id : {0, 1, 10, 3999}) MSG_LoadStringEx(0, id, text, sizeof text);
    }
    return 0;
}
