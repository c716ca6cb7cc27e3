// The DDE server: one callback answers every transaction of every conversation on the two
// topics, the System items and the engine topic's commands and special items.
#include <cstring>
#include <new>
#include <string>

#include "os/dde.h"
#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "dde/dde_internal.h"

namespace ddeml = os::dde;

namespace vx::api::dde {
namespace {

constexpr MSGID kSystemItemIds[] = {0x8002, 0x8003, 0x8001, 0x8000};  // SysItems, Topics, Status, Formats
constexpr const char* kSystemItems[] = {"SysItems", "Topics", "Status", "Formats", "Help", "TopicItemList"};
constexpr MSGID kSpecialItemIds[] = {0x8004, 0x8005, 0x8006, 0x8007};
constexpr const char* kHelp =
    "Vexilor Help:\r\n\nTopics Supported: System Imaging.\r\n\nCommands supported under the 'Imaging' topic:\r\n";
// No client of another user runs anything; the status it leaves.
constexpr int32_t kNotImpersonated = VN_ERR_FAILURE;

struct ServerState {
    uint32_t instance = 0;
    uint32_t service = 0;
    uint32_t topics[2] = {};
    uint32_t systemItems[6] = {};
    uint32_t specialItems[4] = {};
    bool busy = false;
    int32_t lastStatus = 0;
} g;

uint32_t Hsz(const char* text) { return ddeml::CreateStringHandle(g.instance, text, ddeml::CP_WINANSI); }
void FreeHsz(uint32_t& h) {
    if (h) ddeml::FreeStringHandle(g.instance, h);
    h = 0;
}
bool Same(uint32_t a, uint32_t b) { return a && b && ddeml::CmpStringHandles(a, b) == 0; }
int TopicOf(uint32_t topic) { return Same(topic, g.topics[0]) ? 1 : Same(topic, g.topics[1]) ? 2 : 0; }

std::string NameOf(uint32_t hsz) {
    const uint32_t n = ddeml::QueryString(g.instance, hsz, nullptr, 0, ddeml::CP_WINANSI);
    std::string s(n, '\0');
    if (n) ddeml::QueryString(g.instance, hsz, s.data(), n + 1, ddeml::CP_WINANSI);
    return s;
}

uintptr_t WildConnect(uint32_t topic, uint32_t service) {
    if (service && !Same(service, g.service)) return 0;
    uint32_t pairs[6] = {};
    int n = 0;
    for (uint32_t t : g.topics)
        if (!topic || Same(topic, t)) pairs[2 * n] = g.service, pairs[2 * n + 1] = t, ++n;
    uint8_t bytes[24] = {};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = uint8_t(pairs[i] >> (8 * k));
    return ddeml::CreateDataHandle(g.instance, bytes, sizeof bytes, 0, 0, ddeml::CF_TEXT, 0);
}

uintptr_t SystemRequest(uint32_t item, uint32_t format) {
    if (format != ddeml::CF_TEXT) return 0;
    for (int i = 0; i < 6; ++i) {
        if (!Same(item, g.systemItems[i])) continue;
        if (i == 5) return 0;
        if (i == 4) return TextData(kHelp, item);
        char text[256] = {};
        MSG_LoadStringEx(0, kSystemItemIds[i], text, int32_t(sizeof text));
        return TextData(text, item);
    }
    return 0;
}

uintptr_t Execute(uint32_t conv, uint32_t data) {
    g.busy = true;
    int32_t status = 0;
    const uint32_t size = ddeml::GetData(data, nullptr, 0, 0);
    char* text = static_cast<char*>(RMM_Alloc(size_t(size) + 1, 1));
    if (!text) {
        status = VN_ERR_MEMORY;
    } else {
        ddeml::GetData(data, text, size, 0);
        text[size] = 0;
        if (!ddeml::ImpersonateClient(conv)) status = kNotImpersonated;
        else if (!*text) status = VN_ERR_INVALID_COMMAND;
        else status = ProcessCommand(1, text, nullptr);
        RMM_Free(text);
    }
    DSVR_SetLastStatus(status);
    g.busy = false;
    return status == 0 ? ddeml::DDE_FACK : ddeml::DDE_FNOTPROCESSED;
}

uintptr_t Request(uint32_t conv, uint32_t item, uint32_t format) {
    g.busy = true;
    uintptr_t answer = 0;
    int32_t status = 0;
    std::string name = NameOf(item);
    char* text = static_cast<char*>(RMM_Alloc(name.size() + 1, 1));
    char* reply = nullptr;
    if (!text) {
        status = VN_ERR_MEMORY;
    } else if (!ddeml::ImpersonateClient(conv)) {
        status = kNotImpersonated;
    } else {
        memcpy(text, name.c_str(), name.size() + 1);
        status = ProcessCommand(2, text, &reply);
        if (status == 0) {
            answer = TextData(reply ? reply : "", item);
        } else if (status == VN_ERR_UNKNOWN_COMMAND) {
            answer = DSVR_ImagingItemRequest(name.c_str(), format);
            status = answer ? 0 : VN_ERR_UNKNOWN;
        }
    }
    if (text) RMM_Free(text);
    if (reply) RMM_Free(reply);
    DSVR_SetLastStatus(status);
    g.busy = false;
    return answer;
}

} // namespace

uint32_t TextData(const char* text, uint32_t item) {
    return ddeml::CreateDataHandle(g.instance, text, uint32_t(strlen(text) + 1), 0, item, ddeml::CF_TEXT, 0);
}

std::string DataText(uint32_t data) {
    const uint32_t n = ddeml::GetData(data, nullptr, 0, 0);
    std::string s(n, '\0');
    if (n) ddeml::GetData(data, s.data(), n, 0);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

bool StartServer() {
    // A second start replaces the first server rather than leaving it registered.
    if (g.instance) StopServer();
    g = ServerState{};
    if (ddeml::Initialize(&g.instance, DSVR_DdeCallback, ddeml::APPCMD_FILTERINITS) != 0) {
        g.instance = 0;
        return false;
    }
    auto* api = static_cast<const CFG_ApiSettings*>(CFG_GetDefaults(CFG_API, 0));
    if (!api) return false;
    g.service = Hsz(api->ddeServer);
    g.topics[0] = Hsz("System");
    g.topics[1] = Hsz(api->ddeTopic);
    ddeml::NameService(g.instance, g.service, 0, ddeml::DNS_REGISTER);
    DSVR_CreateRequestItems();
    DSVR_CreateAdviseItems();
    return true;
}

void StopServer() {
    if (g.instance) ddeml::NameService(g.instance, g.service, 0, ddeml::DNS_UNREGISTER);
    DSVR_FreeAdviseItems();
    DSVR_FreeRequestItems();
    FreeHsz(g.topics[0]);
    FreeHsz(g.topics[1]);
    FreeHsz(g.service);
    if (g.instance) ddeml::Uninitialize(g.instance);
    g.instance = 0;
}

bool Running() { return g.instance != 0; }
uint32_t Instance() { return g.instance; }
uint32_t EngineTopic() { return g.topics[1]; }

void PostAdviseItem(const char* item) {
    if (!g.instance || !item || !*item) return;
    uint32_t h = Hsz(item);
    ddeml::PostAdvise(g.instance, g.topics[1], h);
    FreeHsz(h);
}

} // namespace vx::api::dde

using namespace vx::api::dde;

void DSVR_SetLastStatus(int32_t status) { g.lastStatus = status; }
int32_t DSVR_GetLastStatus(void) { return g.lastStatus; }
uint32_t DSVR_Instance(void) { return g.instance; }

int32_t DSVR_CreateRequestItems(void) {
    for (int i = 0; i < 6; ++i)
        if (!g.systemItems[i]) g.systemItems[i] = Hsz(kSystemItems[i]);
    for (int i = 0; i < 4; ++i) {
        if (g.specialItems[i]) continue;
        char name[64] = {};
        MSG_LoadStringEx(0, kSpecialItemIds[i], name, int32_t(sizeof name));
        g.specialItems[i] = Hsz(name);
    }
    return 1;
}

int32_t DSVR_FreeRequestItems(void) {
    for (uint32_t& h : g.systemItems) FreeHsz(h);
    for (uint32_t& h : g.specialItems) FreeHsz(h);
    return 1;
}

uintptr_t DSVR_DdeCallback(uint32_t type, uint32_t format, uint32_t conv, uint32_t hsz1, uint32_t hsz2, uint32_t data,
                           uintptr_t, uintptr_t) {
    switch (type) {
    case ddeml::XTYP_CONNECT: return Same(hsz2, g.service) && TopicOf(hsz1) ? 1 : 0;
    case ddeml::XTYP_WILDCONNECT: return WildConnect(hsz1, hsz2);
    case ddeml::XTYP_EXECUTE:
        if (g.busy) return ddeml::DDE_FBUSY;
        if (!TopicOf(hsz1)) return ddeml::DDE_FNOTPROCESSED;
        return Execute(conv, data);
    case ddeml::XTYP_REQUEST:
        if (g.busy) return 0;
        switch (TopicOf(hsz1)) {
        case 1: return SystemRequest(hsz2, format);
        case 2: return Request(conv, hsz2, format);
        default: return 0;
        }
    case ddeml::XTYP_POKE:
        if (TopicOf(hsz1) != 2) return ddeml::DDE_FNOTPROCESSED;
        return DSVR_Poke(NameOf(hsz2).c_str(), data) == 1 ? ddeml::DDE_FACK : ddeml::DDE_FNOTPROCESSED;
    case ddeml::XTYP_ADVSTART: return TopicOf(hsz1) == 2 ? uintptr_t(DSVR_AdviseStart(NameOf(hsz2).c_str())) : 0;
    case ddeml::XTYP_ADVREQ: {
        if (TopicOf(hsz1) != 2) return 0;
        const char* text = DSVR_AdviseItemData(NameOf(hsz2).c_str());
        return text ? TextData(text, hsz2) : 0;
    }
    case ddeml::XTYP_ADVSTOP: return TopicOf(hsz1) == 2 ? uintptr_t(DSVR_AdviseStop(NameOf(hsz2).c_str())) : 0;
    case ddeml::XTYP_DISCONNECT: return 0;
    default: return 1;
    }
}
