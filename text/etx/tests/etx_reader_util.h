// Reading RTF into a source and looking at the tree, shared by the reader tests.
#pragma once

#include "etxolist.h"
#include "etxopage.h"
#include "etxsrc.h"
#include "rtfctlwd.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"

#include <iconv.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace etxtest {

inline int32_t Word(const char* name) {
    return etx::rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId;
}

// A source that has read the whole text, handed over in pieces of `piece` bytes (0: whole).
inline etx::EtxSource* ReadRtf(const std::string& rtf, size_t piece = 0) {
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, 0x32050000);
    if (!s) return nullptr;
    if (piece == 0) piece = rtf.size() ? rtf.size() : 1;
    for (size_t at = 0; at < rtf.size(); at += piece)
        etx::EtxSrcAppendRtf(s, rtf.data() + at, int32_t(std::min(piece, rtf.size() - at)));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    return s;
}

inline std::string TreeText(etx::EtxSource* s) {
    std::string out;
    etx::EtxTreeText(s->root, &out);
    return out;
}

// The same with a line break (\line) read as a new line, as text exports show it.
// With `cellLines` each cell ends a line and a row adds none, as LibreOffice writes tables.
inline std::string TreeTextWithLines(etx::EtxSource* s, bool cellLines = false) {
    static const int32_t line = Word("line");
    std::string out;
    for (etx::EtxObject* o = etx::etxobj_WalkNext(s->root); o; o = etx::etxobj_WalkNext(o)) {
        if (cellLines && o->kind == etx::kTableCell) {
            out += "\n";
            continue;
        }
        if (cellLines && o->kind == etx::kTableRow) continue;
        if (o->kind == etx::kSpecialChar && int32_t(static_cast<uint32_t*>(etx::Body(o))[1]) == line) {
            out += "\n";
            continue;
        }
        int16_t n = 0;
        const char* t = o->kind == etx::kGroup ? nullptr : etx::etxobj_GetText(o, &n, nullptr);
        if (t && n > 0) out.append(t, size_t(uint16_t(n)));
    }
    return out;
}

// Code page 1252 to UTF-8.
inline std::string Utf8From1252(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == iconv_t(-1)) return in;
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t left = in.size(), room = out.size();
    char* dst = out.data();
    while (left > 0) {
        if (iconv(cd, &src, &left, &dst, &room) == size_t(-1)) {
            // Bytes 1252 leaves undefined stand for themselves.
            *dst++ = '?';
            --room;
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

// Line ends as "\n", no trailing blank lines, no byte-order mark.
inline std::string Normalised(std::string s) {
    if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    // LibreOffice's text export writes each blank of a run of blanks as a six-per-em space
    // and a blank.
    for (size_t at; (at = out.find("\xE2\x80\x86 ")) != std::string::npos;) out.replace(at, 4, " ");
    // The tree shows a non-breaking space and hyphen as a blank and a hyphen that do not break.
    for (size_t at; (at = out.find("\xC2\xA0")) != std::string::npos;) out.replace(at, 2, " ");
    for (size_t at; (at = out.find("\xE2\x80\x91")) != std::string::npos;) out.replace(at, 3, "-");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The words of a text with single blanks between them.
inline std::string Normal(const std::string& s) {
    std::istringstream in(s);
    std::string w, out;
    while (in >> w) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The text lines of a laid-out page, top to bottom (pieces of one line share its y).
inline void Collect(const EEL_OBJECT* e, int32_t dy, std::map<int32_t, std::map<int32_t, std::string>>& lines) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            Collect(e->u.group.first, dy, lines);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<etx::EtxObject*>(e->u.ftext.textObject);
            if (etx::EtxPage* p = etx::EtxPageOf(o)) {
                Collect(p->group, dy + e->u.ftext.position.y, lines);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etx::etxobj_GetText(o, &n, &second);
            if (t && n > 0) lines[e->u.ftext.position.y + dy][e->u.ftext.position.x] += std::string(t, size_t(n));
        }
    }
}

inline std::vector<std::string> Lines(const EEL_OBJECT* page) {
    std::map<int32_t, std::map<int32_t, std::string>> lines;
    Collect(page, 0, lines);
    std::vector<std::string> out;
    for (auto& [y, pieces] : lines) {
        std::string l;
        for (auto& [x, t] : pieces) l += t;
        if (!Normal(l).empty()) out.push_back(Normal(l));
    }
    return out;
}

}  // namespace etxtest
