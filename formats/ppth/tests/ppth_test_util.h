// What the presentation reader's tests share: decks written by LibreOffice from flat ODP files
// that ppt_fixture.py makes, small decks built record by record and packed by our own
// structured-storage writer, a reader session over a file and a callback that keeps every record.
#pragma once

#include "ppth_internal.h"

#include "os/storage.h"
#include "os/text.h"
#include "test_shell.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ppttest {

using vxtest::Shell;

inline std::string Fixture() { return std::string(VX_TEST_SOURCE_DIR) + "/ppt_fixture.py"; }

class Folder : public vxtest::TempFolder {
public:
    Folder() : TempFolder("ppth") {}
};

inline std::string ReadAll(const std::string& file) { return vxtest::ReadFileBytes(file); }

// Record builders of the stored layouts.
inline std::string Le16(uint32_t v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::string Atom(uint16_t type, const std::string& body, uint16_t instance = 0) {
    return Le16(uint16_t(instance << 4)) + Le16(type) + Le32(uint32_t(body.size())) + body;
}
inline std::string Box(uint16_t type, const std::string& children, uint16_t instance = 0) {
    return Le16(uint16_t(instance << 4 | 0xF)) + Le16(type) + Le32(uint32_t(children.size())) + children;
}
inline std::string Utf16(const std::string& ascii) {
    std::string s;
    for (char c : ascii) s += std::string{c, 0};
    return s;
}
// A property table of (id, value) entries, complex data appended in order.
inline std::string Properties(const std::vector<std::pair<uint16_t, uint32_t>>& entries, const std::string& complex = "") {
    std::string body;
    for (auto [id, v] : entries) body += Le16(id) + Le32(v);
    return Atom(ppth::kProperties, body + complex, uint16_t(entries.size()));
}
// A shape container: shape atom, properties and more children, an anchor (top, left, right,
// bottom in master units) unless `anchor` is false, then `after` (a textbox), as saved.
inline std::string ShapeBox(uint16_t shapeType, uint32_t flags, const std::string& inner, bool anchor = true,
                            std::vector<int16_t> rect = {576, 576, 1152, 1152}, const std::string& after = "") {
    std::string a;
    if (anchor) a = Atom(ppth::kClientAnchor, Le16(uint16_t(rect[0])) + Le16(uint16_t(rect[1])) + Le16(uint16_t(rect[2])) + Le16(uint16_t(rect[3])));
    return Box(ppth::kShapeContainer, Atom(ppth::kShapeAtom, Le32(1024) + Le32(flags), shapeType) + inner + a + after);
}
inline std::string TextShape(const std::string& textbox) { return ShapeBox(1, 0, "", true, {576, 576, 1152, 1152}, textbox); }
inline std::string TextBox(uint32_t textType, const std::string& text) {
    return Box(ppth::kClientTextbox, Atom(ppth::kTextHeader, Le32(textType)) + Atom(ppth::kTextBytes, text));
}
// A drawing: the patriarch group, its shapes and an optional background shape after it.
inline std::string Drawing(const std::string& shapes, const std::string& background = "") {
    const std::string patriarch = Box(ppth::kShapeContainer, Atom(ppth::kGroupRect, std::string(16, '\0')) +
                                                                 Atom(ppth::kShapeAtom, Le32(1024) + Le32(5)));
    return Box(ppth::kDrawing, Box(ppth::kDgContainer, Atom(0xF008, Le32(0) + Le32(0)) +
                                                           Box(ppth::kGroupContainer, patriarch + shapes) + background));
}
inline std::string BackgroundShape(uint32_t fill) {
    return Box(ppth::kShapeContainer, Atom(ppth::kShapeAtom, Le32(1024) + Le32(0xC00), 1) +
                                          Properties({{0x0181, fill}}));
}
inline std::string SlideAtom(uint32_t masterId, uint16_t flags) {
    return Atom(ppth::kSlideAtom, Le32(0) + std::string(8, '\0') + Le32(masterId) + Le32(0) + Le16(flags) + Le16(0));
}
inline std::string PersistEntry(uint32_t persistId, uint32_t slideId) {
    return Atom(ppth::kSlidePersist, Le32(persistId) + Le32(0) + Le32(0) + Le32(slideId) + Le32(0));
}

// A presentation built record by record: the document, its main master right after it, the
// slides; one persist directory and user edit. Streams in the order "PowerPoint Document",
// "Current User", "Pictures".
struct Deck {
    std::string documentExtra;   // more children of the document (fonts, headers and footers, drawing group)
    std::string masterChildren;  // after the main master's slide atom
    std::vector<std::string> slides;   // each slide container's children
    std::string slideListExtra;        // appended after the slide persist atoms
    std::string pictures;
    uint32_t seedExtra = 0;
    std::string currentUser;   // empty: a valid one
    static constexpr uint32_t kMasterId = 0x80000000;

    std::pair<std::string, std::string> Build() const {
        const uint32_t n = uint32_t(slides.size());
        std::string masters = Box(ppth::kSlideList, PersistEntry(2, kMasterId), 1);
        std::string list;
        for (uint32_t i = 0; i < n; ++i) list += PersistEntry(3 + i, 256 + i);
        list += slideListExtra;
        const std::string docAtom = Atom(ppth::kDocumentAtom, Le32(5760) + Le32(4320) + std::string(32, '\0'));
        const std::string document =
            Box(ppth::kDocument, docAtom + documentExtra + masters + Box(ppth::kSlideList, list, 0));
        const std::string master = Box(ppth::kMainMaster, SlideAtom(0, 0) + masterChildren);
        std::string stream = document;
        std::vector<uint32_t> offsets = {0, uint32_t(stream.size())};
        stream += master;
        for (const std::string& s : slides) {
            offsets.push_back(uint32_t(stream.size()));
            stream += Box(ppth::kSlide, s);
        }
        std::string dir = Le32(1 | uint32_t(offsets.size()) << 20);
        for (uint32_t o : offsets) dir += Le32(o);
        const uint32_t dirAt = uint32_t(stream.size());
        stream += Atom(0x1772, dir);
        const uint32_t editAt = uint32_t(stream.size());
        stream += Atom(ppth::kUserEdit, Le32(256) + Le16(0x0101) + std::string{0, 3} + Le32(0) + Le32(dirAt) + Le32(1) +
                                            Le32(uint32_t(offsets.size()) + seedExtra) + Le16(1) + Le16(0));
        std::string cu = currentUser;
        if (cu.empty())
            cu = Atom(ppth::kCurrentUser, Le32(20) + Le32(ppth::kHeaderToken) + Le32(editAt) + Le16(0) + Le16(0x03F4) +
                                              std::string{3, 0} + Le16(0));
        return {stream, cu};
    }
};

// Streams as a compound file written by our own writer; false when it cannot be written.
inline bool WriteStorage(const std::string& file, const std::vector<std::pair<std::string, std::string>>& streams) {
    using namespace os::ole;
    os::com::Ptr<IStorage> root;
    if (StgCreateDocfile(os::text::Utf8ToUtf16(file).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                         root.put()) != os::com::S_OK)
        return false;
    for (const auto& [name, bytes] : streams) {
        os::com::Ptr<IStream> s;
        if (root->CreateStream(os::text::Utf8ToUtf16(name).c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               s.put()) != os::com::S_OK)
            return false;
        uint32_t put = 0;
        if (!bytes.empty() && s->Write(bytes.data(), uint32_t(bytes.size()), &put) != os::com::S_OK) return false;
    }
    return root->Commit(0) == os::com::S_OK;
}

inline bool WriteDeck(const std::string& file, const Deck& d) {
    auto [doc, cu] = d.Build();
    std::vector<std::pair<std::string, std::string>> streams = {{"PowerPoint Document", doc}, {"Current User", cu}};
    if (!d.pictures.empty()) streams.emplace_back("Pictures", d.pictures);
    return WriteStorage(file, streams);
}

inline int32_t Blocks() {
    int32_t inUse = 0, all = 0, peak = 0, r1 = 0, r2 = 0;
    RMM_GetRMMStatistics(&inUse, &all, &peak, &r1, &r2);
    return inUse;
}

// One record as the callback saw it: the bytes of head and payload.
struct Rec {
    uint32_t kind = 0, size = 0;
    std::string bytes;
    template <typename T> const T& As() const { return *reinterpret_cast<const T*>(bytes.data()); }
    // The text of a text record as UTF-8 (narrow texts taken as Latin-1).
    std::string Text() const {
        const auto& t = As<PPTH_TextRecord>();
        std::u16string u;
        if (t.wide) {
            for (uint32_t i = 0; i + 1 < t.count; ++i) u += char16_t(uint8_t(t.text[2 * i]) | uint8_t(t.text[2 * i + 1]) << 8);
        } else {
            for (uint32_t i = 0; i + 1 < t.count; ++i) u += char16_t(uint8_t(t.text[i]));
        }
        return os::text::Utf16ToUtf8(u);
    }
};

struct Recorder {
    std::vector<Rec> recs;
    std::function<int32_t(const HReaderRecord*)> answer;   // default 1
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> k;
        for (const Rec& r : recs) k.push_back(r.kind);
        return k;
    }
    std::vector<const Rec*> Of(uint32_t kind) const {
        std::vector<const Rec*> out;
        for (const Rec& r : recs)
            if (r.kind == kind) out.push_back(&r);
        return out;
    }
    static int32_t Callback(HReaderRecord* record) {
        auto* self = static_cast<Recorder*>(record->userData);
        Rec r;
        r.kind = record->kind;
        r.size = record->size;
        r.bytes.assign(reinterpret_cast<const char*>(record), sizeof(HReaderRecord) + record->size);
        r.bytes.resize(std::max(r.bytes.size(), sizeof(PPTH_TextRecord)));   // As<> reads whole structs
        self->recs.push_back(std::move(r));
        return self->answer ? self->answer(record) : 1;
    }
};

// A reader over one file's storage, opened as the adapter opens it.
class Session {
public:
    explicit Session(const std::string& path, int32_t expectOpen = 0) {
        EXPECT_EQ(FLR_OpenOleStorageFile(path.c_str(), FLR_READ, &storage_), 0) << path;
        HReaderOpenBlock open{};
        open.file = storage_;
        openResult = PPtHandler_OpenReader(&open);
        EXPECT_EQ(openResult, expectOpen) << path;
        handle_ = open.handle;
    }
    ~Session() {
        if (handle_) PPtHandler_CloseReader(&handle_);
        if (storage_) FLR_Close(storage_);
    }
    // From the reader's own storage, or from `file` when given.
    int32_t Enumerate(const std::string& selector, OBJ_Object* file = nullptr) {
        rec.recs.clear();
        HReaderEnumBlock b{};
        b.handle = handle_;
        b.file = file ? file : storage_;
        snprintf(b.selector, sizeof b.selector, "%s", selector.c_str());
        b.userData = &rec;
        b.callback = &Recorder::Callback;
        return PPtHandler_EnumerateData(&b);
    }
    int32_t Count(int32_t* status = nullptr) {
        HReaderPropertyBlock p{};
        p.handle = handle_;
        p.file = storage_;
        p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
        const int32_t rc = PPtHandler_QueryProperty(&p);
        if (status) *status = rc;
        EXPECT_EQ(p.valueType, uint32_t(HREADER_VALUE_COUNT));
        return int32_t(p.length);
    }
    ppth::Reader* reader() const { return static_cast<ppth::Reader*>(handle_); }
    void* handle() const { return handle_; }
    OBJ_Object* storage() const { return storage_; }
    Recorder rec;
    int32_t openResult = 0;

private:
    OBJ_Object* storage_ = nullptr;
    void* handle_ = nullptr;
};

// The words of a text: runs of ASCII letters and digits (bullet glyphs and the like separate).
inline std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (unsigned char c : s) {
        if (std::isalnum(c)) {
            w += char(c);
        } else if (!w.empty()) {
            out.push_back(w);
            w.clear();
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

} // namespace ppttest
