// The office readers as a user meets them through officecat: the engine folder's plug-ins
// read and lay out a file, and its paragraphs are compared with those of Debian's tools.
#include "etx_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string RunOfficecat(const std::string& args) {
    return etxtest::Output(std::string("timeout 120 ") + VX_ENGINE_DIR "/officecat " + args + " 2>/dev/null");
}

// The paragraphs of a text file: CR LF, CR and LF each end one.
std::vector<std::string> TextParagraphs(std::string s) {
    if (s.rfind("\xef\xbb\xbf", 0) == 0) s.erase(0, 3);
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out.push_back(cur);
            cur.clear();
        } else {
            cur += s[i];
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// officecat's paragraphs, pages run together; a page that holds nothing is the empty
// paragraph that LibreOffice keeps between two page breaks.
std::vector<std::string> OfficecatParagraphs(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t ff; (ff = s.find('\f', at)) != std::string::npos; at = ff + 1) {
        const std::string page = s.substr(at, ff - at);
        if (page.empty()) {
            out.emplace_back();
            continue;
        }
        for (const std::string& p : TextParagraphs(page)) out.push_back(p);
    }
    return out;
}

class Officecat : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = etxtest::TempDir("officecat");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // LibreOffice's text export (UTF-8) of the files, made in one start with a private profile.
    void LibreOfficeText(const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& n : names) list += " " + Path(n);
        etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                        "/profile --headless --norestore --convert-to \"txt:Text (encoded):UTF8\" --outdir " + dir_ +
                        "/lo" + list + " >/dev/null 2>&1");
    }
    std::string dir_;
};

// Line ends, blank lines, tabs inside a line, a long line that wraps, and page breaks by form
// feed, one after another too.
const char* const kPlainCases[][2] = {
    {"crlf", "First line\r\nSecond line\r\n\r\nAfter a blank line\r\nlast line without an end"},
    {"lf", "one\ntwo\n\n\nthree after two blank lines\n"},
    {"tabs", "name\tvalue\tmore\r\nleft\t\tafter two tabs\r\n"},
    {"formfeed", "page one\fpage two\r\nstill two\f\fafter an empty page\r\n"},
    {"wrap", "A long line that keeps going with plenty of words to wrap across the page width, that keeps "
             "going with plenty of words to wrap across the page width, that keeps going with plenty of words "
             "to wrap across the page width, and ends here.\r\nshort\r\n"},
};

TEST_F(Officecat, PlainTextGivesLibreOfficesParagraphs) {
    std::vector<std::string> names;
    for (const auto& c : kPlainCases) {
        names.push_back(std::string(c[0]) + ".txt");
        etxtest::WriteAll(Path(names.back()), c[1]);
    }
    LibreOfficeText(names);
    for (const auto& c : kPlainCases) {
        SCOPED_TRACE(c[0]);
        const std::string lo = etxtest::ReadAll(Path("lo/" + std::string(c[0]) + ".txt"));
        if (lo.empty()) GTEST_SKIP() << "LibreOffice made no text";
        EXPECT_EQ(OfficecatParagraphs(RunOfficecat(Path(std::string(c[0]) + ".txt"))), TextParagraphs(lo));
    }
}

// UTF-16 in both byte orders, as iconv writes a text that opens with a byte-order mark.
TEST_F(Officecat, Utf16InEitherByteOrderGivesTheText) {
    const std::string text = "Caf\xc3\xa9 cr\xc3\xa8me \xe2\x80\x94 \xe2\x82\xac 5\r\nNa\xc3\xafve \xc2\xabquoted\xc2\xbb\r\n\r\n"
                             "tab\there\r\nend";
    etxtest::WriteAll(Path("utf8.txt"), "\xef\xbb\xbf" + text);
    for (const char* order : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(order);
        const std::string out = Path(std::string(order) + ".txt");
        etxtest::Output(std::string("iconv -f UTF-8 -t ") + order + " " + Path("utf8.txt") + " > " + out);
        const std::string bytes = etxtest::ReadAll(out);
        ASSERT_GT(bytes.size(), 2u);
        ASSERT_EQ(bytes.substr(0, 2), std::string(order[6] == 'L' ? "\xff\xfe" : "\xfe\xff"));
        EXPECT_EQ(OfficecatParagraphs(RunOfficecat(out)), TextParagraphs(text));
    }
}

}  // namespace
