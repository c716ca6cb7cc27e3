// The application's helpers: the path class, the settings-file and debug-log routines,
// file and folder queries, splitting texts at delimiters, the recent-file list and the
// folder browser. Paths may come Windows-style ("C:\a\b.tif") or POSIX ("/a/b.tif"):
// both separators count, and a result keeps the separator its input used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/window.h"

namespace rt {

// ---- the path class: one instance for the program ----
class OstrelSYS {
public:
    static OstrelSYS& Instance();
    bool IsValidURL(const std::string& path) const;
    bool IsRoot(const std::string& path) const;
    bool IsValidUNCServer(const std::string& path) const;
    bool IsValidUNCServerShare(const std::string& path) const;
    bool IsRelative(const std::string& path) const;
    bool IsValidUNC(const std::string& path) const;
    bool HasPath(const std::string& path) const;
    bool FolderExists(const std::string& path) const;
    bool FileExists(const std::string& path) const;
    int GetDriveNumber(const std::string& path) const;
    bool HasExtension(const std::string& path) const;
    bool IsContentType(const std::string& file, const std::string& contentType) const;
    bool HaveSameRoot(const std::string& a, const std::string& b) const;
    bool MatchSpec(const std::string& file, const std::string& spec) const;
    bool CompactPathDlgCrl(const std::string& path, os::Handle dialog, int32_t item) const;
    bool HasPrefix(const std::string& prefix, const std::string& path) const;
    std::string SkipRoot(const std::string& path) const;
    std::string GetFile(const std::string& path) const;
    std::string GetFolder(const std::string& path) const;
    std::string RemoveExtension(const std::string& path) const;
    std::string StripExtension(const std::string& path) const;
    std::string RemoveBackslash(const std::string& path) const;
    std::string UnquoteSpaces(const std::string& path) const;
    std::string GetRoot(const std::string& path) const;
    std::string CompactPathByPixels(const std::string& path, os::Handle dc, int32_t widthPx) const;
    std::string AddBackslash(const std::string& path) const;
    std::string GetTitle(const std::string& path) const;
    std::string QuoteSpaces(const std::string& path) const;
    std::string BuildPath(const std::string& path, const std::string& file) const;
    // The extension gets its dot in the caller's variable.
    std::string RenameExtension(const std::string& path, std::string& extension) const;
    std::string AddExtension(const std::string& path, std::string& extension) const;
    std::string AddRemoveBackslash(const std::string& path, bool add) const;
    std::string RootFromDriveNumber(int number) const;
    std::string BuildPath2(const std::string& path, const std::string& file) const;
    std::string AddRemoveQuotes(const std::string& path, bool add) const;
    std::string QualifyPath(const std::string& path) const;
    std::string GetCommonPath(const std::string& a, const std::string& b) const;
    std::string CompactPathByChars(const std::string& path, int maxChars) const;
    std::string GetExtension(const std::string& path) const;
    // renameIfExists -1 (True) replaces, any other value adds only when missing.
    std::string AddRemoveExtension(const std::string& path, std::string& extension, int renameIfExists) const;
};

// ---- KWMain: settings files and the debug log ----
int WriteIni(const std::string& file, const std::string& section, const std::string& key, const std::string& value);
std::string ReadIni(const std::string& file, const std::string& section, const std::string& key);
bool ReadIniValue(const std::string& file, const std::string& section, const std::string& key, const std::string& kind,
                  const std::string& def, std::string* value);
// The program's folder (the engine folder) and the per-user folder the program writes in.
std::string ProgramFolder();
std::string UserFolder();
void SetProgramFolder(const std::string& dir);   // tests
extern bool DebugLogging;
// "ostrelviewdebug.txt" in the per-user folder; error 2583 when it cannot be written.
std::string DebugLogPath();
void WriteDebug(const std::string& text);
[[noreturn]] void RaiseLoggedError(int32_t number, const std::string& source, const std::string& description);

// ---- KWEditSecurity ----
bool FileIsPresent(const std::string& path);
int64_t FileLength(const std::string& path);
bool IsDirectoryEntry(const std::string& path);
bool IsArchiveEntry(const std::string& path);
double FileStamp(const std::string& path);   // days since 1899-12-30, 0 on error
bool IsReadOnlyEntry(const std::string& path);
struct DocumentRecord {
    std::string Path, Extension, MarkupFile, Title;
};
std::string DocumentTitle(const DocumentRecord& doc);
std::string FileNameAfterSlash(const std::string& path);
std::string FileNameOf(const std::string& path);
std::string NameBeforeDot(const std::string& name);
std::string ExtensionAfterDot(const std::string& name);
std::string KWGetDrive(const std::string& path);
std::string KWStripDrive(const std::string& path);
void MakeFolder(std::string& path);
std::string WindowsDirectory();
void WriteProfile(const std::string& section, const std::string& key, const std::string& value, const std::string& file);
std::string ReadProfile(const std::string& section, const std::string& key, const std::string& file);
int CountDrives();
std::string CDDriveLetter();
std::string CDDriveList(bool firstOnly);
// An argument vector, never a command line: nothing in it is read by a shell.
bool RunProgram(const std::vector<std::string>& argv);

// ---- modParseString ----
int FirstNonDelimiterPos(const std::string& text, const std::string& delimiters);
int FirstDelimiterPos(const std::string& text, const std::string& delimiters);
bool NextToken(std::string& text, std::string& token, const std::string& delimiters);
int SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiters);

// ---- the folder browser ----
struct kwBrowseFolder {
    int32_t width = 420, height = 420;   // twips, after every resize
    void Resize() { width = 420, height = 420; }
    std::string BrowseForFolder(const std::string& start, os::Handle owner, const std::string& caption, uint32_t options,
                                bool noRootFolders);
    int BrowseForComputer(os::Handle, const std::string&) { return 0; }
    int BrowseForPrinter(os::Handle, const std::string&) { return 0; }
};
// Only a folder of the file system can be chosen when root folders are refused.
bool BrowseSelectionAllowed(const std::string& path, bool noRootFolders);

} // namespace rt
