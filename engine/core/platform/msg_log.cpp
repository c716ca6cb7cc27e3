// Message modes of the processes and the engine's log file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "os/clock.h"
#include "os/never_destroyed.h"
#include "os/path.h"
#include "os/sysinfo.h"
#include "platform/msg_internal.h"
#include "platform/msg_format.h"
#include "vx/alloc_guard.h"

namespace {

constexpr int kProcesses = 128;
constexpr int32_t kDefaultMode = MSG_MODE_SHOW | MSG_MODE_LOG;
constexpr MSGID kMsgHeader = 34133;
constexpr MSGID kMsgErrorHead = 34130;
constexpr MSGID kMsgBody = 34131;
constexpr MSGID kMsgLogHead = 34132;
constexpr MSGID kMsgWarningHead = 34136;
constexpr MSGID kMsgEmpty = 1277;

struct Process {
    uint32_t id;   // 0: free
    int32_t mode;
    int32_t written;
};

// logReady can be true with logFile empty: that is the state after a login that did not ask for
// logging.
struct LogState {
    Process processes[kProcesses] = {};
    std::string logFile;
    bool logReady = false;
    bool fileAndLine = false;
    int32_t logCount = 0;
    int presenceFd = -1;   // the log, with a shared lock saying this process logs to it
};
os::BuiltAtLoad<LogState> g_logStore{};
LogState& g_log = g_logStore.value();

// Every process that logs to a file holds a shared lock on this byte far past its data.
constexpr off_t kPresenceByte = 0x7FFFFFFFFFFF0100ll;

Process* Current() {
    uint32_t pid = os::sysinfo::GetCurrentProcessId();
    // Free entries have id 0, so they never match the id of a running process.
    for (Process& p : g_log.processes)
        if (p.id == pid) return &p;
    return nullptr;
}

// The classic 24-character date text and its line feed.
std::string TimeText() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The day is padded to three columns, which keeps the text at a fixed width: "Sun Jan  5
    // 09:03:07 2025" and the line feed.
    std::tm t = os::clock::LocalTime();
    char text[64];
    snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[(unsigned)t.tm_wday % 7],
             kMonths[(unsigned)t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

// Builds a piece of the log from a built-in text, cut at 1,024 characters. An id without a text
// gives an empty string rather than an error.
std::string Formatted(MSGID id, std::initializer_list<vx::msgfmt::Arg> args) {
    char text[1025];
    const char* format = vx::msg::BuiltinText(id);
    vx::msgfmt::Format(text, sizeof text, format ? format : "", args.begin(), (int)args.size());
    return text;
}

// Opens the log for appending, creating it when missing; NULL when it cannot be opened.
FILE* OpenLog() {
    if (g_log.logFile.empty()) return nullptr;
    return fopen(g_log.logFile.c_str(), "ab");
}

// The file is opened and closed for each entry, so the data has left the stdio buffer when this
// returns. fclose runs even after a short write, and its own failure counts as a failed append.
bool Append(const std::string& text) {
    FILE* f = OpenLog();
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// The first login truncates the log and writes its header, unless another running process
// logs to the same file: its entries stay and ours are added after them.
bool SetUpLog() {
    // The old descriptor must go first: these locks belong to the open file, not to the process,
    // so our own earlier shared lock on the same log would make the test below see another user.
    if (g_log.presenceFd >= 0) close(g_log.presenceFd);
    g_log.presenceFd = -1;
    // No O_TRUNC here, because the data may be dropped only once the lock has shown that nobody
    // else is logging.
    int fd = open(g_log.logFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kPresenceByte;
    fl.l_len = 1;
    // An exclusive lock is refused at once, without waiting, while any other open file holds the
    // shared one.
    bool alone = fcntl(fd, F_OFD_SETLK, &fl) == 0;
    bool ok = true;
    if (alone) {
        std::string header = Formatted(kMsgHeader, {vx::msgfmt::Text(TimeText().c_str())}) + "\r\n";
        ok = ftruncate(fd, 0) == 0 && pwrite(fd, header.data(), header.size(), 0) == (ssize_t)header.size();
    }
    // Going down to a shared lock lets other processes join the log while still telling them it is
    // in use. When the exclusive lock was refused, this takes the shared one afresh.
    fl.l_type = F_RDLCK;
    (void)fcntl(fd, F_OFD_SETLK, &fl);
    // The descriptor stays open even when writing the header failed, since closing it would drop
    // the lock.
    g_log.presenceFd = fd;
    return ok;
}

} // namespace

namespace vx::msg {

int32_t CurrentMode() {
    Process* p = Current();
    return p ? p->mode : kDefaultMode;
}

bool LogReady() { return g_log.logReady; }
int32_t LogCount() { return g_log.logCount; }

// Closing the descriptor also gives up the shared lock. The message count is left alone; it
// restarts when MSG_Login sets up a log file.
void ResetDisplay() {
    for (Process& p : g_log.processes) p = Process{};
    if (g_log.presenceFd >= 0) close(g_log.presenceFd);
    g_log.presenceFd = -1;
    g_log.logReady = false;
    g_log.logFile.clear();
}

// Puts together the stamped head, the optional file and line, and the body, then appends them in
// one call. The count goes up before the write, so entries that could not be written are counted
// too.
int32_t WriteEntry(Entry kind, int32_t routine, int32_t code, const std::string& text, const char* file,
                   int line) {
    ++g_log.logCount;
    std::string time = TimeText();
    // Drops the line feed that ends TimeText, since the stamp stands inside the head here.
    time.pop_back();
    VXLPARAM pid = (VXLPARAM)os::sysinfo::GetCurrentProcessId();
    std::string entry;
    switch (kind) {
    case Entry::Error:
        entry = Formatted(kMsgErrorHead, {msgfmt::Text(time.c_str()), msgfmt::Int(pid), msgfmt::Int(routine), msgfmt::Int(code)});
        break;
    case Entry::Warning:
        entry = Formatted(kMsgWarningHead, {msgfmt::Text(time.c_str()), msgfmt::Int(pid), msgfmt::Int(routine), msgfmt::Int(code)});
        break;
    case Entry::Log:
        entry = Formatted(kMsgLogHead, {msgfmt::Text(time.c_str()), msgfmt::Int(pid), msgfmt::Int(routine)});
        break;
    }
    if (g_log.fileAndLine) {
        char where[1100];
        msgfmt::Arg args[] = {msgfmt::Text(file ? file : ""), msgfmt::Int(line)};
        msgfmt::Format(where, sizeof where, " -- %s #%d", args, 2);
        entry += where;
    }
    entry += Formatted(kMsgBody, {msgfmt::Text(text.c_str())});
    if (!Append(entry)) return MSG_ERR_LOGFILE;
    // Set only after a successful append; MSG_LogUsed reports it. A process that is not registered
    // has no entry to mark.
    if (Process* p = Current()) p->written = 1;
    return 0;
}

// Both arguments go in as Word, so the conversions in the message text decide whether each is read
// as a number or as a text.
std::string FormatMessage(MSGID id, VXLPARAM arg1, VXLPARAM arg2) {
    char format[1024];
    MSG_LoadStringEx(0, id, format, sizeof format);
    char text[1025];
    msgfmt::Arg args[] = {msgfmt::Word(arg1), msgfmt::Word(arg2)};
    msgfmt::Format(text, sizeof text, format, args, 2);
    // The limit of 100 is the buffer size, so at most 99 characters of the fallback text are
    // taken.
    if (!text[0]) MSG_LoadStringEx(0, kMsgEmpty, text, 100);
    return text;
}

} // namespace vx::msg

// Gives -1 when all 128 entries are taken. A log that cannot be set up does not fail the login:
// logReady stays false, and the logging calls then write nothing and return 0.
int32_t MSG_Login(const char* logFile, int32_t mode) try {
    // The first login that asks for logging makes the file, even after logins that did not.
    bool wantsLog = (mode & (MSG_MODE_LOG | MSG_MODE_RAWLOG)) != 0;
    if (!g_log.logReady || (wantsLog && g_log.logFile.empty())) {
        if (wantsLog) {
            g_log.logCount = 0;
            g_log.logFile = logFile ? os::path::FromWindows(logFile) : std::string();
            g_log.logReady = !g_log.logFile.empty() && SetUpLog();
        } else {
            g_log.logReady = true;
        }
    }
    g_log.fileAndLine = (mode & MSG_MODE_FILELINE) != 0;
    // A second login of the same process changes its entry rather than taking another.
    Process* p = Current();
    if (!p)
        for (Process& free : g_log.processes)
            if (free.id == 0) {
                p = &free;
                break;
            }
    if (!p) return -1;
    *p = Process{os::sysinfo::GetCurrentProcessId(), mode, 0};
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t MSG_Logout(void) {
    // Frees only the entry; the log and its shared lock stay as they are. From here on CurrentMode
    // answers the default mode for this process.
    Process* p = Current();
    if (!p) return -1;
    *p = Process{};
    return 0;
}

// Changes the mode alone: turning logging on here does not create a log file, which only MSG_Login
// does.
int32_t MSG_ChangeMode(int32_t mode) {
    Process* p = Current();
    if (!p) return -1;
    p->mode = mode;
    return 0;
}

int32_t MSG_GetCurMode(void) { return vx::msg::CurrentMode(); }

int32_t MSG_LogUsed(void) {
    Process* p = Current();
    return p && p->written ? 1 : 0;
}

int32_t MSG_LogMsg_Named(int32_t routine, MSGID id, VXLPARAM arg1, VXLPARAM arg2, const char* file, int line) {
    // The message is formatted only after both tests pass, so with logging off the arguments are
    // never read.
    if (!g_log.logReady || !(vx::msg::CurrentMode() & MSG_MODE_LOG)) return 0;
    return vx::msg::WriteEntry(vx::msg::Entry::Log, routine, 0, vx::msg::FormatMessage(id, arg1, arg2), file, line);
}

// Writes the formatted text alone, without a stamped head and without adding a line ending, so any
// line break has to come from the message text.
int32_t MSG_LogMsgLine(MSGID id, VXLPARAM arg1, VXLPARAM arg2) {
    ++g_log.logCount;
    if (!g_log.logReady || !(vx::msg::CurrentMode() & MSG_MODE_LOG)) return 0;
    return Append(vx::msg::FormatMessage(id, arg1, arg2)) ? 0 : MSG_ERR_LOGFILE;
}

// Needs the raw mode bit, not the one for messages. A NULL text writes an empty line.
int32_t MSG_WriteLogLine_Named(const char* text, const char*, int) try {
    if (!g_log.logReady || !(vx::msg::CurrentMode() & MSG_MODE_RAWLOG)) return 0;
    ++g_log.logCount;
    return Append(std::string(text ? text : "") + "\r\n") ? 0 : MSG_ERR_LOGFILE;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
