// The client API server: the command table (sorted once, searched without case), the call
// block's dispatcher, its three transports (a client's section, COM bytes in place, a thread
// message in process), the two-step transfers and the command report.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"

#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/apiwire.h"
#include "vx/irpt.h"
#include "vx/msg.h"
#include "vx/obj.h"

#include "capi/capi_block.h"

namespace vx::capi {
#define CAPI_HANDLER(handler) int32_t handler(Block&);
#include "capi/capi_handlers.inc"
#undef CAPI_HANDLER
} // namespace vx::capi

namespace {

using vx::capi::Block;
using vx::capi::Handler;

constexpr uint32_t kSection = 65536;
constexpr int32_t kReportKind = 1647;
constexpr int32_t kTrappedMessage = 32944;
enum : uint32_t { kPublished = 0x01, kPrivate = 0x02, kDeprecated = 0x04, kUndocumented = 0x08, kObsoleted = 0x10 };

struct Row {
    const char* name;
    Handler handler;
    uint32_t flags;
    const char* release;
};

Row g_rows[] = {
#define CAPI_ROW(name, handler, flags, release) {name, handler, flags, release},
#include "capi/capi_rows.inc"
#undef CAPI_ROW
};
constexpr int kRows = int(sizeof g_rows / sizeof g_rows[0]);

struct Transfer {
    OBJ_Object* storage;
    uint32_t owner;
    uint32_t size;
};

struct State {
    bool sorted = false;
    uint32_t client = 0;
    uint32_t nextTransfer = 0;
    std::map<uint32_t, Transfer> transfers;
} g;

void Sort() {
    if (g.sorted) return;
    std::sort(std::begin(g_rows), std::end(g_rows), [](const Row& a, const Row& b) { return strcasecmp(a.name, b.name) < 0; });
    g.sorted = true;
}

const Row* Find(const char* name) {
    Sort();
    int low = 0, high = kRows - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = strcasecmp(name, g_rows[middle].name);
        if (c == 0) return &g_rows[middle];
        if (c < 0) high = middle - 1;
        else low = middle + 1;
    }
    return nullptr;
}

uint32_t Get32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The private copy a command runs on: the client's bytes, zeros to the padded size. The
// outermost call reuses one buffer, so large blocks do not fault in fresh pages each time;
// a call nested in a running command gets its own.
std::vector<uint8_t> g_reused;
int g_depth = 0;

bool Prepare(const uint8_t* bytes, uint32_t size, std::vector<uint8_t>* own, Block* b) {
    std::vector<uint8_t>* copy = g_depth == 0 ? &g_reused : own;
    const size_t room = std::max(size, vx::capi::kPadded) + 8;
    try {
        if (copy->size() < room) copy->resize(room);
    } catch (const std::bad_alloc&) {
        return false;
    }
    memcpy(copy->data(), bytes, size);
    memset(copy->data() + size, 0, room - size);
    b->p = copy->data();
    b->size = size;
    b->room = uint32_t(room) - 8;
    return true;
}

class Depth {
public:
    Depth() { ++g_depth; }
    ~Depth() { --g_depth; }
};

class ClientScope {
public:
    explicit ClientScope(uint32_t client) : outer_(g.client) { g.client = client; }
    ~ClientScope() { g.client = outer_; }

private:
    uint32_t outer_;
};

void Line(OBJ_Object* h, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(OBJ_Object* h, const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    IRPT_WriteLine(h, line);
}

std::string SectionName(uint32_t window, bool second) {
    char name[64];
    snprintf(name, sizeof name, second ? VN_WIRE_SECTION2_FORMAT : VN_WIRE_SECTION_FORMAT, (unsigned long)window);
    return name;
}

} // namespace

namespace vx::capi {

int32_t Run(Block& b) {
    if (Get32(b.p) < kMinVersion) {
        API_TraceInfo("CallServerFunction", __FILE__, __LINE__, "%s", "Incompatible client library.");
        return VN_ERR_OLD_VERSION;
    }
    // The name field always ends inside the header on the copy.
    char name[VN_WIRE_NAME_SIZE + 1] = {};
    memcpy(name, b.p + VN_WIRE_OFF_NAME, VN_WIRE_NAME_SIZE);
    API_TraceActivity(name, 6, __FILE__, __LINE__);
    const Row* row = name[0] ? Find(name) : nullptr;
    if (!row || !row->handler) {
        API_TraceInfo("CallServerFunction", __FILE__, __LINE__, "%s: not found.", name);
        return VN_ERR_UNKNOWN_COMMAND;
    }
    if (row->flags & kObsoleted) {
        API_TraceInfo("CallServerFunction", __FILE__, __LINE__, "%s: is obsolete.", name);
        return VN_ERR_OBSOLETE;
    }
    const int32_t result = row->handler(b);
    API_TraceResult(row->name, result, __FILE__, __LINE__);
    return result;
}

uint32_t CurrentClient() { return g.client; }

uint32_t IssueTransfer(OBJ_Object* storage, uint32_t size) {
    if (!storage) return 0;
    const uint32_t handle = ++g.nextTransfer;
    g.transfers[handle] = Transfer{storage, g.client, size};
    return handle;
}

OBJ_Object* TakeTransfer(uint32_t handle, uint32_t size, uint32_t* dataSize) {
    auto it = g.transfers.find(handle);
    if (it == g.transfers.end() || it->second.owner != g.client || size > it->second.size) return nullptr;
    OBJ_Object* storage = it->second.storage;
    if (dataSize) *dataSize = it->second.size;
    g.transfers.erase(it);
    return storage;
}

void DropTransfers() {
    for (auto& t : g.transfers) OBJ_DestroyObjectTrace(t.second.storage, VX_HERE);
    g.transfers.clear();
}

void DropTransfersOfGoneClients() {
    // A client stopped between the two exchanges never fetches; its window tells it is gone.
    std::map<uint32_t, bool> gone;
    for (auto it = g.transfers.begin(); it != g.transfers.end();) {
        const uint32_t owner = it->second.owner;
        auto known = gone.find(owner);
        if (known == gone.end()) known = gone.emplace(owner, owner != 0 && !os::ipc::IsWindow(owner)).first;
        if (!known->second) {
            ++it;
            continue;
        }
        OBJ_DestroyObjectTrace(it->second.storage, VX_HERE);
        it = g.transfers.erase(it);
    }
}

} // namespace vx::capi

int32_t CallServerFunction(void* block) {
    if (!block) return VN_ERR_INVALID_PARAMETERS;
    if (Get32(block) < vx::capi::kMinVersion) {
        API_TraceInfo("CallServerFunction", __FILE__, __LINE__, "%s", "Incompatible client library.");
        return VN_ERR_OLD_VERSION;
    }
    const uint32_t size = Get32(static_cast<uint8_t*>(block) + 4);
    if (size < vx::capi::kHeader || size > vx::capi::kMaxBlock) return VN_ERR_INVALID_PARAMETERS;
    std::vector<uint8_t> copy;
    Block b;
    if (!Prepare(static_cast<uint8_t*>(block), size, &copy, &b)) return VN_ERR_MEMORY;
    Depth depth;
    const int32_t result = vx::capi::Run(b);
    memcpy(block, b.p, size);
    return result;
}

int32_t API_OleDispatch(void* block) { return CallServerFunction(block); }

int32_t API_Dispatch(uint32_t threadID, void* block) {
    const int32_t result = CallServerFunction(block);
    // The thread may be another process's: the message travels by name, the address as a number.
    static const uint32_t message = os::ipc::RegisterWindowMessage(VN_WIRE_MSG_CMD_RESULT);
    return os::ipc::PostThreadMessage(threadID, message, uintptr_t(uint32_t(result)), intptr_t(block)) ? 1 : 0;
}

namespace {

// The sections of the clients that called: opening and mapping a section on every call cost
// more than the call itself. An entry is checked on each use through its descriptor (a file
// removed or replaced under its name has no name left) and dropped when its file lost its
// name or changed size, when its window no longer exists or the runtime folder changed.
struct CachedSection {
    os::shm::Section section;
};

struct ClientSections {
    CachedSection first, second;
    std::string folder;   // the runtime folder's settings the files were found under
    bool busy = false;   // a call of this client runs (a nested one opens its own mappings)
};

constexpr size_t kCachedClients = 16;
std::map<uint32_t, ClientSections> g_sections;

void Drop(CachedSection* c) {
    os::shm::Close(&c->section);
    *c = CachedSection{};
}

void DropClient(std::map<uint32_t, ClientSections>::iterator it) {
    Drop(&it->second.first);
    Drop(&it->second.second);
    g_sections.erase(it);
}

// The named section, mapped: the cached one while the name still names it, else opened anew.
os::shm::Section* SectionOf(CachedSection* c, const std::string& name) {
    if (c->section.data) {
        // The held descriptor says whether its file still has a name: a section removed or
        // replaced by a new one of the same name has none left.
        struct stat st{};
        if (fstat(c->section.fd, &st) == 0 && st.st_nlink > 0 && size_t(st.st_size) == c->section.size)
            return &c->section;
        Drop(c);
    }
    os::shm::Section s;
    if (!os::shm::Open(name, &s)) return nullptr;
    c->section = s;
    return &c->section;
}

// What decides the runtime folder, compared without a system call.
std::string FolderSettings() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* temp = getenv("TMPDIR");
    return std::string(runtime ? runtime : "") + '\n' + (temp ? temp : "");
}

ClientSections* SectionsOf(uint32_t window) {
    const std::string folder = FolderSettings();
    auto it = g_sections.find(window);
    // A window number under another runtime folder is another window.
    if (it != g_sections.end() && it->second.folder != folder && !it->second.busy) DropClient(it), it = g_sections.end();
    if (it != g_sections.end()) return &it->second;
    // A new client: first let go of those whose windows are gone, with the transfers they
    // left, then of the oldest.
    vx::capi::DropTransfersOfGoneClients();
    for (auto i = g_sections.begin(); i != g_sections.end();) {
        auto next = std::next(i);
        if (!i->second.busy && !os::ipc::IsWindow(i->first)) DropClient(i);
        i = next;
    }
    for (auto i = g_sections.begin(); g_sections.size() >= kCachedClients && i != g_sections.end();) {
        auto next = std::next(i);
        if (!i->second.busy) DropClient(i);
        i = next;
    }
    ClientSections* made = &g_sections[window];
    made->folder = folder;
    return made;
}

} // namespace

void CSVR_DropClientSections(uint32_t clientWindow) {
    if (clientWindow == 0) {
        while (!g_sections.empty()) DropClient(g_sections.begin());
        return;
    }
    auto it = g_sections.find(clientWindow);
    if (it != g_sections.end() && !it->second.busy) DropClient(it);
}

namespace {
class Busy {
public:
    explicit Busy(ClientSections* s) : s_(s) { s_->busy = true; }
    ~Busy() { s_->busy = false; }

private:
    ClientSections* s_;
};
} // namespace

int32_t CSVR_TransportFromProcess(uint32_t clientWindow, uint32_t senderPid) {
    // Only the process that owns the window may have the engine open its section.
    if (senderPid != 0 && !os::ipc::OwnedBy(clientWindow, senderPid)) return VN_ERR_INVALID_PARAMETERS;
    const int32_t mode = MSG_GetCurMode();
    ClientSections* sections = SectionsOf(clientWindow);
    // A call nested in one of the same client's maps the sections for itself.
    ClientSections own;
    const bool nested = sections->busy;
    if (nested) sections = &own;
    struct Unmap {
        ClientSections* s;
        bool own;
        ~Unmap() {
            if (own) Drop(&s->first), Drop(&s->second);
        }
    } unmap{sections, nested};
    os::shm::Section* first = SectionOf(&sections->first, SectionName(clientWindow, false));
    if (!first) {
        if (!nested) CSVR_DropClientSections(clientWindow);
        return VN_ERR_MEMORY;
    }
    Busy busy(sections);
    int32_t result = VN_ERR_MEMORY;
    ClientScope scope(clientWindow);
    try {
        std::vector<uint8_t> copy;
        Block b;
        if (first->size < vx::capi::kHeader) {
            result = VN_ERR_INVALID_PARAMETERS;
        } else {
            const uint32_t size = Get32(static_cast<uint8_t*>(first->data) + 4);
            if (size < vx::capi::kHeader || size > vx::capi::kMaxBlock) {
                result = VN_ERR_INVALID_PARAMETERS;
            } else if (size <= kSection) {
                if (size > first->size) result = VN_ERR_INVALID_PARAMETERS;
                else if (Prepare(static_cast<uint8_t*>(first->data), size, &copy, &b)) {
                    Depth depth;
                    result = vx::capi::Run(b);
                    if (result == 0) memcpy(first->data, b.p, size);
                }
            } else {
                os::shm::Section* second = SectionOf(&sections->second, SectionName(clientWindow, true));
                if (second) {
                    if (size > second->size) result = VN_ERR_INVALID_PARAMETERS;
                    else if (Prepare(static_cast<uint8_t*>(second->data), size, &copy, &b)) {
                        Depth depth;
                        result = vx::capi::Run(b);
                        if (result == 0) memcpy(second->data, b.p, size);
                    }
                }
            }
        }
    } catch (...) {
        MSG_ChangeMode(mode);
        MSG_LogMsg(0, kTrappedMessage, 0, 0);
        result = VN_ERR_CAUGHT_EXCEPTION;
    }
    return result;
}

int32_t CSVR_TransportMemoryMap(uint32_t clientWindow, intptr_t) {
    return CSVR_TransportFromProcess(clientWindow, os::ipc::SenderProcess());
}

int32_t API_WriteCAPIFunctionReport(OBJ_Object* storage, int32_t replace) {
    if (!storage) return -1;
    OBJ_Object* h = IRPT_OpenStorage(storage, replace);
    if (!h) return -1;
    Sort();
    IRPT_WriteHeader(h, kReportKind);
    int counts[5] = {};
    for (const Row& r : g_rows) {
        char name[300], release[300];
        snprintf(name, sizeof name, "VN_%s,", r.name);
        snprintf(release, sizeof release, "%s,", r.release);
        std::string line = name;
        line.resize(std::max<size_t>(line.size(), 40), ' ');
        const size_t column = line.size() + 10;
        line += release;
        line.resize(std::max(line.size(), column), ' ');
        if (r.flags & kDeprecated) line += " Deprecated";
        if (r.flags & kUndocumented) line += " Undocumented";
        if (r.flags & kObsoleted) line += " Obsoleted";
        if (r.flags & kPublished) line += " Published";
        if (r.flags & kPrivate) line += " Private";
        IRPT_WriteLine(h, line.c_str());
        for (int i = 0; i < 5; ++i)
            if (r.flags & (1u << i)) ++counts[i];
    }
    IRPT_WriteLine(h, "");
    Line(h, "Total: %d, Published: %d, Private: %d, Deprecated: %d, Undocumented: %d, Obsoleted: %d", kRows, counts[0],
         counts[1], counts[2], counts[3], counts[4]);
    IRPT_WriteFooter(h);
    FLR_Close(h);
    return 0;
}
