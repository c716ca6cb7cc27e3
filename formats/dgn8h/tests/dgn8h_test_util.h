// What the storage reader's tests share: designs described in JSON and made by
// dgn8_fixture.py (packed by gsf), the same folders packed by our own structured-storage
// writer, a reader session over a file and a callback that keeps every record it is given.
#pragma once

#include "dgn8h_internal.h"

#include "os/storage.h"
#include "os/text.h"
#include "test_shell.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace dgn8test {

using vxtest::Shell;

// VX_TEST_SOURCE_DIR has to be defined by the build as a string literal, as it is turned straight
// into a std::string.
inline std::string Fixture() { return std::string(VX_TEST_SOURCE_DIR) + "/dgn8_fixture.py"; }

// True only if gsf is on the path and olefile can be imported by /usr/bin/python3, the same
// interpreter Make runs. Tests that build files ask this first and skip when it is false.
inline bool HavePeers() {
    return Shell("command -v gsf >/dev/null && /usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") == "y\n";
}

// Low byte first; bits above the lowest 16 are dropped. Le16(0x0102) gives the bytes 02 01, and
// zero bytes are kept because the string is built from a character list.
inline std::string Le16(uint32_t v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Copies the doubles as the host holds them in memory, so the layout is little-endian only on a
// little-endian machine.
inline std::string Dbl(std::initializer_list<double> values) {
    std::string s;
    for (double v : values) s.append(reinterpret_cast<const char*>(&v), 8);
    return s;
}
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }
// `bytes` laid over zeros from `at`, the whole `size` bytes long at least.
inline std::string At(std::string base, size_t at, const std::string& bytes) {
    // Growth fills with zeros, and the replacement has the same length as what it covers, so
    // nothing behind it moves. At(Zeros(2), 1, "abc") gives four bytes: 0, 'a', 'b', 'c'.
    if (base.size() < at + bytes.size()) base.resize(at + bytes.size());
    base.replace(at, bytes.size(), bytes);
    return base;
}
inline std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // The loop variable must be unsigned: with a signed char, bytes from 0x80 up would give a
    // negative index into the digits.
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}
// A string linkage of `text` (words counted from its length).
inline std::string StringLink(const std::string& text) {
    // "level" gives 4 + 4 + 5 = 13 bytes, padded to 14 because lengths are counted in 2-byte
    // words. With the id's two bytes that is 16 bytes, so the count is 8 and the linkage 18 bytes
    // long.
    std::string body = Le32(0) + Le32(uint32_t(text.size())) + text;
    if (body.size() % 2) body += '\0';
    const uint32_t words = uint32_t(body.size() + 2) / 2;
    // The count is written into one byte with a zero after it, so it must stay at 255 or below,
    // which allows texts of up to 500 bytes.
    return std::string{char(words), 0} + Le16(DGN8H_STRING_LINKAGE) + body;
}

// One element as the generator is told to write it. Tests fill it by position, so the order of the
// members is part of its use: type, data, links, range, subKind, extra.
struct El {
    int type = 0;
    std::string data;
    std::string links;
    std::vector<int64_t> range;
    uint32_t subKind = 0;
    std::string extra;   // further JSON members: "\"zeroLinks\": 8"
    std::string Json() const {
        std::string s = "{\"type\": " + std::to_string(type) + ", \"subKind\": " + std::to_string(subKind) +
                        ", \"data\": \"" + Hex(data) + "\", \"links\": \"" + Hex(links) + "\"";
        // An empty range leaves the member out altogether, which differs from Unset(), where a
        // block of nine values is written with its box marked as unset.
        if (!range.empty()) {
            s += ", \"range\": [";
            for (size_t i = 0; i < range.size(); ++i) s += (i ? ", " : "") + std::to_string(range[i]);
            s += "]";
        }
        if (!extra.empty()) s += ", " + extra;
        return s + "}";
    }
};

// A complete range block: low (x, y, z), extent (x, y, z).
inline std::vector<int64_t> Block(int64_t x, int64_t y, int64_t z, int64_t dx, int64_t dy, int64_t dz) {
    return {0, 0, 0, x, y, z, dx, dy, dz};
}
// The same in x and y, z unset.
inline std::vector<int64_t> Block2(int64_t x, int64_t y, int64_t dx, int64_t dy) {
    return {0, 0, 0, x, y, INT64_MIN, dx, dy, INT64_MIN};
}
// For elements whose type carries a range block but whose box doesn't matter: the block is there,
// so the data that follows is read from the right place.
inline std::vector<int64_t> Unset() {
    return {0, 0, 0, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
}

// Joins the elements in the order given. `options` holds further JSON members for the part, again
// without a leading comma.
inline std::string Part(const std::vector<El>& els, const std::string& options = "") {
    std::string s = "{\"elements\": [";
    for (size_t i = 0; i < els.size(); ++i) s += (i ? ", " : "") + els[i].Json();
    s += "]";
    if (!options.empty()) s += ", " + options;
    return s + "}";
}
// `bytes` is the whole part, its 16-byte header included, so a test can store damaged or empty
// contents. The number is given outright, as in RawPart(Zeros(16), 2) for a second part that is a
// header alone.
inline std::string RawPart(const std::string& bytes, int number) {
    return "{\"raw\": \"" + Hex(bytes) + "\", \"number\": " + std::to_string(number) + "}";
}
inline std::string Parts(const std::vector<std::string>& parts) {
    std::string s = "[";
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
    return s + "]";
}

// The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
struct Model {
    int type = 0;
    int is3D = 0;
    uint32_t id = 0;
    std::string name;   // UTF-8, stored as UTF-16LE
    std::string Json() const {
        return "{\"type\": " + std::to_string(type) + ", \"is3D\": " + std::to_string(is3D) +
               ", \"id\": " + std::to_string(id) + ", \"name\": \"" + name + "\"}";
    }
};
inline std::string Index(const std::vector<Model>& models) {
    std::string s = "{\"models\": [";
    for (size_t i = 0; i < models.size(); ++i) s += (i ? ", " : "") + models[i].Json();
    return s + "]}";
}

// The design file's description, member by member.
struct Design {
    std::string index;   // empty: no "Dgn^Ix"
    std::string nm;      // empty: no "Dgn^Nm"
    // G and C are JSON lists as Parts makes them; an empty string leaves that stream's member out
    // of the model.
    std::vector<std::pair<uint32_t, std::pair<std::string, std::string>>> models;   // id, G, C
    std::string raw;     // "\"a/b\": \"hex\""
    std::string Json() const {
        std::string s = "{";
        std::string sep;
        // The separator is empty until a member has been written, so whichever member comes first
        // gets no comma. The assignment after the comma operator belongs to the same `if`.
        if (!index.empty()) s += sep + "\"index\": " + index, sep = ", ";
        if (!nm.empty()) s += sep + "\"nm\": " + nm, sep = ", ";
        // "models" is written even when there are none, so the description has at least one member
        // and `raw` can begin with a comma.
        s += sep + "\"models\": {";
        for (size_t i = 0; i < models.size(); ++i) {
            s += (i ? ", " : "") + std::string("\"") + std::to_string(models[i].first) + "\": {";
            std::string inner;
            if (!models[i].second.first.empty()) inner += "\"G\": " + models[i].second.first;
            if (!models[i].second.second.empty()) inner += (inner.empty() ? "" : ", ") + std::string("\"C\": ") + models[i].second.second;
            s += inner + "}";
        }
        s += "}";
        if (!raw.empty()) s += ", \"raw\": {" + raw + "}";
        return s + "}";
    }
};

class Folder : public vxtest::TempFolder {
public:
    Folder() : TempFolder("dgn8h") {}
};

inline void WriteAll(const std::string& file, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // shell command opens it. Binary mode keeps the bytes unchanged.
    std::ofstream(file, std::ios::binary) << bytes;
}
inline std::string ReadAll(const std::string& file) { return vxtest::ReadFileBytes(file); }

// The design made by the generator and packed by gsf; empty on failure (with the reason logged).
inline std::string Make(const Folder& dir, const std::string& name, const Design& d) {
    // The description is stored beside the output under the same name plus ".json", so making a
    // second design of the same name in a folder replaces the first.
    const std::string desc = dir / (name + ".json"), out = dir / name;
    WriteAll(desc, d.Json());
    int rc = -1;
    // Errors are sent to the output as well, so the script's message ends up in `log`. The paths
    // stand in single quotes and must not contain one themselves.
    const std::string log = Shell("/usr/bin/python3 '" + Fixture() + "' make '" + desc + "' '" + out + "' 2>&1", &rc);
    // A function that returns a value can't use ASSERT, so the failure is recorded here and the
    // empty path lets the caller stop.
    EXPECT_EQ(rc, 0) << log;
    return rc == 0 ? out : std::string();
}

// The folder tree packed by our own structured-storage writer.
inline bool PackOurselves(const std::string& folder, const std::string& out) {
    using namespace os::ole;
    os::com::Ptr<IStorage> root;
    if (StgCreateDocfile(os::text::Utf8ToUtf16(out).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                         root.put()) != os::com::S_OK)
        return false;
    // A std::function held by name and captured by reference, so that it can call itself for each
    // subfolder. The first failure at any depth ends the whole walk.
    std::function<bool(IStorage*, const std::filesystem::path&)> put = [&](IStorage* st, const std::filesystem::path& p) {
        for (const auto& e : std::filesystem::directory_iterator(p)) {
            const std::u16string name = os::text::Utf8ToUtf16(e.path().filename().string());
            if (e.is_directory()) {
                os::com::Ptr<IStorage> sub;
                if (st->CreateStorage(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                      sub.put()) != os::com::S_OK ||
                    !put(sub.get(), e.path()))
                    return false;
            } else {
                os::com::Ptr<IStream> s;
                if (st->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put()) !=
                    os::com::S_OK)
                    return false;
                const std::string bytes = ReadAll(e.path().string());
                // This `put` is a byte count and hides the function of the same name within the
                // block.
                uint32_t put = 0;
                // An empty file still gets its stream, only without a write. A write that succeeds
                // but takes fewer bytes than asked counts as a failure.
                if (!bytes.empty() && (s->Write(bytes.data(), uint32_t(bytes.size()), &put) != os::com::S_OK ||
                                       put != bytes.size()))
                    return false;
            }
        }
        return true;
    };
    // The root is committed once, after the whole tree has been written without error.
    return put(root.get(), folder) && root->Commit(0) == os::com::S_OK;
}

// The first of the allocator's figures, blocks in use. Tests take it before and after some work
// and expect the same number, which shows a leak without naming the block.
inline int32_t Blocks() {
    int32_t inUse = 0, all = 0, peak = 0, r1 = 0, r2 = 0;
    RMM_GetRMMStatistics(&inUse, &all, &peak, &r1, &r2);
    return inUse;
}

// One record as the callback saw it; element data and tables are kept until the recorder goes.
struct Rec {
    // Decides which of the other fields were filled; the rest keep their zero or null defaults.
    uint32_t kind = 0, size = 0;
    DGN8H_ElementHeader header{};
    bool hasRange = false;
    int64_t range[9]{};
    // Element data and linkages are taken over from the callback as pointers, not copied, and
    // Recorder::Clear releases them. The header and range above are copies and need no release.
    void* data = nullptr;
    DGN8H_Linkage* links = nullptr;
    void* pointer = nullptr;
    uint32_t value = 0;
    double low[3]{}, high[3]{};
    int type() const { return header.type; }
};

struct Recorder {
    std::vector<Rec> recs;
    // Asked after the record has been stored, with the stored copy; what it returns goes back to
    // the reader as the callback's result.
    std::function<int32_t(const Rec&)> answer;   // default 1
    // Releasing an element needs this mode, so a test that reads 3D elements has to set it before
    // the records are cleared.
    int32_t is3D = 0;                            // the mode the elements were decoded in
    DGN8H_ModelTable* table = nullptr;           // freed once the reader is closed
    void Clear() {
        for (Rec& r : recs) {
            if (r.kind == HREADER_KIND_ELEMENT) {
                dgn8h::dgn8h_Release(&r.header, is3D, &r.data);
                dgn8h::dgn8h_ReleaseLinkages(&r.links);
            } else if (r.kind != HREADER_KIND_MODEL_TABLE) {
                // Progress and range records come here too, with a null pointer. Model tables are
                // left out, as the session frees that one after closing the reader.
                dgn8h::FreeTable(r.kind, static_cast<DGN8H_Table*>(r.pointer));
            }
        }
        // Emptying the list makes a second Clear harmless, which matters because Session calls it
        // and the destructor then calls it again.
        recs.clear();
    }
    ~Recorder() { Clear(); }
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> k;
        for (const Rec& r : recs) k.push_back(r.kind);
        return k;
    }
    // The pointers lead into `recs`, so they hold only until another record arrives or Clear is
    // called.
    std::vector<const Rec*> Of(uint32_t kind) const {
        std::vector<const Rec*> out;
        for (const Rec& r : recs)
            if (r.kind == kind) out.push_back(&r);
        return out;
    }
    // Null when no record of this kind has come, so check before use; the pointer has the same
    // short life as those from Of.
    const Rec* First(uint32_t kind) const {
        for (const Rec& r : recs)
            if (r.kind == kind) return &r;
        return nullptr;
    }
    // Static so that it fits the reader's plain function pointer; the recorder is found again
    // through userData, which Enumerate sets.
    static int32_t Callback(HReaderRecord* record) {
        auto* self = static_cast<Recorder*>(record->userData);
        Rec r;
        r.kind = record->kind;
        r.size = record->size;
        // The kind tells which larger record this one is the start of, so each cast must stay
        // under its own case.
        switch (record->kind) {
        case HREADER_KIND_ELEMENT: {
            auto* e = reinterpret_cast<HReaderElementRecord*>(record);
            memcpy(&r.header, e->header, sizeof r.header);
            // A null range pointer means the element has none; r.range then stays zero, and
            // hasRange is what tells that apart from a real block of zeros.
            r.hasRange = e->range != nullptr;
            if (e->range) memcpy(r.range, e->range, sizeof r.range);
            r.data = e->data;
            r.links = static_cast<DGN8H_Linkage*>(e->linkages);
            break;
        }
        case HREADER_KIND_PROGRESS_TOTAL: r.value = reinterpret_cast<HReaderValueRecord*>(record)->value; break;
        case HREADER_KIND_MODEL_RANGE: {
            auto* m = reinterpret_cast<HReaderRangeRecord*>(record);
            memcpy(r.low, m->low, sizeof r.low);
            memcpy(r.high, m->high, sizeof r.high);
            break;
        }
        // Whatever kind isn't listed above is taken for a pointer record. A new kind with another
        // layout needs its own case, or its bytes would be read as a pointer and freed.
        default:
            r.pointer = reinterpret_cast<HReaderPointerRecord*>(record)->pointer;
            if (record->kind == HREADER_KIND_MODEL_TABLE) self->table = static_cast<DGN8H_ModelTable*>(r.pointer);
            break;
        }
        self->recs.push_back(r);
        return self->answer ? self->answer(self->recs.back()) : 1;
    }
};

// A reader over one file, closed (and the model table it gave freed) at the end.
class Session {
public:
    // Splits the path into the name and folder the file layer wants; snprintf cuts whatever
    // doesn't fit the fixed fields.
    explicit Session(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
        file_ = FLR_CreateFileStorage(&spec, 0, 0);
        HReaderOpenBlock open{};
        open.file = file_;
        EXPECT_EQ(DGN8H_OpenReader(&open), 0);
        handle_ = open.handle;
    }
    // The order matters: the reader is closed first, then the recorded data and the model table
    // are freed, and the file object it was reading from goes last.
    ~Session() {
        if (handle_) DGN8H_CloseReader(&handle_);
        rec.Clear();
        dgn8h::FreeModelTable(rec.table);
        if (file_) OBJ_DestroyObjectTrace(file_, VX_HERE);
    }
    // Records are added to those already in `rec`, so clear it between two calls whose results are
    // to be told apart. A selector longer than the block's field is cut.
    int32_t Enumerate(const std::string& selector) {
        HReaderEnumBlock b{};
        b.handle = handle_;
        b.file = file_;
        snprintf(b.selector, sizeof b.selector, "%s", selector.c_str());
        b.userData = &rec;
        b.callback = &Recorder::Callback;
        return DGN8H_EnumerateData(&b);
    }
    // Also checks that the reported length agrees with the text's terminating zero. The value type
    // is stored only if the caller passes a place for it.
    std::string Message(uint32_t* type = nullptr) {
        HReaderPropertyBlock p{};
        p.handle = handle_;
        p.propertyId = HREADER_PROPERTY_MESSAGE;
        EXPECT_EQ(DGN8H_QueryProperty(&p), 0);
        EXPECT_EQ(p.length, strlen(p.text));
        if (type) *type = p.valueType;
        return p.text;
    }
    dgn8h::Reader* reader() const { return static_cast<dgn8h::Reader*>(handle_); }
    void* handle() const { return handle_; }
    OBJ_Object* file() const { return file_; }
    Recorder rec;

private:
    OBJ_Object* file_ = nullptr;
    void* handle_ = nullptr;
};

// The File settings a test changes, put back when it ends.
class FileSettings {
public:
    // The pointer leads to the live defaults, not a copy, so changes reach whatever reads them
    // until the destructor restores the two saved values.
    FileSettings() : f_(static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))) {
        if (f_) {
            multipage_ = f_->dgnMultipage;
            multiView_ = f_->dgnMultiView;
        }
    }
    ~FileSettings() {
        if (f_) {
            f_->dgnMultipage = multipage_;
            f_->dgnMultiView = multiView_;
        }
    }
    void Set(int16_t multipage, int32_t multiView) {
        // An ASSERT leaves only this function; the calling test goes on with the settings
        // unchanged.
        ASSERT_TRUE(f_);
        f_->dgnMultipage = multipage;
        f_->dgnMultiView = multiView;
    }

private:
    CFG_FileSettings* f_;
    int16_t multipage_ = 1;
    int32_t multiView_ = 0;
};

// Element data builders of the stored layouts.
inline El Line2D(double x0, double y0, double x1, double y1, std::vector<int64_t> range = {}) {
    // Four doubles, 32 bytes, against six and 48 in Line3D; this length is what tells a 2D line
    // from a 3D one.
    return El{3, Dbl({x0, y0, x1, y1}), "", std::move(range)};
}
inline El Line3D(double x0, double y0, double z0, double x1, double y1, double z1, std::vector<int64_t> range = {}) {
    return El{3, Dbl({x0, y0, z0, x1, y1, z1}), "", std::move(range)};
}
// A 2D text (type 17) at (x, y).
inline El Text2D(const std::string& text, double x, double y, std::vector<int64_t> range = Unset()) {
    // The fixed part is 66 bytes: the text length at 6, x and y at 48 to 63, then the text from 66
    // on. "a" makes 68 bytes, since the closing zero is stored but not counted in the length.
    std::string d = Zeros(66);
    d = At(d, 6, Le16(uint16_t(text.size())));
    d = At(d, 48, Dbl({x, y}));
    d += text + '\0';
    return El{17, d, "", std::move(range)};
}
inline El Cell2D(uint32_t components, double x0, double y0, double x1, double y1, std::vector<int64_t> range) {
    // 4 + 4 + 32 + 48 = 88 bytes, the size of the 2D cell used in the 2D/3D test.
    std::string d = Le32(components) + Le32(0) + Dbl({x0, y0, x1, y1}) + Zeros(48);
    return El{2, d, "", std::move(range)};
}
// Builds the byte as a one-character string, so that model 0 is written as well; a zero in a C
// string would end it at once. One byte limits the id to 255.
inline El DesignHeader(uint8_t activeModel) { return El{9, At(Zeros(600), 560, std::string(1, char(activeModel)))}; }

} // namespace dgn8test
