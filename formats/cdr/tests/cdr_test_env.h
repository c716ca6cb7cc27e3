// What the Cadra tests share: a folder of their own, the engine's settings file and log, the
// test generator run into that folder, a vector layer over a drawing, and a dump of what the
// reader hands its draw slots (entity headers and primitives per view).
#pragma once

#include "cdr.h"
#include "vector_layer.h"

#include "vx/isl.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/sel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cdrtest {

// Binary mode keeps the bytes as they are in the file. A file that can't be opened gives an empty
// string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process's folder, with the settings file and the log inside it; it goes with the process.
inline const std::string& SharedDir() {
    // The initialiser runs once, on the first call, and each later call returns the same string,
    // even the empty one left by a failed mkdtemp.
    static const std::string shared = [] {
        const char* base = getenv("VX_TEST_TMP");
        // A variable that is set but empty counts as unset.
        std::string root = base && *base ? base : ::testing::TempDir();
        std::filesystem::create_directories(root);
        std::string t = root + "/cdr-XXXXXX";
        // mkdtemp replaces the six X's in the string's own buffer, so from here on t holds the
        // real name.
        if (!mkdtemp(t.data())) return std::string();
        std::filesystem::create_directories(t + "/tmp");
        // Child processes inherit TMPDIR, so the temporary files of programs that honour it land
        // in this folder too and are removed with it.
        setenv("TMPDIR", (t + "/tmp").c_str(), 1);
        SEL_SetINIFilename((t + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        MSG_Login((t + "/engine.log").c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE);
        // The exit handler needs a string of its own. The destructor of `shared` is registered
        // after the handler and therefore runs before it, while this heap string is never
        // destroyed. Being static, it can be used by the handler without a capture, which atexit
        // would not accept.
        static const std::string* made = new std::string(t);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*made, ec);
        });
        return t;
    }();
    return shared;
}

inline std::string LogPath() { return SharedDir() + "/engine.log"; }

// Runs the generator; the drawing's path, or "" when it failed.
inline std::string Make(const std::string& name, const std::string& options, std::string* expect = nullptr) {
    // The path is quoted and reaches the generator as one argument, so `name` must hold no single
    // quote. The options are left unquoted for the shell to split. CDR_TEST_DIR has to be a string
    // literal, since it is joined to its neighbours at compile time.
    const std::string path = SharedDir() + "/" + name;
    std::string cmd = "/usr/bin/python3 " CDR_TEST_DIR "/cdrmake.py '" + path + "' " + options;
    if (expect) cmd += " --expect '" + path + ".txt'";
    if (std::system(cmd.c_str()) != 0) return std::string();
    if (expect) *expect = ReadAll(path + ".txt");
    return path;
}

// One buffer for the process, because a slot function is handed nothing but the reader. Emptying
// it also restarts the view numbering in Record.
inline std::string& Dump() {
    static std::string d;
    return d;
}

// The draw slots' stand-in: one line per entity header and per primitive.
inline int32_t Record(CdrReader* r) {
    const CdrEntityHeader& e = r->list.entity;
    // Leaving before the view check means that a view with no other entities gets no V line.
    if (e.type == 31) return 0;
    static int64_t lastView = -1;
    static int views = 0;
    std::string& d = Dump();
    // The statics outlive a dump. Without this reset a second dump would go on counting views, and
    // would lack its first V line if it began at the position where the last one ended.
    if (d.empty()) lastView = -1, views = 0;
    // A view is recognised by its start position: entities at 100, 100 and 900 give V 0 before the
    // first and V 1 before the third.
    if (r->s.viewStart != lastView) {
        lastView = r->s.viewStart;
        d += "V " + std::to_string(views++) + "\n";
    }
    char line[256];
    // The count stands on the E line, ahead of the primitives, so the list is walked once just for
    // it.
    int n = 0;
    for (CdrPrimitive* p = r->list.head; p; p = p->next) ++n;
    snprintf(line, sizeof line, "E %d %d %d %d\n", e.type, n, r->s.currentLayer, e.attr[1]);
    d += line;
    for (CdrPrimitive* p = r->list.head; p; p = p->next) {
        // The precision says which set of arrays holds the values. Floats are widened, so both
        // forms print through the same code.
        const bool db = p->h.precision != 0;
        auto x = [&](int i) { return db ? p->pd[i][0] : double(p->pf[i][0]); };
        auto y = [&](int i) { return db ? p->pd[i][1] : double(p->pf[i][1]); };
        auto rr = [&](int i) { return db ? p->rd[i] : double(p->rf[i]); };
        std::ostringstream o;
        // Seventeen digits bring a double back exactly, so the text adds no error to the
        // comparison.
        o.precision(17);
        o << "P " << p->h.type << " " << int(p->h.precision);
        switch (p->h.type) {
        case 1: o << " " << x(0) << " " << y(0); break;
        case 2: o << " " << x(0) << " " << y(0) << " " << x(1) << " " << y(1); break;
        case 3: case 11: o << " " << x(0) << " " << y(0) << " " << rr(0); break;
        case 4: o << " " << x(0) << " " << y(0) << " " << rr(0) << " " << rr(1) << " " << rr(2); break;
        case 5: o << " " << x(0) << " " << y(0) << " \"" << static_cast<const char*>(p->block) << "\""; break;
        case 7: case 8:
            // The block holds x and y in turn, point i at 2i and 2i + 1, so a count of 3 reads six
            // values.
            o << " " << p->count;
            for (uint32_t i = 0; i < p->count; ++i) {
                if (db) o << " " << static_cast<double*>(p->block)[2 * i] << " " << static_cast<double*>(p->block)[2 * i + 1];
                else o << " " << static_cast<float*>(p->block)[2 * i] << " " << static_cast<float*>(p->block)[2 * i + 1];
            }
            break;
        // The second number comes from w[0] unless that is 0, and then from bytes[1].
        case 10: o << " " << int(p->bytes[0]) << " " << int(p->w[0] ? p->w[0] : p->bytes[1]) << " " << x(0) << " " << y(0); break;
        case 50: o << " " << p->u[0] << " " << rr(0); break;
        case 102: o << " \"" << static_cast<const char*>(p->block) << "\""; break;
        case 103: o << " " << p->u[0] << " " << p->count; break;
        default: break;
        }
        d += o.str() + "\n";
    }
    return 0;
}

inline void RecordingTable(CdrReader*, CdrHandlerTable* t) {
    // The entity draw slots suffice for the primitives as well, since Record walks the list
    // itself.
    for (int i = kSlotEntityDraw; i < kSlotPrimDraw; ++i) t->slot[i].read = Record;
    for (int i = kSlotLineWidth; i < kSlotLineWidth + 5; ++i) t->slot[i].read = Record;
}

// Two dumps agree when their words agree, numbers within a float's precision.
inline ::testing::AssertionResult SameDump(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    int line = 0;
    while (true) {
        // Both streams advance on every turn, so a dump that ends early is reported at the first
        // line the other has left.
        const bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
        ++line;
        if (ea || eb) {
            if (ea && eb) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "line " << line << ": wanted \"" << la << "\", got \"" << lb << "\"";
        }
        // Splitting at white space makes the spacing irrelevant; a quoted text with blanks is
        // compared word by word.
        std::istringstream wa(la), wb(lb);
        std::string ta, tb;
        while (true) {
            const bool xa = !(wa >> ta), xb = !(wb >> tb);
            if (xa || xb) {
                if (xa != xb) return ::testing::AssertionFailure() << "line " << line << ": \"" << la << "\" vs \"" << lb << "\"";
                break;
            }
            char* enda = nullptr;
            char* endb = nullptr;
            const double va = strtod(ta.c_str(), &enda), vb = strtod(tb.c_str(), &endb);
            // Both words must parse to their last character to count as numbers: 2.50 equals 2.5,
            // while a quoted "12" is compared as text.
            const bool numbers = *enda == 0 && *endb == 0 && !ta.empty() && !tb.empty() && ta[0] != '"';
            // The tolerance is absolute up to a magnitude of 1 and relative above it: 0.5 may be
            // off by 0.000001, 2000 by 0.002.
            const bool same = numbers ? std::fabs(va - vb) <= 1e-6 * std::max(1.0, std::fabs(va)) : ta == tb;
            if (!same) return ::testing::AssertionFailure() << "line " << line << ": \"" << la << "\" vs \"" << lb << "\"";
        }
    }
}

// A vector layer over `path` with a handle open on it; the page and handle are freed by the
// holder.
struct Layer {
    // The destructor releases whatever these two lists hold, so a Layer has one owner and is
    // passed by reference, not copied.
    std::vector<OBJ_Object*> pages, handles;
    OBJ_Object* layer = nullptr;
    OBJ_Object* handle = nullptr;
    explicit Layer(const std::string& path) { layer = vxtest::VectorLayerOver(path, &handle, &pages, &handles); }
    ~Layer() {
        for (OBJ_Object* h : handles) FLR_Close(h);
        for (OBJ_Object* p : pages) OBJ_DestroyObjectTrace(p, __FILE__, __LINE__);
    }
    EEL_EDTDESC* Edit() const {
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        // Null when the layer's edit data property is zero, so a caller checks the result before
        // using it.
        return data ? EEL_GetEdtDesc(data) : nullptr;
    }
    // Reads the drawing afresh from its start.
    int32_t Read() {
        // The rewind lets one Layer be read several times; otherwise the next read would be handed
        // the handle where the last one left it.
        int32_t zero = 0;
        FLR_Seek(handle, 0, &zero, FLR_SEEK_SET);
        return iCDR_ReadFile(layer, nullptr, handle);
    }
};

// The File settings, put back however a test ends.
struct FileSettings {
    // `f` must stay declared before `saved`, whose initialiser reads through it. With no settings
    // record, `saved` is blank and the destructor writes nothing back.
    CFG_FileSettings* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    CFG_FileSettings saved = f ? *f : CFG_FileSettings{};
    ~FileSettings() {
        if (f) *f = saved;
    }
};

}  // namespace cdrtest
