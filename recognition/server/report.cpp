// The report is built in memory and replaces its file in one step, so a reader never
// sees half a report. Dates are written in the C locale whatever the process's locale.
#include "report.h"

#include <locale.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "os/safefile.h"
#include "recog.h"
#include "services.h"

namespace recog {
namespace {

// Gathers the report's text in a Report object and writes it out through a pending file that takes
// the real name only at the commit. WriteReport begins the pending file before any text is built,
// so a name that can't be opened fails early. It then runs the heading, Product, Modules and
// Summary on the same object. Modules has to come before Summary, which prints the two counters
// Modules leaves there. An empty application name ends the text after the heading, which is still
// committed.
class Report {
public:
    // Empty text is refused and adds nothing; a blank line has to come from WriteEmptyLine.
    int32_t WriteLine(const std::string& text) {
        if (text.empty()) return kBadParameter;
        Write(text + "\n");
        return kOk;
    }
    int32_t WriteEmptyLine() {
        Write("\n");
        return kOk;
    }
    int32_t WriteRule() {
        Write(std::string(80, '=') + "\n");
        return kOk;
    }
    // The file's text mode: every line feed goes out as a carriage return and line feed.
    void Write(const std::string& text) {
        for (char c : text) {
            if (c == '\n') bytes_ += '\r';
            bytes_ += c;
        }
    }
    const std::string& Bytes() const { return bytes_; }

    int32_t modules = 0;
    int32_t formats = 0;

private:
    std::string bytes_;
};

// The format carries its own line feed, which Write later expands. The longest date, such as
// "September 30, 2024", fits well within the 64 bytes. If the locale can't be made, the zeroed
// buffer gives an empty string.
std::string CTime(const char* format) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[64] = {};
    if (locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0))) {
        strftime_l(text, sizeof text, format, &local, c);
        freelocale(c);
    }
    return text;
}

void DateAndTime(Report& r) {
    r.Write("Date:     " + CTime("%B %d, %Y\n"));
    r.Write("Time:     " + CTime("%H:%M\n"));
}

// Without a lookup the defaults stand: number 146 gives "   N/A, Id: 146, Zorn Id: 0, Version:
// N/A". Longer names are cut at 511 characters by snprintf.
std::string FormatLine(uint32_t number, FormatLookup lookup) {
    std::string name = "N/A", version = "N/A";
    uint32_t recognition = 0;
    if (lookup) lookup(name, recognition, version, number);
    char line[512];
    snprintf(line, sizeof line, "   %s, Id: %d, Zorn Id: %d, Version: %s", name.c_str(), int32_t(number),
             int32_t(recognition), version.c_str());
    return line;
}

int32_t Product(Report& r) {
    const std::string& name = ApplicationName();
    if (name.empty()) return kBadParameter;
    r.WriteRule();
    r.Write("Product Information\n");
    r.WriteEmptyLine();
    // Splits at the last backslash: "C:\Apps\view.exe" gives the name "view.exe" and the location
    // "C:\Apps".
    size_t slash = name.rfind('\\');
    if (slash != std::string::npos) {
        r.Write("Name:     " + name.substr(slash + 1) + "\n");
        r.Write("Location: " + name.substr(0, slash) + "\n");
    } else {
        r.Write("Name: " + name + "\n");
    }
    // The name is the library's own, no file that carries version information.
    r.WriteRule();
    return kOk;
}

int32_t Modules(Report& r, FormatLookup lookup) {
    r.WriteLine("Recognition Module Information");
    std::vector<std::string> extensions;
    std::vector<uint32_t> numbers;
    // Indexes run from 0 without gaps, as the first null module ends the walk.
    for (int32_t i = 0; RecognitionModule* m = GetModule(i); ++i) {
        r.WriteEmptyLine();
        r.WriteLine(m->Name() + " Recognition Module");
        r.WriteLine("   Extension Matches: " + std::to_string(m->extensionMatches));
        r.WriteLine("   Data Matches: " + std::to_string(m->dataMatches));
        m->GetExtensions(extensions);
        std::string list = "   Extension(s): ";
        for (size_t k = 0; k < extensions.size(); ++k) list += (k ? "; " : "") + extensions[k];
        r.WriteLine(list);
        if (m->Flags() & 1u) r.WriteLine("   Additional Info: Position Locked");
        // The vector is shared by all modules, so the count added below relies on GetFormats
        // replacing the previous module's numbers.
        m->GetFormats(numbers);
        for (uint32_t number : numbers) r.WriteLine(FormatLine(number, lookup));
        ++r.modules;
        r.formats += int32_t(numbers.size());
    }
    r.WriteEmptyLine();
    r.WriteLine("File Wrapper Formats Recognition Module");
    for (uint32_t number : {kWrapperRcf, kZipFormat}) r.WriteLine(FormatLine(number, lookup));
    // The wrapper formats belong to no module from GetModule, so they are counted by hand: one
    // module and the two numbers listed above.
    ++r.modules;
    r.formats += 2;
    r.WriteEmptyLine();
    r.WriteRule();
    return kOk;
}

void Summary(Report& r) {
    r.WriteLine("Recognition Report Summary");
    r.WriteEmptyLine();
    r.WriteLine("Total recognition modules: " + std::to_string(r.modules));
    r.WriteLine("Total formats recognized: " + std::to_string(r.formats));
    r.WriteEmptyLine();
    r.WriteRule();
    DateAndTime(r);
    r.Write("End of report\n");
    r.WriteRule();
    r.WriteEmptyLine();
}

} // namespace

int32_t WriteReport(const char* fileName, FormatLookup lookup) {
    if (!fileName || !*fileName) return kBadParameter;
    os::safefile::Pending pending;
    if (!os::safefile::Begin(fileName, pending)) return kOpenFailed;
    Report r;
    std::error_code ec;
    // The error_code form doesn't throw; on failure the heading shows the name as it was given.
    std::filesystem::path full = std::filesystem::absolute(fileName, ec);
    r.WriteRule();
    r.Write("Report:   Recognition module formats\n");
    r.WriteEmptyLine();
    r.Write("Filename: " + (ec ? std::string(fileName) : full.string()) + "\n");
    DateAndTime(r);
    int32_t status = Product(r);
    if (status == kOk) status = Modules(r, lookup);
    if (status == kOk) Summary(r);
    const std::string& bytes = r.Bytes();
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked: of 5,000 bytes, if 4,096 go out, the next pass
        // offers the other 904.
        ssize_t n = ::write(pending.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop might never end.
        if (n <= 0) {
            os::safefile::Abandon(pending);
            return kException;
        }
        done += size_t(n);
    }
    // Reached with a failed status as well, so the partial text is kept while the caller still
    // gets the error.
    if (!os::safefile::Commit(pending)) return kException;
    return status;
}

} // namespace recog
