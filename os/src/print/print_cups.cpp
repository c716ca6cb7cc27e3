// CUPS printers over libcups' destination interface: what the destination supports, and a
// finished job's PDF sent as one document. Nothing here runs unless a printer names a
// destination, so the headless default stays free of any server.
#include "print_cups.h"

#include <cups/cups.h>

#include <algorithm>
#include <string>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "../lazy_library.h"

// libcups and what it brings (TLS, service discovery, D-Bus) load at the first CUPS call:
// every program of the engine loads this library, and most never print.
namespace os::print::cups::lib {
// Turns what a CUPS destination reports into a Printer record, lists a server's queues, and
// submits a finished PDF. Describe and Send each open a Destination, which holds the connection
// and the destination's details until the call returns. Describe reads them through Apply, and
// DescribePrinterFromIpp feeds the same Apply from the bytes of an IPP response. ServerQueues
// makes two requests over one connection from ConnectServer. No connection is kept between calls.
OS_LAZY_ENTRY("libcups.so.2", ippGetCount)
OS_LAZY_ENTRY("libcups.so.2", ippGetString)
OS_LAZY_ENTRY("libcups.so.2", cupsLastErrorString)
OS_LAZY_ENTRY("libcups.so.2", cupsAddOption)
OS_LAZY_ENTRY("libcups.so.2", ippGetValueTag)
OS_LAZY_ENTRY("libcups.so.2", ippReadIO)
OS_LAZY_ENTRY("libcups.so.2", ippNew)
OS_LAZY_ENTRY("libcups.so.2", ippGetResolution)
OS_LAZY_ENTRY("libcups.so.2", ippGetRange)
OS_LAZY_ENTRY("libcups.so.2", ippFindAttribute)
OS_LAZY_ENTRY("libcups.so.2", ippDelete)
OS_LAZY_ENTRY("libcups.so.2", httpClose)
OS_LAZY_ENTRY("libcups.so.2", cupsWriteRequestData)
OS_LAZY_ENTRY("libcups.so.2", cupsStartDestDocument)
OS_LAZY_ENTRY("libcups.so.2", cupsGetNamedDest)
OS_LAZY_ENTRY("libcups.so.2", cupsGetDestWithURI)
OS_LAZY_ENTRY("libcups.so.2", cupsFreeOptions)
OS_LAZY_ENTRY("libcups.so.2", cupsFreeDests)
OS_LAZY_ENTRY("libcups.so.2", cupsFreeDestInfo)
OS_LAZY_ENTRY("libcups.so.2", cupsFinishDestDocument)
OS_LAZY_ENTRY("libcups.so.2", cupsFindDestSupported)
OS_LAZY_ENTRY("libcups.so.2", cupsFindDestDefault)
OS_LAZY_ENTRY("libcups.so.2", cupsCreateDestJob)
OS_LAZY_ENTRY("libcups.so.2", cupsCopyDestInfo)
OS_LAZY_ENTRY("libcups.so.2", cupsConnectDest)
OS_LAZY_ENTRY("libcups.so.2", cupsCancelDestJob)
OS_LAZY_ENTRY("libcups.so.2", pwgMediaForSize)
OS_LAZY_ENTRY("libcups.so.2", pwgMediaForPWG)
OS_LAZY_ENTRY("libcups.so.2", cupsServer)
OS_LAZY_ENTRY("libcups.so.2", cupsSetServer)
OS_LAZY_ENTRY("libcups.so.2", ippPort)
OS_LAZY_ENTRY("libcups.so.2", cupsEncryption)
OS_LAZY_ENTRY("libcups.so.2", httpConnect2)
OS_LAZY_ENTRY("libcups.so.2", ippNewRequest)
OS_LAZY_ENTRY("libcups.so.2", ippAddStrings)
OS_LAZY_ENTRY("libcups.so.2", cupsDoRequest)
OS_LAZY_ENTRY("libcups.so.2", ippFirstAttribute)
OS_LAZY_ENTRY("libcups.so.2", ippNextAttribute)
OS_LAZY_ENTRY("libcups.so.2", ippGetName)
OS_LAZY_ENTRY("libcups.so.2", ippGetInteger)
} // namespace os::print::cups::lib

namespace os::print::cups {

namespace {

// Milliseconds, so five seconds: the limit both for reaching the configured server and for
// reaching a printer by URI.
constexpr int kConnectMs = 5000;

// The server of the client configuration, read afresh: CUPS_SERVER, client.conf, else the
// local scheduler.
http_t* ConnectServer() {
    // Setting null drops the server name libcups has remembered, so it has to come before the
    // cupsServer, ippPort and cupsEncryption calls below.
    lib::cupsSetServer(nullptr);
    return lib::httpConnect2(lib::cupsServer(), lib::ippPort(), nullptr, AF_UNSPEC, lib::cupsEncryption(), 1, kConnectMs,
                             nullptr);
}

// The destination of an IPP URI, else of a name the local server knows.
struct Destination {
    // Filled in the order the constructor reaches them. A step that failed or never ran leaves its
    // pointer null, which lets the destructor release a half-built object.
    cups_dest_t* dest = nullptr;
    http_t* http = nullptr;
    cups_dinfo_t* info = nullptr;

    explicit Destination(const std::string& name) {
        if (name.empty()) return;
        // a URI is the printer itself; a name is a queue of the local server
        const bool uri = name.compare(0, 6, "ipp://") == 0 || name.compare(0, 7, "ipps://") == 0;
        if (uri) {
            dest = lib::cupsGetDestWithURI(nullptr, name.c_str());
            if (!dest) return;
            char resource[1024];
            // CUPS_DEST_FLAGS_DEVICE connects to the printer itself instead of a scheduler. The
            // call wants a buffer for the resource path, which nothing here reads afterwards.
            http = lib::cupsConnectDest(dest, CUPS_DEST_FLAGS_DEVICE, kConnectMs, nullptr, resource, sizeof resource,
                                        nullptr, nullptr);
        } else {
            // the queue's own URI names the host as the server sees itself ("localhost"): the
            // job goes over the connection the client configuration gives, a socket maybe
            http = ConnectServer();
            if (!http) return;
            dest = lib::cupsGetNamedDest(http, name.c_str(), nullptr);
            if (!dest) return;
        }
        // http is still null here when cupsConnectDest failed, and info then stays null as well.
        if (http) info = lib::cupsCopyDestInfo(http, dest);
    }
    ~Destination() {
        if (info) lib::cupsFreeDestInfo(info);
        if (http) lib::httpClose(http);
        if (dest) lib::cupsFreeDests(1, dest);
    }
    // info is obtained last, so a non-null info means dest and http are set too. Supported,
    // Default and the calls in Send rely on this check having passed.
    bool ok() const { return info != nullptr; }
    // The attribute belongs to info, so it must not be used once this object is gone.
    ipp_attribute_t* Supported(const char* option) const { return lib::cupsFindDestSupported(http, dest, info, option); }
    ipp_attribute_t* Default(const char* option) const { return lib::cupsFindDestDefault(http, dest, info, option); }
};

// The platform's paper numbers of the common media; others get numbers from 257 on.
int16_t PaperNumber(const char* pwg) {
    static const struct {
        const char* name;
        int16_t id;
    } kPapers[] = {{"na_letter_8.5x11in", 1},      {"na_legal_8.5x14in", 5},       {"iso_a4_210x297mm", 9},
                   {"iso_a3_297x420mm", 8},        {"iso_a5_148x210mm", 11},       {"na_ledger_11x17in", 4},
                   {"na_executive_7.25x10.5in", 7}, {"na_number-10_4.125x9.5in", 20}, {"iso_dl_110x220mm", 27},
                   {"iso_c5_162x229mm", 28},       {"jis_b5_182x257mm", 13},       {"iso_b5_176x250mm", 34}};
    // The whole PWG name has to match: "iso_a4_210x297mm" gives 9. A name outside the table gives
    // 0, which tells Apply to assign a number of its own.
    for (const auto& p : kPapers)
        if (strcmp(p.name, pwg) == 0) return p.id;
    return 0;
}

// Maps a media-source keyword to the platform's bin number, 0 when unknown. Keywords can share a
// number, as "main" and "top" share 1, so Apply has to drop repeats.
int16_t BinNumber(const char* source) {
    static const struct {
        const char* name;
        int16_t id;
    } kBins[] = {{"auto", 7},     {"main", 1},           {"top", 1},          {"alternate", 2}, {"bottom", 2},
                 {"middle", 3},   {"manual", 4},         {"envelope", 5},     {"tractor", 8},   {"large-capacity", 11},
                 {"cassette", 14}};
    for (const auto& b : kBins)
        if (strcmp(b.name, source) == 0) return b.id;
    return 0;
}

} // namespace

namespace {

// What a printer says it supports and uses by default, by option name.
struct Attributes {
    virtual ~Attributes() = default;
    virtual ipp_attribute_t* Supported(const char* option) const = 0;
    virtual ipp_attribute_t* Default(const char* option) const = 0;
};

struct DestinationAttributes : Attributes {
    // Borrowed, not copied: the Destination owns its handles and must outlive this adapter.
    const Destination& d;
    explicit DestinationAttributes(const Destination& dest) : d(dest) {}
    ipp_attribute_t* Supported(const char* option) const override { return d.Supported(option); }
    ipp_attribute_t* Default(const char* option) const override { return d.Default(option); }
};

// A Get-Printer-Attributes response read from bytes.
struct MessageAttributes : Attributes {
    ipp_t* ipp;
    explicit MessageAttributes(ipp_t* m) : ipp(m) {}
    ipp_attribute_t* Find(const char* option, const char* suffix) const {
        // A raw message holds full attribute names, where the destination calls take the bare
        // option: "media" becomes "media-supported" or "media-default" here.
        const std::string name = std::string(option) + suffix;
        // IPP_TAG_ZERO matches any value type, so Apply checks the tag itself where the type
        // matters.
        return lib::ippFindAttribute(ipp, name.c_str(), IPP_TAG_ZERO);
    }
    ipp_attribute_t* Supported(const char* option) const override { return Find(option, "-supported"); }
    ipp_attribute_t* Default(const char* option) const override { return Find(option, "-default"); }
};

// Papers, bins, resolution and copies keep their earlier values when the source reports nothing
// usable for them. Colour is set in every case, to monochrome when no "color" mode is listed.
void Apply(const Attributes& d, os::printer::Printer* p) {
    std::vector<os::printer::PageSize> papers;
    // One counter serves both papers and bins, so an assigned number never appears in both lists.
    // The loops stop at 32000, which still fits int16_t.
    int16_t next = 257;
    if (ipp_attribute_t* a = d.Supported(CUPS_MEDIA)) {
        for (int i = 0, n = lib::ippGetCount(a); i < n && next < 32000; ++i) {
            const char* kw = lib::ippGetString(a, i, nullptr);
            pwg_media_t* m = kw ? lib::pwgMediaForPWG(kw) : nullptr;
            // Skips keywords libcups cannot parse and sizes that are not positive or exceed
            // 1000000, which is ten metres.
            if (!m || m->width <= 0 || m->length <= 0 || m->width > 1000000 || m->length > 1000000) continue;
            os::printer::PageSize ps;
            ps.name = m->ppd ? m->ppd : kw;
            // Dividing by ten leaves tenths of a millimetre: letter, 21590 by 27940, becomes 2159
            // by 2794. Send multiplies by ten again to find the medium.
            ps.width = m->width / 10;   // hundredths of a millimetre
            ps.height = m->length / 10;
            ps.id = PaperNumber(m->pwg);
            if (!ps.id) ps.id = next++;
            // Ids stay unique because the first keyword for a number wins; a later medium with the
            // same PWG name is dropped.
            if (ps.width > 0 && ps.height > 0 &&
                std::none_of(papers.begin(), papers.end(), [&](const auto& q) { return q.id == ps.id; }))
                papers.push_back(ps);
        }
    }
    std::vector<os::printer::Bin> bins;
    if (ipp_attribute_t* a = d.Supported(CUPS_MEDIA_SOURCE)) {
        for (int i = 0, n = lib::ippGetCount(a); i < n && next < 32000; ++i) {
            const char* kw = lib::ippGetString(a, i, nullptr);
            if (!kw) continue;
            os::printer::Bin b;
            b.name = kw;
            b.id = BinNumber(kw);
            if (!b.id) b.id = next++;
            if (std::none_of(bins.begin(), bins.end(), [&](const auto& q) { return q.id == b.id; })) bins.push_back(b);
        }
    }
    if (!papers.empty()) {
        p->pageSizes = papers;
        p->paperSize = papers[0].id;
        // The default is matched by size, with the same division by ten as above, not by name.
        // Without a default, or with one whose size is not listed, the first paper stays selected.
        if (ipp_attribute_t* a = d.Default(CUPS_MEDIA))
            if (const char* kw = lib::ippGetString(a, 0, nullptr))
                if (pwg_media_t* m = lib::pwgMediaForPWG(kw))
                    for (const auto& ps : papers)
                        if (ps.width == m->width / 10 && ps.height == m->length / 10) p->paperSize = ps.id;
    }
    if (!bins.empty()) {
        p->bins = bins;
        p->defaultSource = bins[0].id;
    }
    ipp_attribute_t* res = d.Default("printer-resolution");
    // When the default is absent or of another type, the supported list stands in, and its first
    // value is used.
    if (!res || lib::ippGetValueTag(res) != IPP_TAG_RESOLUTION) res = d.Supported("printer-resolution");
    if (res && lib::ippGetValueTag(res) == IPP_TAG_RESOLUTION && lib::ippGetCount(res) > 0) {
        ipp_res_t units{};
        int y = 0;
        int x = lib::ippGetResolution(res, 0, &y, &units);
        // the unit byte is the printer's and may be no value of the enumeration
        int unit = 0;
        // Copied as raw bytes, so a value outside the enumeration is never read through the
        // enumeration type. The std::min keeps the copy within both variables.
        memcpy(&unit, &units, std::min(sizeof unit, sizeof units));
        // An unknown unit zeroes both values; the range check below then rejects them and the
        // printer keeps its resolution.
        if (unit != IPP_RES_PER_INCH && unit != IPP_RES_PER_CM) x = y = 0;
        // Dots per centimetre become dots per inch in whole numbers: 118 gives 118 * 254 / 100 =
        // 299. The bound of 100000 keeps the product inside an int.
        if (unit == IPP_RES_PER_CM && x > 0 && y > 0 && x < 100000 && y < 100000) x = x * 254 / 100, y = y * 254 / 100;
        // Both axes must lie within 72 to 2400, or neither is taken. The upper bound also lets x
        // fit the 16 bits of printQuality.
        if (x >= 72 && x <= 2400 && y >= 72 && y <= 2400) p->dpiX = x, p->dpiY = y, p->printQuality = int16_t(x);
    }
    bool colour = false;
    if (ipp_attribute_t* a = d.Supported(CUPS_PRINT_COLOR_MODE))
        for (int i = 0, n = lib::ippGetCount(a); i < n; ++i)
            if (const char* kw = lib::ippGetString(a, i, nullptr); kw && strcmp(kw, "color") == 0) colour = true;
    p->colourDevice = colour;
    p->color = colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    // The attribute is a range, say 1 to 99, and its upper end is what counts, held between 1 and
    // 999. Any other value type leaves maxCopies alone.
    if (ipp_attribute_t* a = d.Supported(CUPS_COPIES); a && lib::ippGetValueTag(a) == IPP_TAG_RANGE && lib::ippGetCount(a) > 0) {
        int upper = 1;
        lib::ippGetRange(a, 0, &upper);
        p->maxCopies = int16_t(std::clamp(upper, 1, 999));
    }
}

// A read position over the caller's buffer. at never passes size, so the subtraction in ReadBytes
// cannot wrap.
struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
};
// Gives libcups at most what is left and moves on. At the end it returns 0, so a message cut short
// fails to read instead of running past the buffer.
ssize_t ReadBytes(void* context, ipp_uchar_t* buffer, size_t bytes) {
    auto* b = static_cast<Bytes*>(context);
    const size_t n = std::min(bytes, b->size - b->at);
    memcpy(buffer, b->data + b->at, n);
    b->at += n;
    return ssize_t(n);
}

} // namespace

bool Describe(os::printer::Printer* p) {
    Destination d(p->destination);
    if (!d.ok()) return false;
    Apply(DestinationAttributes(d), p);
    return true;
}

} // namespace os::print::cups

namespace os::print {

bool DescribePrinterFromIpp(const uint8_t* data, size_t size, os::printer::Printer* p) {
    if (!data || !p) return false;
    cups::Bytes b{data, size};
    ipp_t* ipp = cups::lib::ippNew();
    if (!ipp) return false;
    // IPP_STATE_DATA is reached once all attributes have been parsed; any other state means the
    // message broke off or was malformed, and the printer is not touched.
    const bool read = cups::lib::ippReadIO(&b, cups::ReadBytes, 1, nullptr, ipp) == IPP_STATE_DATA;
    if (read) cups::Apply(cups::MessageAttributes(ipp), p);
    // Freed after Apply, since the attributes Apply reads belong to the message.
    cups::lib::ippDelete(ipp);
    return read;
}

} // namespace os::print

namespace os::print::cups {

// pdf is the path of the file, not its content. The file is streamed over a connection opened for
// this call and closed on return.
bool Send(const os::printer::Printer& p, const DevMode& dm, const std::string& title, const std::string& pdf,
          int* job, std::string* error) {
    *job = 0;
    Destination d(p.destination);
    if (!d.ok()) {
        *error = lib::cupsLastErrorString() ? lib::cupsLastErrorString() : "no destination";
        return false;
    }
    // cupsAddOption may move the array and returns the new count, so options and n are passed back
    // in at each call and released together at the end.
    cups_option_t* options = nullptr;
    int n = 0;
    n = lib::cupsAddOption(CUPS_COPIES, std::to_string(std::max<int16_t>(1, dm.copies)).c_str(), n, &options);
    // Looks up the device mode's paper by id. When no paper has that id, or libcups knows no
    // medium of its size, the media option is left out.
    for (const auto& ps : os::printer::PapersOf(p)) {
        if (ps.id != dm.paperSize) continue;
        if (pwg_media_t* m = lib::pwgMediaForSize(ps.width * 10, ps.height * 10)) n = lib::cupsAddOption(CUPS_MEDIA, m->pwg, n, &options);
        break;
    }
    n = lib::cupsAddOption(CUPS_ORIENTATION, dm.orientation == DMORIENT_LANDSCAPE ? CUPS_ORIENTATION_LANDSCAPE
                                                                            : CUPS_ORIENTATION_PORTRAIT,
                      n, &options);
    n = lib::cupsAddOption(CUPS_PRINT_COLOR_MODE,
                      dm.color == DMCOLOR_COLOR && p.colourDevice ? CUPS_PRINT_COLOR_MODE_COLOR
                                                                  : CUPS_PRINT_COLOR_MODE_MONOCHROME,
                      n, &options);
    bool ok = false;
    int id = 0;
    // Opened before the job is created, so a file that cannot be read leaves no empty job in the
    // queue. O_NOFOLLOW refuses a path that ends in a symbolic link.
    const int fd = open(pdf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // The IPP success codes run up to IPP_STATUS_OK_CONFLICTING, so a job whose options were
    // partly ignored or replaced is still accepted.
    if (fd >= 0 && lib::cupsCreateDestJob(d.http, d.dest, d.info, &id, title.c_str(), n, options) <= IPP_STATUS_OK_CONFLICTING &&
        id > 0) {
        *job = id;
        // The final 1 marks the job's last document, so the printer need not wait for more.
        if (lib::cupsStartDestDocument(d.http, d.dest, d.info, id, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) ==
            HTTP_STATUS_CONTINUE) {
            ok = true;
            char buf[65536];
            for (;;) {
                const ssize_t got = read(fd, buf, sizeof buf);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    // Zero is the end of the file and counts as success; a negative result is a
                    // failed read.
                    ok = got == 0;
                    break;
                }
                if (lib::cupsWriteRequestData(d.http, buf, size_t(got)) != HTTP_STATUS_CONTINUE) {
                    ok = false;
                    break;
                }
            }
            // Also runs after a failed write, because the request must be ended before the
            // connection can carry the cancel below.
            if (lib::cupsFinishDestDocument(d.http, d.dest, d.info) > IPP_STATUS_OK_CONFLICTING) ok = false;
        }
        // A job that was created but not fully delivered is cancelled, so that it does not linger
        // in the queue.
        if (!ok) lib::cupsCancelDestJob(d.http, d.dest, id);
    }
    if (fd >= 0) close(fd);
    if (!ok) *error = lib::cupsLastErrorString() ? lib::cupsLastErrorString() : "not sent";
    lib::cupsFreeOptions(n, options);
    return ok;
}

namespace {

// One IPP request to the server, its response or NULL.
ipp_t* Ask(http_t* http, ipp_op_t op) {
    static const char* const kWanted[] = {"printer-name", "printer-info", "printer-location", "printer-make-and-model",
                                          "printer-state"};
    ipp_t* request = lib::ippNewRequest(op);
    // Limits the answer to the attributes that ServerQueues reads.
    lib::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       int(sizeof kWanted / sizeof *kWanted), nullptr, kWanted);
    return lib::cupsDoRequest(http, request, "/");   // frees the request
}

std::string Text(ipp_attribute_t* a) {
    const char* s = lib::ippGetString(a, 0, nullptr);
    return s ? s : "";
}

} // namespace

std::vector<os::printer::Printer> ServerQueues() {
    std::vector<os::printer::Printer> out;
    http_t* http = ConnectServer();
    if (!http) return out;
    if (ipp_t* answer = Ask(http, IPP_OP_CUPS_GET_PRINTERS)) {
        os::printer::Printer p;
        // a printer's attributes run until the next group separator (an attribute without a name)
        auto flush = [&] {
            // A group without a printer-name, such as the operation attributes at the head of the
            // response, is dropped. The reset keeps one printer's values from showing up in the
            // next.
            if (!p.name.empty()) out.push_back(p);
            p = os::printer::Printer{};
        };
        for (ipp_attribute_t* a = lib::ippFirstAttribute(answer); a; a = lib::ippNextAttribute(answer)) {
            const char* name = lib::ippGetName(a);
            if (!name) {
                flush();
                continue;
            }
            const std::string n = name;
            if (n == "printer-name") {
                p.name = Text(a);
                // The plain queue name, so that a later Describe or Send takes the server branch
                // of Destination.
                p.destination = p.name;
                p.port = "cups:" + p.name;
                p.output = os::printer::Output::Cups;
            } else if (n == "printer-info") {
                p.comment = Text(a);
            } else if (n == "printer-location") {
                p.location = Text(a);
            } else if (n == "printer-make-and-model") {
                p.driver = Text(a);
            } else if (n == "printer-state" && lib::ippGetInteger(a, 0) == IPP_PSTATE_STOPPED) {
                p.status = PRINTER_STATUS_PAUSED;
            }
        }
        // No separator follows the last group, so its printer has to be added here.
        flush();
        lib::ippDelete(answer);
    }
    if (ipp_t* answer = Ask(http, IPP_OP_CUPS_GET_DEFAULT)) {
        // When the server has no default queue the name is absent and no printer gets marked.
        if (ipp_attribute_t* a = lib::ippFindAttribute(answer, "printer-name", IPP_TAG_NAME)) {
            const std::string name = Text(a);
            for (auto& p : out)
                if (p.name == name) p.attributes |= os::printer::ATTRIBUTE_DEFAULT;
        }
        lib::ippDelete(answer);
    }
    lib::httpClose(http);
    return out;
}

} // namespace os::print::cups
