// IGES, STEP and ACIS SAT: the kernel's sample files (occt-misc), calculix-cgx-examples'
// models and the files occt-draw writes, against an independent parser of the IGES global
// section (iges_oracle.py) and libmagic's word; headers built by hand for the rules.
#include <map>

#include "exchange.h"

using namespace recogtest;

namespace {

// 640 counts as IGES too: it is the number for a file whose records are sound but whose version
// flag is unlisted or cannot be reached.
bool IsIges(uint32_t n) { return n >= 640 && n <= 646; }

// Maps the version flag of the global section to the module number. Flags outside the table, such
// as 5 or 7, give the general 640.
uint32_t IgesNumber(int64_t flag) {
    static const std::map<int64_t, uint32_t> numbers = {{4, 641}, {6, 642}, {8, 643}, {9, 644}, {10, 645}, {11, 646}};
    auto it = numbers.find(flag);
    return it == numbers.end() ? 640 : it->second;
}

// One 80-column record: 72 data columns, the section letter and the sequence number.
std::string Record(std::string data, char section, int sequence) {
    // Longer data is cut and shorter data is padded, so the section letter stands at index 72
    // whatever the caller passes.
    data.resize(72, ' ');
    // One letter, seven digits and the closing zero make nine bytes: 'S' and 1 give "S0000001",
    // and 72 + 8 = 80 columns.
    char tail[9];
    snprintf(tail, sizeof tail, "%c%07d", section, sequence);
    return data + tail;
}

// Start and Global records of a global text, a directory entry and the terminator.
std::vector<std::string> IgesRecords(const std::string& global, int starts = 1) {
    std::vector<std::string> out;
    for (int i = 1; i <= starts; ++i) out.push_back(Record("made for the recognition tests", 'S', i));
    // The text is cut every 72 characters without regard to its parameters, so a string or number
    // may run across two records. A reader has to join the data columns before it walks the
    // parameters.
    for (size_t at = 0, n = 1; at < global.size(); at += 72, ++n) out.push_back(Record(global.substr(at, 72), 'G', int(n)));
    out.push_back(Record("     110       1       0       0       0       0       0       000000000", 'D', 1));
    out.push_back(Record("S      1G      2D      1P      0", 'T', 1));
    return out;
}

// `end` follows the last record as well. An empty `end` gives back-to-back records of 80 bytes.
std::string Join(const std::vector<std::string>& records, const std::string& end) {
    std::string out;
    for (const auto& r : records) out += r + end;
    return out;
}

// A global section whose string parameters use Hollerith lengths of one, two and three digits.
std::string Global(const std::string& flag, const std::string& head = "1H,,1H;,") {
    // The flag is the 23rd parameter. With the default head it starts at offset 228 of the text,
    // in the fourth Global record (216 to 287), so a reader must step over every Hollerith string
    // by its length to arrive there. A `head` of ",," leaves both delimiter parameters empty,
    // which selects the defaults.
    return head + "5Hhello,12Habcdefghijkl,100H" + std::string(100, 'x') +
           ",4Hprep,32,38,6,308,15,4Hrecv,1.0,2,2HMM,1,0.01,13H971201.120000,0.001,100.0,6Hauthor,3Horg," + flag + ",0;";
}

class ExchangeFormats : public ExchangeTest {
protected:
    // Runs the parser once for all files and returns its flag for each path, keyed by the path
    // exactly as passed in. Output lines without a tab are dropped, so a file the parser did not
    // report has no entry.
    std::map<std::string, std::string> Oracle(const std::vector<std::string>& files) {
        std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/iges_oracle.py";
        for (const auto& f : files) cmd += " '" + f + "'";
        std::istringstream out(Shell(cmd));
        std::map<std::string, std::string> flags;
        for (std::string line; std::getline(out, line);) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos) flags[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return flags;
    }
};

TEST_F(ExchangeFormats, IgesOfThePeers) {
    std::vector<std::string> files;
    for (const char* name : {"bearing.iges", "hammer.iges"}) {
        std::string f = Sample("occt-misc", std::string("/usr/share/opencascade/data/iges/") + name);
        if (!f.empty()) files.push_back(f);
    }
    std::string halter = Sample("calculix-cgx-examples", "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs");
    if (!halter.empty()) files.push_back(halter);
    // A solid in the kernel's boundary mode and a plane wire in its face mode.
    if (Draw("box b 10 20 30\nparam write.iges.brep.mode 1\nbrepiges b " + Path("brep.igs") +
             "\nparam write.iges.brep.mode 0\npolyline w 0 0 0 10 0 0 10 5 0 0 5 0 0 0 0\nbrepiges w " + Path("wire.igs"))) {
        files.push_back(Path("brep.igs"));
        files.push_back(Path("wire.igs"));
    }
    if (files.empty()) GTEST_SKIP() << "no occt-misc, calculix-cgx-examples or occt-draw";
    auto flags = Oracle(files);
    for (const auto& f : files) {
        // Checked before the lookup below, because operator[] would quietly add an empty flag for
        // a missing path.
        ASSERT_TRUE(flags.count(f)) << f;
        // "none" has to stop the test here: std::stoll would throw on it in the next statement.
        ASSERT_NE(flags[f], "none") << f;
        uint32_t expected = IgesNumber(std::stoll(flags[f]));
        // Real files must carry a listed version. Without this check a fallback to 640 on both
        // sides would pass as agreement.
        EXPECT_GE(expected, 641u) << f;
        EXPECT_EQ(Number(f), expected) << f << " (libmagic: " << Magic(f) << ")";
        // Back-to-back 80-column records, as fixed-length record files hold them.
        std::string bytes = ReadFile(f), flat;
        for (char c : bytes)
            if (c != '\n' && c != '\r') flat += c;
        // The .data name keeps the extension from helping, so the records must be recognised by
        // their 80-byte spacing alone.
        std::string flatPath = Path("flat.data");
        WriteFile(flatPath, flat);
        EXPECT_EQ(Number(flatPath), expected) << f << " without line ends";
        // Up to 4,096 bytes Prefixes tries every length, so a cut at 3,000 covers each end within
        // the first records without running through a large model.
        Prefixes(bytes.substr(0, 3000));
        Prefixes(flat.substr(0, 3000));
    }
}

TEST_F(ExchangeFormats, IgesRecordsAndGlobalWalk) {
    // 30 parameters of 72 characters are 2,160, so after the 8-character head "11;" starts at
    // offset 2,168 of the global text, past the 2,048 bytes named in the case above it.
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += std::string(71, 'y') + ",";
    // The cases expecting 640 have sound records, so they remain IGES; what fails is the walk to
    // the flag. A record delimiter comes first, or a Hollerith length is negative or points past
    // the text, as 900H does with 150 characters behind it. The walk must then stop and not read a
    // number from the wrong place.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;   // 0: not IGES
    } cases[] = {
        {"version 11, delimiters given", Join(IgesRecords(Global("11")), "\n"), 646},
        {"version 7", Join(IgesRecords(Global("7")), "\n"), 640},
        {"version 10 after 5H, 12H and 100H", Join(IgesRecords(Global("10")), "\n"), 645},
        {"default delimiters", Join(IgesRecords(Global("4", ",,")), "\n"), 641},
        {"CR LF", Join(IgesRecords(Global("8")), "\r\n"), 643},
        {"no line ends", Join(IgesRecords(Global("6")), ""), 642},
        {"record delimiter before the flag", Join(IgesRecords("1H,,1H;,5Hhello,4Hname;" + std::string(200, ' ')), "\n"), 640},
        {"Hollerith past the text", Join(IgesRecords("1H,,1H;,5Hhello,900H" + std::string(150, 'z')), "\n"), 640},
        {"Hollerith past 2,048 bytes", Join(IgesRecords("1H,,1H;,2000H" + std::string(200, 'z') + ",9,9"), "\n"), 640},
        {"negative Hollerith", Join(IgesRecords("1H,,1H;,-9Habc,9,9,9" + std::string(100, ' ')), "\n"), 640},
        {"30 global records, the flag beyond the text", Join(IgesRecords("1H,,1H;," + thirty + "11;"), "\n"), 640},
        {"two start records", Join(IgesRecords(Global("9"), 2), "\n"), 644},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.data"), c.expected) << c.what;
        // The same bytes again as a file with an IGES extension: the name must not change the
        // number found by the data.
        WriteFile(Path("case.igs"), c.bytes);
        EXPECT_EQ(Number(Path("case.igs")), c.expected) << c.what;
        Prefixes(c.bytes);
    }

    auto records = IgesRecords(Global("11"));
    // Works on a copy, so `records` stays whole for the cases after it. Index 0 is the Start
    // record and 1 to 4 are the Global ones.
    auto without = [&](size_t drop) {
        auto r = records;
        r.erase(r.begin() + long(drop));
        return Join(r, "\n");
    };
    EXPECT_FALSE(IsIges(Number(without(0), "x.data"))) << "a Global record first";
    // Four records of 81 bytes are 324, well above the minimum length, so the refusal is due to
    // the missing Global section.
    std::string startsOnly = Join({records[0], Record("more", 'S', 2), Record("more", 'S', 3), Record("more", 'S', 4)}, "\n");
    EXPECT_FALSE(IsIges(Number(startsOnly, "x.data")));
    auto shortRecord = records;
    shortRecord[0] = shortRecord[0].substr(0, 79);
    EXPECT_FALSE(IsIges(Number(Join(shortRecord, "\n"), "x.data"))) << "79 columns";
    // A repeated sequence number ends the reading: only the first Global record is read,
    // which does not reach the flag.
    auto repeated = records;
    // Columns 73 to 79 hold the sequence number, so the second Global record now repeats the first
    // one's 1. The 72 characters read until then end inside the 100-character string, far from
    // offset 228.
    repeated[2].replace(73, 7, "0000001");
    EXPECT_EQ(Number(Join(repeated, "\n"), "x.data"), 640u);
    // The four records have 324 bytes; the cut leaves 239, one short of three 80-byte records.
    std::string tiny = Join(IgesRecords("1H,,1H;,11;"), "\n").substr(0, 239);
    EXPECT_FALSE(IsIges(Number(tiny, "x.data"))) << "under 240 bytes";
}

TEST_F(ExchangeFormats, StepOfThePeers) {
    struct File {
        std::string path;
        uint32_t expected;
    };
    std::vector<File> files;
    // The kernel's samples write their header entries after a blank: the header is not
    // complete for the test, and the end keyword makes them plain STEP.
    for (const char* name : {"linkrods.step", "screw.step"}) {
        std::string f = Sample("occt-misc", std::string("/usr/share/opencascade/data/step/") + name);
        if (!f.empty()) files.push_back({f, 635});
    }
    std::string halter = Sample("calculix-cgx-examples", "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.stp");
    if (!halter.empty()) files.push_back({halter, 637});
    // The order matters: the first file is written under the kernel's default schema, and the
    // parameter set after it applies to the second.
    if (Draw("box b 10 20 30\ntestwritestep " + Path("ap214.stp") + " b\nparam write.step.schema AP203\ntestwritestep " +
             Path("ap203.stp") + " b")) {
        files.push_back({Path("ap214.stp"), 637});
        files.push_back({Path("ap203.stp"), 636});
    }
    if (files.empty()) GTEST_SKIP() << "no occt-misc, calculix-cgx-examples or occt-draw";
    for (const auto& f : files) {
        EXPECT_EQ(Number(f.path), f.expected) << f.path << " (libmagic: " << Magic(f.path) << ")";
        std::string copy = Path("model.data");
        WriteFile(copy, ReadFile(f.path));
        EXPECT_EQ(Number(copy), f.expected) << f.path << " by its data";
        // The kernel reads these; it is never among the system's files.
        Plugin::Answer a = Engine(f.path);
        EXPECT_EQ(a.status, 0) << f.path;
        // One id for 635, 636 and 637 alike: the protocol shows in the module number but not in
        // the engine's answer.
        EXPECT_EQ(uint32_t(a.id), 0x40000000u) << f.path;
        Prefixes(ReadFile(f.path).substr(0, 3000));
    }
}

// Ends after "DATA;" so that callers decide whether an end keyword follows. `indent` goes before
// the three header entries, and a single blank there is enough to make the header incomplete for
// the recogniser.
std::string StepHeader(const std::string& schema, const std::string& indent = "") {
    return "ISO-10303-21;\nHEADER;\n" + indent + "FILE_DESCRIPTION(('test'),'2;1');\n" + indent +
           "FILE_NAME('a.stp','2026-01-01T00:00:00',('me'),\n  ('here'),'tests','tests','');\n" + indent +
           "FILE_SCHEMA(('" + schema + "'));\nENDSEC;\nDATA;\n";
}


TEST_F(ExchangeFormats, StepHeaders) {
    // 301 bytes of filler lift the short headers over the 128-byte minimum, so each case is
    // decided by its keywords and not by its length.
    const std::string data = std::string(300, ' ') + "\n";
    const std::string end = "ENDSEC;\nEND-ISO-10303-21;\n";
    // A complete header is enough without the end keyword, and its schema picks 637, 636 or the
    // general 635. An incomplete one needs the end keyword and gives 635 even when it names AP214.
    // The binary form is exempt from the 128-byte minimum: 4 + 4 + 3 + 4 + 4 + 1 = 20 bytes are
    // accepted.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"AP214 header, no end", StepHeader("AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }") + data, 637},
        {"AP203 header, no end", StepHeader("CONFIG_CONTROL_DESIGN") + data, 636},
        {"other schema", StepHeader("IFC2X3") + data, 635},
        {"lower-case keywords", "iso-10303-21;\nheader;\nfile_description(());\nfile_name(());\nfile_schema(('automotive_design'));\nendsec;\n" + data, 637},
        {"header entries after a blank", StepHeader("AUTOMOTIVE_DESIGN", " ") + data + end, 635},
        {"incomplete header, end in any case", "ISO-10303-21;\nHEADER;\n" + data + "endsec;\nEnd-Iso-10303-21;\n", 635},
        {"binary", Be32(15) + Be32(3) + "SBD" + Be32(0) + Be32(1) + "\x01", 638},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.data"), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    // Each entry breaks one rule. The 19-byte binary has a count other than zero, so its length
    // alone refuses it, while the next one has all 20 bytes but a count of 0.
    struct Refused {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"HEADER before ISO-10303-21", "HEADER;\nISO-10303-21;\n" + data + end},
        {"incomplete header without the end", "ISO-10303-21;\nHEADER;\n" + data + "ENDSEC;\n"},
        {"under 128 bytes", std::string("ISO-10303-21;\nHEADER;\nENDSEC;\nEND-ISO-10303-21;\n")},
        {"binary of 19 bytes", Be32(15) + Be32(3) + "SBD" + Be32(0) + std::string(4, '\x01')},
        {"binary with no count", Be32(15) + Be32(3) + "SBD" + Be32(0) + Be32(0) + "\x01"},
        {"binary of another kind", Be32(16) + Be32(3) + "SBD" + Be32(0) + Be32(1) + "\x01"},
    };
    for (const Refused& r : refused) {
        uint32_t n = Number(r.bytes, "x.data");
        EXPECT_TRUE(n < 635 || n > 638) << r.what << ": " << n;
    }
}

std::string Sat(const std::string& header, const std::vector<std::string>& lines) {
    std::string out = header + "\n";
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST_F(ExchangeFormats, SatHeadersAndRecords) {
    const std::string product = "@7 unknown 12 ACIS 4.0 NT 24 Thu Dec 17 12:00:00 2026";
    const std::string tolerance = "1 9.9999999999999995e-007 1e-010";
    const std::string body = "-0 body $-1 $1 $-1 $-1 #";
    // Blanks that carry the files past 128 bytes without adding a record.
    const std::string pad(200, ' ');
    const std::vector<std::string> noBodies = {product, tolerance, "-0 point $-1 0 0 0 #", "-1 point $-1 1 0 0 #", pad};
    // The first integer of the header is the version times 100: 106 gives 626, 400 gives 629, 500
    // gives 630, 600 gives 631 and 700 gives 649, while 50 and 800 fall outside and give the
    // general 625. A body or face record proves the file by itself; with points alone the end mark
    // is needed, either in the tail or among the lines.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"version 4 with a body", Sat("400 0 1 0", {product, tolerance, body, pad}), 629},
        {"version 7 with a face", Sat("700 0 1 0", {product, tolerance, "-0 face $-1 $2 #", pad}), 649},
        {"version 1.6", Sat("106 0 1 0", {product, tolerance, body, pad}), 626},
        {"binary", "acis binaryfile" + std::string(200, '\x01'), 655},
        {"version 50", Sat("50 0 1 0", {product, tolerance, body, pad}), 625},
        {"version 800", Sat("800 0 1 0", {product, tolerance, body, pad}), 625},
        {"no bodies, end in the tail", Sat("500 0 1 0", noBodies) + "End-of-ACIS-data\n", 630},
        {"no bodies, end among the lines", Sat("600 0 1 0", {product, tolerance, "-0 point $-1 0 0 0 #", "End-of-ACIS-data", pad}), 631},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.bytes, "x.data"), c.expected) << c.what;
        Prefixes(c.bytes);
    }
    // The wrapped case ends with the end mark and is still refused, so the mark does not make up
    // for records that are not closed on their own line. The last case has a sound header and body
    // but just 35 bytes.
    struct Refused {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"no bodies, no end", Sat("500 0 1 0", noBodies)},
        {"three integers", Sat("400 0 1", {product, tolerance, body, pad})},
        {"first integer 0", Sat("0 0 1 0", {product, tolerance, body, pad})},
        {"records wrapped over lines", Sat("400 0 1 0", {product, tolerance, "-0 body $-1 $1", "$-1 $-1", "#", pad}) + "End-of-ACIS-data\n"},
        {"under 128 bytes", Sat("400 0 1 0", {body})},
    };
    for (const Refused& r : refused) {
        uint32_t n = Number(r.bytes, "x.data");
        // The SAT numbers are not one range: 625 to 631, then 649 for version 7 and 655 for
        // binary.
        EXPECT_TRUE(n < 625 || (n > 631 && n != 649 && n != 655)) << r.what << ": " << n;
    }
    // The program's own 3D markup goes to its module.
    std::string s3d = Sat("400 0 1 0", {"QUOREL Vexilor (C) S3D with ACIS solids", body, pad});
    EXPECT_EQ(Number(s3d, "x.sat"), 834u);
    WriteFile(Path("body.sat"), Sat("400 0 1 0", {product, tolerance, body, pad}));
    Plugin::Answer a = Engine(Path("body.sat"));
    EXPECT_EQ(a.status, 0);
    // The same id as for STEP: both go to the modelling kernel.
    EXPECT_EQ(uint32_t(a.id), 0x40000000u);
}

} // namespace
