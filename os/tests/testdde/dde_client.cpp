// A DDE client process for the cross-process tests. Runs its arguments as a script and
// prints one line per step:
//   connect <service> <topic>     "conv 1" or "conv 0"
//   wild <service> <topic>        ("" for none) "pair <service> <topic>" per pair, then "zero"
//   req <item> [<format>]         "data <size> <hex bytes>" or "nodata"
//   exec <text>                   "flags <hex>" (the text is sent with its NUL)
//   poke <item> <text>            "flags <hex>"
//   advstart <item> / advstop <item>   "ok 1" or "ok 0"
//   wait <n>                      serves until n advise data arrived: "adv <item> <text>" each
//   repeat <n> <item>             n requests of the item, "done <n>"
//   disconnect                    "bye"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/dde.h"
#include "os/ipc.h"

namespace {

namespace dde = os::dde;
// Walks the arguments from left to right and carries out each step on one DDE instance, printing
// results that a parent process can read. connect stores the conversation in g_conv, and the
// request, execute, poke and advise steps all use it, so it has to come before them. Advise data
// comes in through Callback, which prints it and counts it in g_advised; wait keeps serving until
// that count is high enough. Shutdown ends DDE first and the ipc layer after it.
uint32_t g_inst = 0;
dde::HCONV g_conv = 0;
// Advise data received since the last wait, including any that came in during other steps.
int g_advised = 0;

// Handles advise data and answers 0 to everything else.
uintptr_t Callback(uint32_t type, uint32_t, dde::HCONV, dde::HSZ, dde::HSZ item, dde::HDDEDATA data, uintptr_t,
                   uintptr_t) {
    if (type != dde::XTYP_ADVDATA) return 0;
    char name[256] = {};
    dde::QueryString(g_inst, item, name, sizeof name, dde::CP_WINANSI);
    // The first call, without a buffer, returns the size; the second copies that many bytes.
    std::string text(dde::GetData(data, nullptr, 0, 0), '\0');
    dde::GetData(data, text.data(), uint32_t(text.size()), 0);
    // Text may arrive with its NUL, which would otherwise count as part of the string.
    if (!text.empty() && text.back() == 0) text.pop_back();
    printf("adv %s %s\n", name, text.c_str());
    ++g_advised;
    return dde::DDE_FACK;
}

// An empty argument becomes handle 0, which is how wild leaves the service or topic open.
dde::HSZ Name(const char* s) { return *s ? dde::CreateStringHandle(g_inst, s, dde::CP_WINANSI) : 0; }

} // namespace

int main(int argc, char** argv) {
    // Line buffering sends each line out at once even when stdout is a pipe, so a waiting parent
    // sees a step's result while the script still runs.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (dde::Initialize(&g_inst, Callback, 0) != 0) {
        printf("noinit\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string op = argv[i];
        // Takes the next argument and moves the loop's own index, so operands aren't read as
        // steps. Past the end it gives "".
        auto arg = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (op == "connect") {
            // Two declarators in one statement run in order, so the service is taken before the
            // topic. As arguments of a single call their order would not be fixed.
            const dde::HSZ s = Name(arg()), t = Name(arg());
            g_conv = dde::Connect(g_inst, s, t);
            printf("conv %d\n", g_conv ? 1 : 0);
        } else if (op == "wild") {
            const dde::HSZ s = Name(arg()), t = Name(arg());
            const std::vector<dde::HSZ> list = dde::WildConnect(g_inst, s, t);
            // The list holds service and topic side by side: entries 0 and 1 are the first pair. A
            // pair of two zeros is printed as "zero".
            for (size_t k = 0; k + 1 < list.size(); k += 2) {
                if (!list[k] && !list[k + 1]) {
                    printf("zero\n");
                    continue;
                }
                char a[256] = {}, b[256] = {};
                dde::QueryString(g_inst, list[k], a, sizeof a, dde::CP_WINANSI);
                dde::QueryString(g_inst, list[k + 1], b, sizeof b, dde::CP_WINANSI);
                printf("pair %s %s\n", a, b);
            }
        } else if (op == "req") {
            const dde::HSZ item = Name(arg());
            uint32_t format = dde::CF_TEXT;
            // The format is optional. An argument that starts with a digit is taken as one; a step
            // name starts with a letter and is left for the loop.
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') format = uint32_t(atoi(argv[++i]));
            const dde::HDDEDATA h = dde::ClientTransaction(nullptr, 0, g_conv, item, format, dde::XTYP_REQUEST, 5000, nullptr);
            if (!h) {
                printf("nodata\n");
                continue;
            }
            const uint32_t n = dde::GetData(h, nullptr, 0, 0);
            std::string bytes(n, '\0');
            dde::GetData(h, bytes.data(), n, 0);
            printf("data %u ", n);
            // unsigned char keeps bytes from 0x80 up at two digits: 0xE9 prints as e9, not
            // ffffffe9.
            for (unsigned char c : bytes) printf("%02x", c);
            printf("\n");
            dde::FreeDataHandle(h);
        } else if (op == "exec") {
            const char* text = arg();
            // Starts at 0 so that a defined value is printed even if the call sets none.
            uint32_t flags = 0;
            dde::ClientTransaction(text, uint32_t(strlen(text) + 1), g_conv, 0, 0, dde::XTYP_EXECUTE, 5000, &flags);
            printf("flags %x\n", flags);
        } else if (op == "poke") {
            const dde::HSZ item = Name(arg());
            const char* text = arg();
            uint32_t flags = 0;
            dde::ClientTransaction(text, uint32_t(strlen(text) + 1), g_conv, item, dde::CF_TEXT, dde::XTYP_POKE, 5000,
                                   &flags);
            printf("flags %x\n", flags);
        } else if (op == "advstart" || op == "advstop") {
            const dde::HSZ item = Name(arg());
            const dde::HDDEDATA ok = dde::ClientTransaction(
                nullptr, 0, g_conv, item, dde::CF_TEXT, op == "advstart" ? dde::XTYP_ADVSTART : dde::XTYP_ADVSTOP, 5000,
                nullptr);
            printf("ok %d\n", ok ? 1 : 0);
        } else if (op == "wait") {
            // Data counted before this step helps to reach n, so wait may return at once.
            const int n = atoi(arg());
            while (g_advised < n) os::ipc::Service(100);
            // Starts the next wait from zero; a surplus over n is not carried over.
            g_advised = 0;
        } else if (op == "repeat") {
            const int n = atoi(arg());
            const dde::HSZ item = Name(arg());
            int done = 0;
            for (int k = 0; k < n; ++k) {
                const dde::HDDEDATA h = dde::ClientTransaction(nullptr, 0, g_conv, item, dde::CF_TEXT, dde::XTYP_REQUEST,
                                                               5000, nullptr);
                // Only answered requests count, so "done" can be lower than n. Each handle is
                // freed right away and doesn't pile up over many rounds.
                if (h) ++done, dde::FreeDataHandle(h);
            }
            printf("done %d\n", done);
        } else if (op == "disconnect") {
            dde::Disconnect(g_conv);
            // Later steps then see no conversation instead of a closed handle.
            g_conv = 0;
            printf("bye\n");
        }
    }
    dde::Uninitialize(g_inst);
    os::ipc::Stop();
    return 0;
}
