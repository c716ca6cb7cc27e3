// The office readers beside Debian's tools over a 500-page document that pandoc and
// LibreOffice make here, as RTF and as Word 97, a 200-page Word 97 file of tables, lists,
// styles and Greek and Japanese runs, and one of fields, pictures, shapes, headers and
// footnotes, a 500-page Word 6 file of our generator's beside catdoc, a 100,000-row workbook beside
// xls2csv and LibreOffice's CSV export, a workbook of 2,000 drawing objects and 200 charts and one
// of those 200 charts alone beside LibreOffice's PDF export, and 500-page WordPerfect 5 and 6 documents of wpfmake.py beside
// wpd2text and LibreOffice: officecat --tokens (the whole file read,
// nothing laid out) beside unrtf --text and antiword, and officecat (every page laid out, its
// text written) beside LibreOffice's text export. All whole processes, pinned to the same cores and taking turns, three pairs
// each; prints the median ratios and each side's peak memory. Not a test.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;

// Chapters of plain paragraphs, the same words every run: about 500 letter pages.
void WriteMarkdown(const std::string& path) {
    static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while",
                                        "seven", "wizards", "quietly", "judge", "boxing", "matches", "near", "old",
                                        "harbour", "walls", "and", "bright", "lanterns", "glow", "across", "narrow",
                                        "streets"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof *words - 1);
    std::ofstream md(path);
    for (int i = 0; i < 3950; ++i) {
        if (i % 40 == 0) md << "# Chapter " << i / 40 + 1 << "\n\n";
        std::string p;
        for (int w = 0; w < 70; ++w) p += std::string(w ? " " : "") + words[pick(rng)];
        p[0] = char(std::toupper(static_cast<unsigned char>(p[0])));
        md << p << ".\n\n";
    }
}

// About 200 pages of formatting: on each page a heading in a style based on a style, a
// three-level list, a 4 x 4 table with a shaded header row, and paragraphs with Greek and
// Japanese runs.
void WriteFormatted(const std::string& path) {
    std::ofstream f(path);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:styles>"
         "<style:style style:name=\"Base\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"11pt\"/></style:style>"
         "<style:style style:name=\"Lead\" style:family=\"paragraph\" style:parent-style-name=\"Base\">"
         "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
         "<style:style style:name=\"Head\" style:family=\"paragraph\" style:parent-style-name=\"Lead\">"
         "<style:paragraph-properties fo:break-before=\"page\"/><style:text-properties fo:font-size=\"18pt\"/></style:style>"
         "</office:styles><office:automatic-styles>"
         "<style:style style:name=\"Shade\" style:family=\"table-cell\"><style:table-cell-properties "
         "fo:background-color=\"#c0c0ff\" fo:border=\"0.5pt solid #000000\"/></style:style>"
         "<style:style style:name=\"Cell\" style:family=\"table-cell\"><style:table-cell-properties "
         "fo:border=\"0.5pt solid #000000\"/></style:style>"
         "<text:list-style style:name=\"L\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\"/>"
         "<text:list-level-style-number text:level=\"2\" style:num-format=\"a\" style:num-suffix=\")\"/>"
         "<text:list-level-style-number text:level=\"3\" style:num-format=\"i\" style:num-suffix=\".\"/></text:list-style>"
         "</office:automatic-styles><office:body><office:text>";
    const std::string words = "the quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches";
    for (int page = 0; page < 200; ++page) {
        f << "<text:p text:style-name=\"Head\">Section " << page + 1 << "</text:p>";
        f << "<text:p text:style-name=\"Lead\">" << words << "</text:p>";
        f << "<text:list text:style-name=\"L\">";
        for (int i = 0; i < 3; ++i) {
            f << "<text:list-item><text:p text:style-name=\"Base\">Item " << i + 1 << " " << words << "</text:p><text:list>";
            for (int k = 0; k < 2; ++k)
                f << "<text:list-item><text:p text:style-name=\"Base\">Sub item " << words
                  << "</text:p><text:list><text:list-item><text:p text:style-name=\"Base\">Deep item</text:p></text:list-item></text:list></text:list-item>";
            f << "</text:list></text:list-item>";
        }
        f << "</text:list><table:table table:name=\"T" << page << "\"><table:table-column table:number-columns-repeated=\"4\"/>";
        for (int row = 0; row < 4; ++row) {
            f << "<table:table-row>";
            for (int col = 0; col < 4; ++col)
                f << "<table:table-cell table:style-name=\"" << (row ? "Cell" : "Shade") << "\"><text:p text:style-name=\"Base\">Cell "
                  << row << "." << col << " quick fox</text:p></table:table-cell>";
            f << "</table:table-row>";
        }
        f << "</table:table>";
        for (int i = 0; i < 3; ++i)
            f << "<text:p text:style-name=\"Base\">" << words << " \xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac "
              << "\xce\xba\xce\xb5\xce\xaf\xce\xbc\xce\xb5\xce\xbd\xce\xbf \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae"
              << "\xe6\x96\x87\xe7\xab\xa0 " << words << "</text:p>";
    }
    f << "</office:text></office:body></office:document>\n";
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// Our side of a PDF row: vxhost (beside officecat) prints every page of the file, drawings and
// charts drawn, onto an A4 page-file printer of its own settings folder under `dir` into `pdf`,
// as LibreOffice's export writes every page into its PDF.
std::vector<std::string> PrintToPdf(const std::string& officecat, const std::string& dir, const std::string& file,
                                    const std::string& pdf) {
    const std::string settings = dir + "/vxhost";
    if (!fs::exists(settings + "/windows/printers.ini")) {
        fs::create_directories(settings + "/windows");
        fs::create_directories(settings + "/appdata");
        std::ofstream(settings + "/windows/printers.ini") << "[PDF]\nDriver=PDF Writer\nPort=FILE:\nDefault=1\n"
                                                             "Papers=9,A4,2100,2970\nPaperSize=9\n";
    }
    const std::string vxhost = (fs::path(officecat).parent_path() / "vxhost").string();
    return {"/usr/bin/env", "VX_APPDATA_DIR=" + settings + "/appdata", "VX_WINDOWS_DIR=" + settings + "/windows",
            "TMPDIR=" + dir, vxhost, "--pdf", pdf, file};
}

// The pages of a PDF as pdfinfo counts them, 0 when it cannot.
int PdfPages(const std::string& pdf) {
    const std::string out = pdf + ".info";
    if (Run("pdfinfo '" + pdf + "' >'" + out + "' 2>/dev/null") != 0) return 0;
    std::ifstream in(out);
    std::string line;
    int pages = 0;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0) pages = std::atoi(line.c_str() + 6);
    return pages;
}

std::string Base64(const std::string& path) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (size_t i = 0; i < b.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(b[i])) << 16;
        if (i + 1 < b.size()) v |= uint32_t(uint8_t(b[i + 1])) << 8;
        if (i + 2 < b.size()) v |= uint8_t(b[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// About 200 pages of objects: a header and a footer with the page number on every page, two
// fields, a picture (PNG, JPEG and EMF in turn) and one or two footnotes on each page, and a
// shape or a text box on every other page: 400 fields, 200 pictures, 100 shapes and text
// boxes, 300 footnotes. The pictures are made in `dir` first.
bool WriteObjects(const std::string& dir, const std::string& soffice) {
    if (Run("cd " + dir + " && convert -size 120x80 gradient:red-blue a.png && convert -size 100x100 plasma: b.jpg && "
            "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><rect x=\"5\" y=\"5\" width=\"190\" "
            "height=\"90\" fill=\"#3080c0\"/></svg>' > c.svg && " + soffice + " --convert-to emf c.svg >/dev/null 2>&1") != 0 ||
        !fs::exists(dir + "/c.emf"))
        return false;
    const std::string images[3] = {Base64(dir + "/a.png"), Base64(dir + "/b.jpg"), Base64(dir + "/c.emf")};
    std::ofstream f(dir + "/objects.fodt");
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:styles>"
         "<style:style style:name=\"Head\" style:family=\"paragraph\"><style:paragraph-properties fo:break-before=\"page\"/>"
         "<style:text-properties fo:font-size=\"16pt\"/></style:style></office:styles><office:automatic-styles>"
         "<style:page-layout style:name=\"pm1\"><style:header-style/><style:footer-style/></style:page-layout>"
         "<style:style style:name=\"gr1\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\" "
         "draw:fill-color=\"#3080c0\" style:wrap=\"none\"/></style:style>"
         "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
         "<style:header><text:p>Running head</text:p></style:header><style:footer><text:p>Page <text:page-number "
         "text:select-page=\"current\">1</text:page-number></text:p></style:footer></style:master-page></office:master-styles>"
         "<office:body><office:text>";
    const std::string words = "the quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches near old harbour walls";
    int note = 0;
    for (int page = 0; page < 200; ++page) {
        f << "<text:p text:style-name=\"Head\">Part " << page + 1 << "</text:p>";
        f << "<text:p>On page <text:page-number text:select-page=\"current\">1</text:page-number> of <text:page-count>1</text:page-count> "
          << words << "<text:note text:id=\"n" << note << "\" text:note-class=\"footnote\"><text:note-citation>" << note + 1
          << "</text:note-citation><text:note-body><text:p>A note on " << words << "</text:p></text:note-body></text:note> " << words << "</text:p>";
        ++note;
        f << "<text:p>A picture <draw:frame text:anchor-type=\"as-char\" svg:width=\"3cm\" svg:height=\"2cm\"><draw:image><office:binary-data>"
          << images[page % 3] << "</office:binary-data></draw:image></draw:frame> " << words << "</text:p>";
        if (page % 2 == 0) {
            f << "<text:p>" << words;
            if (page % 4 == 0)
                f << "<draw:rect draw:style-name=\"gr1\" text:anchor-type=\"paragraph\" svg:x=\"12cm\" svg:y=\"0cm\" svg:width=\"3cm\" svg:height=\"1cm\"/>";
            else
                f << "<draw:frame text:anchor-type=\"paragraph\" svg:x=\"12cm\" svg:y=\"0cm\" svg:width=\"4cm\" svg:height=\"1.5cm\">"
                     "<draw:text-box><text:p>Boxed " << words << "</text:p></draw:text-box></draw:frame>";
            f << "<text:note text:id=\"n" << note << "\" text:note-class=\"footnote\"><text:note-citation>" << note + 1
              << "</text:note-citation><text:note-body><text:p>Another note</text:p></text:note-body></text:note></text:p>";
            ++note;
        }
        for (int i = 0; i < 4; ++i) f << "<text:p>" << words << " " << words << " " << words << "</text:p>";
    }
    f << "</office:text></office:body></office:document>\n";
    return true;
}

// A workbook of 100,000 rows of 12 columns (numbers, dates, percentages and strings) as CSV,
// the same values every run.
void WriteSheetCsv(const std::string& path) {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "omega"};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ofstream f(path);
    char line[512];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(line, sizeof line, "%d,%.2f,2001-%02d-%02d,%.1f%%,%s%d,%d,%.4f,2020-01-%02d,%d%%,%s,%.3f,text %d\n", i,
                      unit(rng) * 10000, 1 + i % 12, 1 + i % 28, unit(rng) * 100, words[i % 5], i, int(unit(rng) * 1000) - 500,
                      unit(rng), 1 + i % 28, i % 100, words[(i / 5) % 5], unit(rng) * 1e6, i);
        f << line;
    }
}

}  // namespace

// WordPerfect 5 and 6: 500 pages of the generator's paragraphs, read whole beside wpd2text
// and laid out beside LibreOffice's text export (it imports them through libwpd).
bool WordPerfectRows(const std::string& dir, const std::string& officecat, const std::string& profile, const char* cores) {
    bool ok = true;
    for (const char* version : {"5", "6"}) {
        const std::string file = dir + "/big" + version + ".wp";
        if (Run("/usr/bin/python3 " VX_WPFMAKE " --fixture big" + std::string(version) + " " + file + " 3950") != 0) {
            std::printf("big%s.wp: the generator failed\n", version);
            ok = false;
            continue;
        }
        const std::string pages = dir + "/wp-pages.txt";
        Run(officecat + " " + file + " >/dev/null 2>" + pages);
        std::ifstream in(pages);
        std::string filePages;
        std::getline(in, filePages);
        vxtest::PairedRuns read, laid;
        for (int i = 0; i < kRounds && read.ok; ++i)
            read.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", file})),
                      vxtest::RunChild(vxtest::Pinned(cores, {"wpd2text", file})));
        for (int i = 0; i < kRounds && laid.ok; ++i)
            laid.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, file})),
                      vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore", "--convert-to",
                                                              "txt:Text", "--outdir", dir + "/lo", file})));
        std::printf("big%s.wp: officecat %s\n", version, filePages.c_str());
        std::printf("officecat --tokens vs wpd2text (WordPerfect %s): %s (target 1.0)\n", version, read.Line("wpd2text").c_str());
        std::printf("officecat vs soffice --convert-to txt:Text (WordPerfect %s): %s (target 0.5)\n", version,
                    laid.Line("soffice").c_str());
        ok = ok && read.ok && laid.ok;
    }
    return ok;
}

// Word 6: the generator's 500-page document read whole beside catdoc and laid out beside
// LibreOffice's text export. False when a side could not run.
bool Word6Rows(const std::string& dir, const std::string& officecat, const std::string& profile, const char* cores) {
    const std::string doc = dir + "/big6.doc", pages = dir + "/pages6.txt";
    if (Run("/usr/bin/python3 " VX_TXT_TEST_DIR "/w6make.py big " + doc + " >/dev/null 2>&1") != 0 || !fs::exists(doc)) {
        std::printf("big6.doc: the Word 6 generator could not run\n");
        return false;
    }
    Run(officecat + " " + doc + " >/dev/null 2>" + pages);
    std::ifstream in(pages);
    std::string pageLine;
    std::getline(in, pageLine);
    vxtest::PairedRuns read, laid;
    for (int i = 0; i < kRounds && read.ok; ++i)
        read.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", doc})),
                  vxtest::RunChild(vxtest::Pinned(cores, {"catdoc", doc})));
    for (int i = 0; i < kRounds && laid.ok; ++i)
        laid.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, doc})),
                  vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore", "--convert-to",
                                                          "txt:Text", "--outdir", dir + "/lo", doc})));
    std::printf("big6.doc: officecat %s\n", pageLine.c_str());
    std::printf("officecat --tokens vs catdoc (Word 6): %s (target 1.0)\n", read.Line("catdoc").c_str());
    std::printf("officecat vs soffice --convert-to txt:Text (Word 6): %s (target 0.5)\n", laid.Line("soffice").c_str());
    return read.ok && laid.ok;
}

// Excel: a 100,000-row workbook read and laid out beside LibreOffice's CSV export, read alone
// beside xls2csv. False when a side could not run.
bool ExcelRows(const std::string& dir, const std::string& officecat, const std::string& profile, const char* cores) {
    WriteSheetCsv(dir + "/big.csv");
    Run("cd " + dir + " && timeout 900 soffice " + profile + " --headless --norestore --convert-to 'xls:MS Excel 97' --outdir " +
        dir + " big.csv >/dev/null 2>&1");
    const std::string xls = dir + "/big.xls";
    if (!fs::exists(xls)) {
        std::printf("big.xls: LibreOffice wrote no Excel 97 workbook\n");
        return false;
    }
    vxtest::PairedRuns xlsTokens, xlsText;
    for (int i = 0; i < kRounds && xlsTokens.ok; ++i)
        xlsTokens.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", xls})),
                       vxtest::RunChild(vxtest::Pinned(cores, {"xls2csv", xls})));
    for (int i = 0; i < kRounds && xlsText.ok; ++i)
        xlsText.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, xls})),
                     vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore", "--convert-to", "csv",
                                                             "--outdir", dir + "/lo", xls})));
    std::printf("officecat --tokens vs xls2csv (Excel, 100,000 x 12): %s (target 1.0)\n", xlsTokens.Line("xls2csv").c_str());
    std::printf("officecat vs soffice --convert-to csv (Excel): %s (target 0.5)\n", xlsText.Line("soffice").c_str());
    return xlsTokens.ok && xlsText.ok;
}

// A workbook that xlsuno.py's `fixture` makes through LibreOffice's UNO interface as `name`.xls,
// every page printed with its drawings into a PDF beside LibreOffice's PDF export. False when
// a side could not run.
bool PdfRow(const std::string& dir, const std::string& officecat, const std::string& profile, const char* cores,
            const char* fixture, const std::string& name, const char* label) {
    const std::string book = dir + "/" + name + ".xls", pdf = dir + "/" + name + ".pdf";
    Run("cd " + dir + " && timeout 900 /usr/bin/python3 " VX_TXT_SOURCE_DIR "/tests/xlsuno.py " + fixture + " " + book +
        " >/dev/null 2>&1");
    if (!fs::exists(book)) {
        std::printf("%s.xls: no workbook was made\n", name.c_str());
        return false;
    }
    vxtest::PairedRuns printed;
    for (int i = 0; i < kRounds && printed.ok; ++i)
        printed.Take(vxtest::RunChild(vxtest::Pinned(cores, PrintToPdf(officecat, dir, book, pdf))),
                     vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore", "--convert-to", "pdf",
                                                             "--outdir", dir + "/lo", book})));
    std::printf("vxhost --pdf vs soffice --convert-to pdf (%s; pages %d and %d): %s (target 0.5)\n", label, PdfPages(pdf),
                PdfPages(dir + "/lo/" + name + ".pdf"), printed.Line("soffice").c_str());
    return printed.ok;
}

// Excel drawing objects: 50 sheets with 2,000 shapes, text boxes and pictures and 200 charts.
bool DrawingRows(const std::string& dir, const std::string& officecat, const std::string& profile, const char* cores) {
    return PdfRow(dir, officecat, profile, cores, "drawings", "drawing", "Excel drawings, 2,000 shapes, 200 charts");
}

// Charts: the drawing workbook's 200 charts alone.
bool ChartRows(const std::string& dir, const std::string& officecat, const std::string& profile, const char* cores) {
    return PdfRow(dir, officecat, profile, cores, "chartbook", "charts", "Excel, 200 charts drawn");
}

int main(int argc, char** argv) {
    // "office_bench wordperfect": the WordPerfect rows alone.
    const bool wordPerfectOnly = argc > 1 && std::string(argv[1]) == "wordperfect";
    // "office_bench word97": the three Word 97 documents' rows alone.
    const bool word97Only = argc > 1 && std::string(argv[1]) == "word97";
    char tmpl[] = "/tmp/office-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    // Its own folder: under taskset, /proc/self/exe would name taskset.
    char exe[4096];
    const ssize_t got = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (got <= 0) return 1;
    const std::string officecat = (fs::path(std::string(exe, size_t(got))).parent_path() / "officecat").string();
    const std::string profile = "-env:UserInstallation=file://" + dir + "/profile";
    // "word6", "charts", "drawings" and "excel": that row alone (the profile made by a first start first).
    using Rows = bool (*)(const std::string&, const std::string&, const std::string&, const char*);
    const Rows alone = argc < 2 ? nullptr : std::string(argv[1]) == "word6" ? &Word6Rows : std::string(argv[1]) == "charts" ? &ChartRows
                      : std::string(argv[1]) == "drawings" ? &DrawingRows
                      : std::string(argv[1]) == "excel"    ? &ExcelRows : nullptr;
    if (alone) {
        Run("cd " + dir + " && echo x > warm.txt && timeout 600 soffice " + profile +
            " --headless --norestore --convert-to pdf --outdir " + dir + " warm.txt >/dev/null 2>&1");
        const bool ok = alone(dir, officecat, profile, vxtest::BenchCores("13,14"));
        fs::remove_all(dir);
        return ok ? 0 : 1;
    }
    if (wordPerfectOnly) {
        // The private profile is made by a first start, so no timed run pays for it.
        Run("cd " + dir + " && printf 'x' >warm.txt && timeout 600 soffice " + profile +
            " --headless --norestore --convert-to pdf --outdir " + dir + " warm.txt >/dev/null 2>&1");
        const bool ok = WordPerfectRows(dir, officecat, profile, vxtest::BenchCores("13,14"));
        fs::remove_all(dir);
        return ok ? 0 : 1;
    }
    WriteMarkdown(dir + "/big.md");
    // The private profile is made by a first start, so no timed run pays for it.
    if (Run("cd " + dir + " && pandoc -s big.md -o big.odt && timeout 600 soffice " + profile +
            " --headless --norestore --convert-to rtf --outdir " + dir + " big.odt >/dev/null 2>&1") != 0 ||
        !fs::exists(dir + "/big.rtf")) {
        std::fprintf(stderr, "pandoc and soffice are needed\n");
        fs::remove_all(dir);
        return 1;
    }
    Run("cd " + dir + " && timeout 600 soffice " + profile + " --headless --norestore --convert-to 'doc:MS Word 97' --outdir " +
        dir + " big.odt >/dev/null 2>&1");
    const std::string rtf = dir + "/big.rtf", doc = dir + "/big.doc";
    const std::string pages = dir + "/pages.txt";
    Run(officecat + " " + rtf + " >/dev/null 2>" + pages);
    std::ifstream pagesIn(pages);
    std::string pageLine;
    std::getline(pagesIn, pageLine);

    const char* cores = vxtest::BenchCores("13,14");
    vxtest::PairedRuns tokens, text;
    for (int i = 0; i < kRounds && tokens.ok && !word97Only; ++i)
        tokens.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", rtf})),
                    vxtest::RunChild(vxtest::Pinned(cores, {"unrtf", "--text", rtf})));
    for (int i = 0; i < kRounds && text.ok && !word97Only; ++i)
        text.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, rtf})),
                  vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore",
                                                          "--convert-to", "txt:Text", "--outdir", dir + "/lo", rtf})));
    // A Word 97 file: its page count, read whole beside antiword, laid out beside LibreOffice.
    const auto wordRows = [&](const std::string& file, std::string* filePages, vxtest::PairedRuns* read,
                              vxtest::PairedRuns* laid) {
        Run(officecat + " " + file + " >/dev/null 2>" + pages);
        std::ifstream in(pages);
        std::getline(in, *filePages);
        for (int i = 0; i < kRounds && read->ok; ++i)
            read->Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", file})),
                       vxtest::RunChild(vxtest::Pinned(cores, {"antiword", file})));
        for (int i = 0; i < kRounds && laid->ok; ++i)
            laid->Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, file})),
                       vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore",
                                                               "--convert-to", "txt:Text", "--outdir", dir + "/lo", file})));
    };
    vxtest::PairedRuns wordTokens, wordText;
    const bool word = fs::exists(doc);
    std::string docPages;
    if (word) wordRows(doc, &docPages, &wordTokens, &wordText);
    // Formatting: tables, lists, styles on styles, Greek and Japanese, beside the same peers.
    WriteFormatted(dir + "/formatted.fodt");
    Run("cd " + dir + " && timeout 600 soffice " + profile + " --headless --norestore --convert-to 'doc:MS Word 97' --outdir " +
        dir + " formatted.fodt >/dev/null 2>&1");
    const std::string formatted = dir + "/formatted.doc";
    vxtest::PairedRuns formTokens, formText;
    const bool form = fs::exists(formatted);
    std::string formPages;
    if (form) wordRows(formatted, &formPages, &formTokens, &formText);
    // Objects: fields, pictures, shapes and text boxes, headers and footnotes.
    const std::string objects = dir + "/objects.doc";
    if (WriteObjects(dir, "timeout 600 soffice " + profile + " --headless --norestore"))
        Run("cd " + dir + " && timeout 600 soffice " + profile + " --headless --norestore --convert-to 'doc:MS Word 97' --outdir " +
            dir + " objects.fodt >/dev/null 2>&1");
    vxtest::PairedRuns objectTokens, objectText;
    const bool withObjects = fs::exists(objects);
    std::string objectPages;
    if (withObjects) wordRows(objects, &objectPages, &objectTokens, &objectText);
    const bool sheet = word97Only || ExcelRows(dir, officecat, profile, cores);
    const bool drawing = word97Only || DrawingRows(dir, officecat, profile, cores);
    const auto size = fs::file_size(rtf);
    const bool wordPerfect = word97Only || WordPerfectRows(dir, officecat, profile, cores);
    const bool word6 = word97Only || Word6Rows(dir, officecat, profile, cores);
    const bool charts = word97Only || ChartRows(dir, officecat, profile, cores);
    fs::remove_all(dir);
    if (!word97Only) {
        std::printf("big.rtf: %llu bytes, officecat %s\n", (unsigned long long)size, pageLine.c_str());
        std::printf("officecat --tokens vs unrtf --text: %s (target 1.0)\n", tokens.Line("unrtf").c_str());
        std::printf("officecat vs soffice --convert-to txt:Text: %s (target 0.5)\n", text.Line("soffice").c_str());
    }
    if (word) {
        std::printf("big.doc: officecat %s\n", docPages.c_str());
        std::printf("officecat --tokens vs antiword (Word 97): %s (target 1.0)\n", wordTokens.Line("antiword").c_str());
        std::printf("officecat vs soffice --convert-to txt:Text (Word 97): %s (target 0.5)\n", wordText.Line("soffice").c_str());
    } else {
        std::printf("big.doc: LibreOffice wrote no Word 97 file\n");
    }
    if (form) {
        std::printf("formatted.doc: officecat %s\n", formPages.c_str());
        std::printf("officecat --tokens vs antiword (Word 97 formatting): %s (target 1.0)\n", formTokens.Line("antiword").c_str());
        std::printf("officecat vs soffice --convert-to txt:Text (Word 97 formatting): %s (target 0.5)\n",
                    formText.Line("soffice").c_str());
    } else {
        std::printf("formatted.doc: LibreOffice wrote no Word 97 file\n");
    }
    if (withObjects) {
        std::printf("objects.doc: officecat %s\n", objectPages.c_str());
        std::printf("officecat --tokens vs antiword (Word 97 objects): %s (target 1.0)\n", objectTokens.Line("antiword").c_str());
        std::printf("officecat vs soffice --convert-to txt:Text (Word 97 objects): %s (target 0.5)\n", objectText.Line("soffice").c_str());
    } else {
        std::printf("objects.doc: no Word 97 file of objects was made\n");
    }
    return word6 && charts && wordPerfect && tokens.ok && text.ok && drawing && sheet && word && wordTokens.ok && wordText.ok && form && formTokens.ok && formText.ok && withObjects &&
                   objectTokens.ok && objectText.ok
               ? 0
               : 1;
}
