// Delivery of a notification or query block to the registrations of its code: client API
// clients get the block in their section and a message, plain windows a message or the
// text, text windows a line, DDE links an advise. Queries (and everything while the engine
// shuts down) wait for the client's answer, pumping the thread's messages.
#include <cstdio>
#include <cstring>

#include "vx/com.h"
#include "os/controls.h"
#include "os/ipc.h"
#include "os/shm.h"
#include "os/window.h"
#include "capi/capi_block.h"
#include "notify/notify_internal.h"

namespace vx::api::notify {
namespace {

namespace win = os::window;
namespace ipc = os::ipc;

int32_t g_menuCommand = -1;

std::string SectionName(uint32_t window) {
    char name[48];
    snprintf(name, sizeof name, VN_WIRE_SECTION_FORMAT, (unsigned long)window);
    return name;
}

// The answer text at the start of a section: read within the mapping, up to a NUL; a
// section without one gives what it holds.
std::string ReadAnswer(const os::shm::Section& s) {
    const char* p = static_cast<const char*>(s.data);
    const void* nul = memchr(p, 0, s.size);
    return std::string(p, nul ? size_t(static_cast<const char*>(nul) - p) : s.size);
}

enum { kAnswered = 1, kGoOn = 2 };

// One client window: 1 when a query answer came (the walk stops), else 2. `made` counts
// copied blocks.
int DeliverToClient(int32_t code, const Block& block, const Entry& e, uint32_t message, int32_t* made,
                    std::string* answer, bool* answered) {
    // The walk has just found the window alive.
    const uint32_t window = e->record.window;
    const bool query = code >= int32_t(kQueryFirst);
    const bool exchange = query || ShuttingDown();
    os::shm::Section section;
    // A notification is only written: that costs less unmapped. The exchange reads an answer.
    if (!(exchange ? os::shm::Open : os::shm::OpenUnmapped)(SectionName(window), &section)) return kGoOn;
    // Copied only when it fits.
    if (block.size() > section.size || !os::shm::Write(section, 0, block.data(), block.size())) {
        os::shm::Close(&section);
        return kGoOn;
    }
    ++*made;
    if (!exchange) {
        const uint32_t notice = message ? message : ipc::RegisterWindowMessage(VN_WIRE_MSG_NOTIFY);
        // The client whose call raised this waits in that call, serving what is sent to it:
        // it must take the block before the call's answer is copied over it in the section.
        if (window == vx::capi::CurrentClient()) ipc::SendMessage(window, notice, 0, 0);
        else ipc::SendNotifyMessage(window, notice, 0, 0);
        os::shm::Close(&section);
        return kGoOn;
    }
    const win::HWND frame = COM_GetFrameWnd();
    if (frame) win::EnableWindow(frame, false);
    // A client in another process answers to the frame's shared handle.
    const uint32_t answerTo = window >= ipc::kFirstShared && frame ? ipc::Publish(frame) : frame;
    intptr_t reply = ipc::SendMessage(window, ipc::RegisterWindowMessage(VN_WIRE_MSG_QUERY), answerTo, 0);
    if (!(reply & VN_WIRE_REPLY_NOW)) {
        // The client answers later; a client whose window goes meanwhile never will.
        const uint32_t result = ipc::RegisterWindowMessage(VN_WIRE_MSG_QUERY_RESULT);
        reply = 0;
        for (;;) {
            win::Message m;
            if (win::PeekMessage(&m, 0, 0, 0, win::PM_REMOVE)) {
                if (m.message == result) {
                    reply = m.lParam;
                    break;
                }
                win::TranslateMessage(m);
                win::DispatchMessage(m);
                continue;
            }
            if (!ipc::IsWindow(window)) break;
            ipc::Service(50);
        }
    }
    if (frame) win::EnableWindow(frame, true);
    if ((reply & 0xF) == VN_WIRE_ANSWER_TEXT && query && ipc::IsWindow(window)) {
        if (answer) *answer = ReadAnswer(section);
        if (answered) *answered = true;
        os::shm::Close(&section);
        return kAnswered;
    }
    os::shm::Close(&section);
    return kGoOn;
}

uint32_t TextMessage(uint32_t kind) {
    switch (kind) {
    case 0: return os::window::LB_ADDSTRING;
    case 1: return os::controls::CB_ADDSTRING;
    case 2: return win::WM_SETTEXT;
    case 3: return VN_WIRE_TEXT_MESSAGE;
    default: return 0;
    }
}

} // namespace

void SetMenuCommand(int32_t command) { g_menuCommand = command; }

std::string TextLine(int32_t code, const char* text) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "(NOTIFYID:%d) ", int(code));
    return std::string(prefix) + (text ? text : "");
}

int32_t Deliver(int32_t code, Block& block, const char* text, std::string* answer, bool* answered) {
    if (answered) *answered = false;
    // A delivery may run client code that changes the list: walk a copy, and check each
    // registration is still there before it is used.
    const std::vector<Entry> snapshot = List(code);
    const uint32_t object = Get32(&block[VN_WIRE_OFF_OBJECT]);
    int32_t made = 0;
    for (size_t i = snapshot.size(); i-- > 0;) {
        const Entry& e = snapshot[i];
        if (!e->live) continue;
        const VN_AdviseRecord& r = e->record;
        if (r.objectID != 0 && r.objectID != object) continue;
        Put32(block, VN_WIRE_OFF_CLIENT_REF, r.clientRef);
        const bool ddeLink = r.window == 0 && r.mode == VN_ADVISE_MODE_DDE;
        if (!ddeLink && !ipc::IsWindow(r.window)) {
            Drop(e);
            continue;
        }
        if (code == 19 && (!e->table || g_menuCommand < 0 || g_menuCommand >= kMenuEntries ||
                           !e->table[g_menuCommand]))
            continue;
        int step = kGoOn;
        switch (r.mode) {
        case VN_ADVISE_MODE_CLIENT:
            step = DeliverToClient(code, block, e, 0, &made, answer, answered);
            break;
        case VN_ADVISE_MODE_MESSAGE:
            if (r.message == win::WM_SETTEXT)
                ipc::SendMessage(r.window, win::WM_SETTEXT, 0, intptr_t(text ? text : ""));
            else
                step = DeliverToClient(code, block, e, r.message, &made, answer, answered);
            break;
        case VN_ADVISE_MODE_DDE:
            DSVR_PostAdvise(code, text ? text : "");
            ++made;
            break;
        case VN_ADVISE_MODE_TEXT:
            if (const uint32_t m = TextMessage(r.message)) {
                const std::string line = TextLine(code, text);
                ipc::SendMessage(r.window, m, 0, intptr_t(line.c_str()));
                ++made;
            }
            break;
        default: break;
        }
        if (step == kAnswered) break;
    }
    return made;
}

} // namespace vx::api::notify
