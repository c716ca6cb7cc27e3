// The document dump: a tag-shaped listing of a document's object tree with each object's
// state, written into a report storage.
#include "vx/irpt.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "os/clock.h"
#include "platform/diag_internal.h"
#include "platform/flr/flr_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"

namespace {

// Writes a document's object tree as nested, indented tags into a report storage. The entry point
// checks its arguments, opens the storage and writes the heading, then DumpObject walks the tree
// depth first, printing each object's state before its children. The current indentation is shared
// state that Line reads, so each step that raises it must lower it again.
constexpr int32_t kDocumentClass = 1;
constexpr int32_t kPropName = 100;
constexpr size_t kLineSize = 4096;

struct DumpState {
    int indent = 0;
} g_dump;

void Line(OBJ_Object* h, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(OBJ_Object* h, const char* format, ...) {
    char text[kLineSize];
    // The padding goes in first and the text follows it. Padding that would fill the whole buffer
    // is dropped, so a very deep object still prints its text, and longer lines are cut at 4095
    // characters.
    int n = snprintf(text, sizeof text, "%*s", g_dump.indent, "");
    if (n < 0 || size_t(n) >= sizeof text) n = 0;
    va_list args;
    va_start(args, format);
    vsnprintf(text + n, sizeof text - size_t(n), format, args);
    va_end(args);
    FLR_PutLine(text, h);
}

// Writes the bytes without indentation or length limit; the text must bring its own line ends.
void Raw(OBJ_Object* h, const std::string& text) { FLR_Write(h, text.data(), int32_t(text.size())); }

const char* TagOf(OBJ_Object* o) {
    switch (OBJ_GetTypeTrace(o, VX_HERE)) {
    case OBJ_TYPE_UNKNOWN:
    // Both types share a tag: an object with a parent is a section, one without is the document
    // itself.
    case OBJ_TYPE_DOCUMENT: return OBJ_GetParentTrace(o, VX_HERE) ? "Section" : "Document";
    case OBJ_TYPE_PAGESET: return "Set";
    case OBJ_TYPE_PAGE: return "Page";
    case OBJ_TYPE_LAYER: return "Layer";
    default: return "";
    }
}

unsigned State(OBJ_Object* o, int32_t selector, int32_t recurse) {
    return unsigned(DOC_Validate(o, selector, recurse, 0));
}

// Objects are dumped as they are loaded: the demand loader of the document model will load
// the document, page and layer types first.
void DumpObject(OBJ_Object* h, OBJ_Object* o) {
    const char* tag = TagOf(o);
    std::string open = std::string("<") + tag;
    char part[kLineSize];
    // An id of 0 means the object has none, and the attribute is left out.
    if (uint32_t id = OBJ_GetObjectIDTrace(o, VX_HERE)) {
        snprintf(part, sizeof part, " Id=%lu", static_cast<unsigned long>(id));
        open += part;
    }
    if (OBJ_GetClassTrace(o, VX_HERE) == kDocumentClass) {
        // The property comes back as a number that holds a text pointer; 0 gives an empty label.
        const char* name = reinterpret_cast<const char*>(ISL_GetProperty(o, kPropName));
        open += std::string(" Label=\"") + (name ? name : "") + "\"";
    }
    snprintf(part, sizeof part, " [Memory]@%08lx ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o)));
    open += part;
    open += ">";
    // Passed through "%s" because a label may contain percent signs, which would otherwise be read
    // as format directives.
    Line(h, "%s", open.c_str());
    g_dump.indent += 2;
    Line(h, "<ObjectState>");
    g_dump.indent += 2;
    // The first number is asked for with recurse 0, the second with recurse 1.
    Line(h, "New:     %u  %u", State(o, 6, 0), State(o, 6, 1));
    Line(h, "Clean:   %u  %u", State(o, 5, 0), State(o, 5, 1));
    Line(h, "Dirty:   %u  %u", State(o, 7, 0), State(o, 7, 1));
    Line(h, "Changed: %u  %u", State(o, 9, 0), State(o, 9, 1));
    Line(h, "Deleted: %u", State(o, 8, 0));
    g_dump.indent -= 2;
    Line(h, "</ObjectState>");
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        // Children start seven columns further in, 2 from the open tag and 5 from here: a root at
        // 0 has its state lines at 4, its children at 7 and theirs at 14.
        g_dump.indent += 5;
        DumpObject(h, c);
        g_dump.indent -= 5;
    }
    g_dump.indent -= 2;
    Line(h, "</%s>", tag);
}

} // namespace

using vx::irpt::TimeText;

int32_t IRPT_WriteDocumentDump(OBJ_Object* object, OBJ_Object* storage, int32_t replace) {
    // Everything is checked before the storage is opened, so a refused call leaves an existing
    // report untouched.
    if (!storage || !vx::flr::AsStorage(storage) || !object ||
        OBJ_GetClassTrace(object, VX_HERE) != kDocumentClass)
        return -1;
    OBJ_Object* h = IRPT_OpenStorage(storage, replace);
    if (!h) return -1;
    g_dump.indent = 0;
    Line(h, "Vexilor Document Dump");
    Line(h, "Release %s", "7.60GC");
    Raw(h, TimeText() + "\r\n\r\n\r\n");
    DumpObject(h, object);
    Raw(h, "\r\n\r\nEND OF REPORT\r\n\r\n");
    FLR_Close(h);
    return 0;
}
