// The DDE command language: texts cut into bracketed commands and their arguments, the
// command table searched without case, the run of a text, and the table's two reports.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/impl.h"
#include "vx/flr.h"
#include "vx/irpt.h"
#include "vx/rmm.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

namespace vx::api::dde {
namespace {

// Runs DDE command texts against a fixed command table. ProcessCommand cuts the text with
// ParseNext, looks each name up with Find, checks the row's flags against the transaction kind and
// calls the handler with the arguments and the reply buffer. The lookup state in g is filled once
// by Sort, which the first lookup or report triggers. Shown prepares the copy of the text that
// goes to the traces, with the password arguments it finds replaced. The two reports walk the
// table in name order, and Report wraps them in a header and a footer.
enum : uint32_t {
    kExecute = 1,
    kRequest = 2,
    kPublished = 4,
    kPrivate = 8,
    kDeprecated = 16,
    kUndocumented = 32,
    kObsoleted = 64,
};

struct Row {
    const char* name;
    const char* handler;  // the row whose handler this row runs; empty: none
    uint32_t flags;
    const char* release;
};

const Row kRows[] = {
#define DDECMD(name, handler, flags, release) {name, handler, flags, release},
#include "dde/dde_command_table.inc"
#undef DDECMD
};
constexpr int kRowCount = int(std::size(kRows));
static_assert(kRowCount == 492, "the DDE command table has 492 rows");

constexpr int32_t kCommandReport = 1641, kIntegrityReport = 1642;

// Except in `order`, an index is a row's position in kRows. Handlers are stored at the row that
// owns them, so rows sharing a handler share one entry.
struct TableState {
    bool sorted = false;
    int order[kRowCount] = {};  // row positions in name order
    int slot[kRowCount] = {};   // the row owning each row's handler, -1 for none
    DSVR_Handler bound[kRowCount] = {};    // a test's stand-in, over the built-in
    DSVR_Handler builtin[kRowCount] = {};
} g;

// A test's handler goes before the built-in one, and clearing it brings the built-in back. The
// result is null for slot -1 and for a row with neither.
DSVR_Handler HandlerOf(int slot) { return slot < 0 ? nullptr : g.bound[slot] ? g.bound[slot] : g.builtin[slot]; }

void Sort() {
    if (g.sorted) return;
    for (int i = 0; i < kRowCount; ++i) g.order[i] = i;
    // Find searches this order by halving. Names that differ only in case become neighbours, which
    // is how DSVR_CheckCommandTable finds duplicates.
    std::stable_sort(std::begin(g.order), std::end(g.order),
                     [](int a, int b) { return strcasecmp(kRows[a].name, kRows[b].name) < 0; });
    for (int i = 0; i < kRowCount; ++i) {
        g.slot[i] = -1;
        if (!*kRows[i].handler) continue;
        // Handler names are matched with case, unlike command names from a client.
        for (int k = 0; k < kRowCount; ++k)
            if (strcmp(kRows[k].name, kRows[i].handler) == 0) g.slot[i] = k;
    }
    g.sorted = true;
    for (const DSVR_Binding* list : {DocumentHandlers(), PageViewHandlers(), PrintHandlers(), SettingsHandlers(), ObjectHandlers(),
                                       DiagnosticHandlers(), MenuHandlers()})
        for (const DSVR_Binding* b = list; b && b->name; ++b) {
            int row = -1;
            for (int k = 0; k < kRowCount && row < 0; ++k)
                if (strcmp(kRows[k].name, b->name) == 0) row = k;
            // A binding is taken only by a row that owns its own handler. A row that names another
            // row's handler gets its function through `slot`, and a binding under its own name is
            // ignored.
            if (row >= 0 && g.slot[row] == row) g.builtin[row] = b->handler;
        }
}

// The row of a name, -1 when none.
int Find(const char* name) {
    if (!name || !*name) return -1;
    Sort();
    int lo = 0, hi = kRowCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        // This must stay the same comparison that Sort ordered the rows by, or the halving would
        // miss names.
        const int c = strcasecmp(kRows[g.order[mid]].name, name);
        if (c == 0) return g.order[mid];
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

// One parsed command: name and arguments point into the text; `spans` are the arguments'
// places in the text as it was (for masking).
struct Parsed {
    char* name = nullptr;
    std::vector<char*> args;
    // Offsets, end exclusive and without the quotes, so they also fit another copy of the text. In
    // [Foo(a,"bc")] the two spans are 5 to 6 and 8 to 10.
    std::vector<std::pair<size_t, size_t>> spans;
};

// Cuts the next command at `*cursor`; false for a parse failure. NULs are written in and
// escapes removed, so the text must be the caller's writable copy.
bool ParseNext(char* base, char** cursor, Parsed* out) {
    out->name = nullptr;
    out->args.clear();
    out->spans.clear();
    char* p = *cursor;
    while (*p == ' ' || *p == '[') ++p;
    if (!*p) return false;
    char* name = p;
    while (*p && *p != '(' && *p != ']') ++p;
    const char term = *p;
    // The terminator is kept in `term` because the NUL that ends the name overwrites it. At the
    // end of the text `p` stays on the closing NUL.
    if (term) *p++ = 0;
    // Names are written with blanks and hyphens at will.
    char* w = name;
    // Squeezed in place, since the write position never passes the read position: "Get Doc-Wins"
    // becomes "GetDocWins".
    for (char* r = name; *r; ++r)
        if (*r != ' ' && *r != '-') *w++ = *r;
    *w = 0;
    out->name = name;
    if (term != '(') {
        *cursor = p;
        return true;
    }
    // Start waits for an argument, Quoted and Plain copy one, and After waits for the comma or
    // parenthesis that follows a closing quote.
    enum { Start, Quoted, Plain, After } state = Start;
    char* arg = nullptr;
    size_t spanStart = 0;
    // `w` writes while `p` reads. They part once an escape is removed, so the argument's text can
    // be shorter than its span.
    auto begin = [&](char* at) {
        arg = w = at;
        spanStart = size_t(at - base);
    };
    auto end = [&](char* at) {
        *w = 0;
        out->args.push_back(arg);
        out->spans.emplace_back(spanStart, size_t(at - base));
    };
    for (;;) {
        const char c = *p;
        switch (state) {
        case Start:
            // A text that ends here is accepted without the closing parenthesis. The comma
            // expression moves the cursor and then returns true. A comma met in this state begins
            // an empty plain argument, so (a,,b) gives "a", "" and "b".
            if (!c) return *cursor = p, true;
            if (c == ' ') ++p;
            else if (c == ')') return *cursor = p + 1, true;
            else if (c == '"') begin(++p), state = Quoted;
            else begin(p), state = Plain;
            break;
        case Quoted:
            // Commas, parentheses and brackets are plain text between quotes, so a missing closing
            // quote runs to the end of the text and fails the parse.
            if (!c) return false;
            if (c == '"') {
                end(p);
                ++p;
                state = After;
            } else if (c == '\\' && p[1] == '"') {
                *w++ = '"';
                p += 2;
            } else {
                *w++ = c;
                ++p;
            }
            break;
        // Blanks before a plain argument are skipped in Start, but those inside or after it belong
        // to it: (a b ,c) gives "a b " with its last blank.
        case Plain:
            if (!c) {
                end(p);
                return *cursor = p, true;
            }
            if (c == ')') {
                end(p);
                return *cursor = p + 1, true;
            }
            if (c == ',') {
                end(p);
                ++p;
                if (*p == ')') {
                    begin(p);
                    end(p);
                }
                state = Start;
            } else if (c == '\\' && p[1] == '"') {
                *w++ = '"';
                p += 2;
            } else {
                *w++ = c;
                ++p;
            }
            break;
        case After:
            if (!c) return *cursor = p, true;
            if (c == ' ') {
                ++p;
            } else if (c == ')') {
                return *cursor = p + 1, true;
            } else if (c == ',') {
                *p++ = 0;
                if (*p == ')') {
                    begin(p);
                    end(p);
                }
                state = Start;
            } else {
                // Text directly after a closing quote, as in ("a"b), is a parse failure.
                return false;
            }
            break;
        }
    }
}

// The argument that carries a password, -1 for commands without one.
int PasswordArg(const char* name) {
    // Positions count from 0, so 2 is the third argument and 3 the fourth.
    static const char* const kThird[] = {"InternetFileDownload", "FtpFileDownload", "HttpFileDownload",
                                         "InternetFileUpload"};
    for (const char* n : kThird)
        if (strcasecmp(n, name) == 0) return 2;
    return strcasecmp(name, "FileUpload") == 0 ? 3 : -1;
}

// The text as it may be shown: every transfer command's password masked.
std::string Shown(const char* text) {
    std::string shown = text ? text : "";
    if (!text || (!strcasestr(text, "load"))) return shown;
    // ParseNext writes into what it reads, so it gets a copy; `shown` stays whole for the spans to
    // apply to.
    std::vector<char> copy(shown.begin(), shown.end());
    copy.push_back(0);
    char* cursor = copy.data();
    std::vector<std::pair<size_t, size_t>> secret;
    Parsed c;
    while (ParseNext(copy.data(), &cursor, &c)) {
        const int k = PasswordArg(c.name);
        if (k >= 0 && size_t(k) < c.spans.size()) secret.push_back(c.spans[size_t(k)]);
        while (*cursor == ')' || *cursor == ']' || *cursor == ' ') ++cursor;
        if (!*cursor) break;
    }
    // Replaced from the last to the first, because a replacement can change the length. Masking a
    // two-character password moves all that follows by 6, which would spoil later offsets but not
    // earlier ones.
    for (auto it = secret.rbegin(); it != secret.rend(); ++it)
        shown.replace(it->first, it->second - it->first, "********");
    return shown;
}

void Info(const char* format, const char* name) {
    API_TraceInfo("_ProcessCommand", __FILE__, __LINE__, format, name ? name : "");
}

void Line(OBJ_Object* h, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(OBJ_Object* h, const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    IRPT_WriteLine(h, line);
}

// Gives -1 when the storage is null or cannot be opened, else the writer's own result. The footer
// and the close follow even when the writer reports a problem.
int32_t Report(OBJ_Object* storage, int32_t replace, int32_t kind, int32_t (*write)(OBJ_Object*)) {
    if (!storage) return -1;
    OBJ_Object* h = IRPT_OpenStorage(storage, replace);
    if (!h) return -1;
    IRPT_WriteHeader(h, kind);
    const int32_t r = write(h);
    IRPT_WriteFooter(h);
    FLR_Close(h);
    return r;
}

} // namespace
} // namespace vx::api::dde

using namespace vx::api::dde;

void DSVR_SortCommandTable(void) { Sort(); }

int32_t DSVR_FindCommand(const char* name, DSVR_Handler* handler, uint32_t* flags) {
    const int row = Find(name);
    if (row < 0) return -1;
    // The handler can come out null although the result is 0, when the row exists but has no
    // function.
    if (handler) *handler = HandlerOf(g.slot[row]);
    if (flags) *flags = kRows[row].flags;
    return 0;
}

int32_t DSVR_SetHandlerForTests(const char* name, DSVR_Handler handler) {
    const int row = Find(name);
    if (row < 0 || g.slot[row] < 0) return -1;
    // Stored at the owning row, so the replacement holds for all rows that share the handler.
    g.bound[g.slot[row]] = handler;
    return 0;
}

int32_t ProcessCommand(int32_t kind, char* text, char** reply) try {
    // Taken before the loop, since ParseNext cuts NULs into `text` itself.
    const std::string shown = Shown(text);
    API_NotifyAPIInUse(int16_t(kind), shown.c_str());
    API_TraceActivity(shown.c_str(), int16_t(kind), __FILE__, __LINE__);
    int32_t status = 0;
    char* buffer = nullptr;
    const char* last = nullptr;
    Parsed c;
    if (reply) {
        // The buffer goes to the caller through `reply`, on failure as well, and is not freed
        // here. Without memory for it the status is already set and no command runs.
        buffer = static_cast<char*>(RMM_Alloc(kReplySize, 1));
        *reply = buffer;
        if (buffer) buffer[0] = 0;
        else status = VN_ERR_MEMORY;
    }
    char* cursor = text;
    while (status == 0) {
        if (!text || !ParseNext(text, &cursor, &c)) {
            Info("Failed parsing command", nullptr);
            status = VN_ERR_INVALID_COMMAND;
            break;
        }
        last = c.name;
        const int row = Find(c.name);
        if (row < 0) {
            Info("%s not found", c.name);
            status = VN_ERR_UNKNOWN_COMMAND;
            break;
        }
        const uint32_t flags = kRows[row].flags;
        // Tested before the transaction kind, so a row with flags 65, execute and obsoleted,
        // answers VN_ERR_OBSOLETE to a request too.
        if (flags & kObsoleted) {
            Info("%s is obsolete", c.name);
            status = VN_ERR_OBSOLETE;
            break;
        }
        if (kind == 1 && !(flags & kExecute)) {
            Info("%s is not XTYP_EXECUTE", c.name);
            status = VN_ERR_DDE_TRANSACTION_TYPE;
            break;
        }
        if (kind != 1 && !(flags & kRequest)) {
            Info("%s is not XTYP_REQUEST", c.name);
            status = VN_ERR_DDE_TRANSACTION_TYPE;
            break;
        }
        const DSVR_Handler h = HandlerOf(g.slot[row]);
        // A row whose handler is not built yet answers as a name without a row.
        if (!h) {
            status = VN_ERR_UNKNOWN_COMMAND;
            break;
        }
        // Kind 1 is an execute: its handlers get a null reply even when the caller asked for a
        // buffer, which then stays empty.
        status = h(int32_t(c.args.size()), c.args.data(), kind == 1 ? nullptr : buffer);
        // The first failure ends the text. Commands before it have taken effect, and those after
        // it do not run.
        if (status != 0) break;
        if (buffer) {
            buffer[kReplySize - 1] = 0;
            API_NotifyAPIInUse(5, buffer);
            API_TraceReply(c.name, buffer, __FILE__, __LINE__);
        }
        // A request answers one command, so whatever follows it in the text is not read; an
        // execute goes on to the next.
        if (kind != 1) break;
        while (*cursor == ')' || *cursor == ']' || *cursor == ' ') ++cursor;
        if (!*cursor) break;
    }
    API_TraceResult(last ? last : "", status, __FILE__, __LINE__);
    if (status != 0) {
        char message[128] = {};
        IMPL_GetErrorMessage(status, int32_t(sizeof message), message);
        char line[256];
        snprintf(line, sizeof line, "   (ERROR:%d) %s", int(status), message);
        API_NotifyAPIInUse(4, line);
    }
    return status;
} catch (...) {
    return VN_ERR_MEMORY;
}

int32_t API_ProcessCommand(int32_t kind, char* text, char** reply) { return ProcessCommand(kind, text, reply); }

int32_t DSVR_WriteCommandReport(OBJ_Object* h) {
    Sort();
    int both = 0, executes = 0, requests = 0, published = 0, priv = 0, deprecated = 0, undocumented = 0, obsoleted = 0;
    for (int i = 0; i < kRowCount; ++i) {
        const Row& r = kRows[g.order[i]];
        std::string line = std::string(r.name) + ",";
        // Pads to column 35 without cutting longer names: "GetDocWins," has 11 characters and gets
        // 24 blanks.
        line.resize(std::max<size_t>(line.size(), 35), ' ');
        std::string release = std::string(r.release) + ",";
        release.resize(std::max<size_t>(release.size(), 10), ' ');
        line += release;
        const bool e = r.flags & kExecute, q = r.flags & kRequest;
        line += e && q ? "XTYP_EXECUTE or XTYP_REQUEST" : e ? "XTYP_EXECUTE" : q ? "XTYP_REQUEST" : "";
        if (r.flags & kDeprecated) line += ", Deprecated";
        if (r.flags & kUndocumented) line += ", Undocumented";
        if (r.flags & kObsoleted) line += ", Obsoleted";
        if (r.flags & kPublished) line += ", Published";
        if (r.flags & kPrivate) line += ", Private";
        IRPT_WriteLine(h, line.c_str());
        // A row counts once, under the first class that fits, although its line lists all its
        // flags: deprecated and published counts as deprecated.
        if (r.flags & kDeprecated) ++deprecated;
        else if (r.flags & kUndocumented) ++undocumented;
        else if (r.flags & kObsoleted) ++obsoleted;
        else if (r.flags & kPublished) ++published;
        else if (r.flags & kPrivate) ++priv;
        if (e && q) ++both;
        else if (e) ++executes;
        else if (q) ++requests;
    }
    Line(h, "Total: %d, Executes or Requests: %d, Executes: %d, Requests: %d", kRowCount, both, executes, requests);
    Line(h, "Published: %d, Private: %d, Deprecated: %d, Undocumented: %d, Obsoleted: %d", published, priv, deprecated,
         undocumented, obsoleted);
    return 0;
}

int32_t DSVR_CheckCommandTable(OBJ_Object* h) {
    Sort();
    bool problem = false;
    for (int i = 0; i < kRowCount; ++i) {
        const int row = g.order[i];
        const Row& r = kRows[row];
        auto say = [&](const char* format, const char* text) {
            Line(h, format, text);
            problem = true;
        };
        if (!*r.name) {
            Line(h, "Command has no name: %d.", i);
            problem = true;
        }
        if (i + 1 < kRowCount && strcasecmp(r.name, kRows[g.order[i + 1]].name) == 0)
            say("Two commands with the same name: %s.", r.name);
        // Looks only at later rows, so a shared handler is reported by the earlier one, once per
        // row.
        for (int k = i + 1; g.slot[row] >= 0 && k < kRowCount; ++k)
            if (g.slot[g.order[k]] == g.slot[row]) {
                say("Two commands with the same function pointer: %s.", r.name);
                break;
            }
        if (g.slot[row] < 0 && !(r.flags & kObsoleted)) say("Command has no function: %s.", r.name);
        // 127 is the sum of the seven flag bits, so a larger value has a bit without meaning here.
        if (r.flags == 0 || r.flags > 127) {
            Line(h, "Command has invalid flags: %s %d.", r.name, int(r.flags));
            problem = true;
        }
        if (!*r.release) say("Command has no version: %s.", r.name);
    }
    return problem ? -1 : 0;
}

int32_t API_WriteDDECommandReport(OBJ_Object* storage, int32_t replace) {
    return Report(storage, replace, kCommandReport, DSVR_WriteCommandReport) == 0 ? 0 : -1;
}

// The result is -1 both for a table with problems and for a report that could not be opened.
int32_t API_CheckDDETableIntegrity(OBJ_Object* storage, int32_t replace) {
    return Report(storage, replace, kIntegrityReport, DSVR_CheckCommandTable);
}
