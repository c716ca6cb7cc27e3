/*
 * Writes the command list report to a file and has a Python script read it back by its fixed
 * columns. The script checks the layout itself and prints a one-line summary, which the test
 * compares as a whole. The second test covers the calls that write nothing.
 */
#include "viewstest.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "vx/flr.h"
#include "vx/irpt.h"

using viewstest::ViewsTest;

namespace {

// Reads the command list back by its column layout and prints what it found.
const char* const kParser = R"PY(
import sys
lines = open(sys.argv[1], 'rb').read().decode('latin-1').split('\r\n')
title = [i for i, l in enumerate(lines) if l.startswith('COMMAND NAME') and ', BMP,' in l]
assert len(title) == 1, 'one title line'
legend = [l for l in lines[:title[0]] if l[:25].rstrip() in
          ('COMMAND NAME', 'BMP', 'COMMAND LABEL', 'API ID', 'FIRST RELEASE', 'SCOPE')]
assert len(legend) == 6, legend
assert lines[title[0] - 1] == '' and lines[title[0] - 2] == ''
rows = {}
for l in lines[title[0] + 1:]:
    if l == '':
        break
    assert l[30:32] == ', ' and l[35:38] == ',  ' and l[63:65] == ', ', l
    assert l[71:74] == ',  ' and l[90:93] == ',  ', l
    name = l[:30].rstrip()
    assert name not in rows, name
    rows[name] = (l[32:35].strip(), int(l[65:71]), l[74:90].rstrip(), l[93:])
bmp = sorted(n for n, r in rows.items() if r[0] == 'BMP')
assert all(r[0] in ('', 'BMP') for r in rows.values())
print(len(rows), len(bmp), rows['LINE_INCHES'][3], rows['FILE_NEW'][3], rows['3D_BOUNDING_BOX'][0] or '-',
      rows['CLIPPING_PLANE_XY'][3], rows['OPTIONS_MEASUREMENTWIN_IN'][3], rows['COMMAND_LIST'][3],
      rows['TABLE_INTEGRITY'][3], rows['TOOL_SNAP_GRID'][3] if 'TOOL_SNAP_GRID' in rows else '-',
      rows['VIEW_DETAIL_LEVEL'][2].replace(' ', '_'), rows['3D_TRANSFORM_RESET'][3] or '-', sep='|')
)PY";

// Collects whatever the command prints. If it cannot be started the result is empty, and the exit
// status is not looked at, so a failure is seen only through the text.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

TEST_F(ViewsTest, CommandListReadsBackByItsColumns) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
    snprintf(spec.name, sizeof spec.name, "cmdlist.txt");
    OBJ_Object* storage = IRPT_CreateStorage(&spec, 1640);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(CSL_CommandList(storage), 0);
    // The storage is closed before the script runs, so the report is not read while it is still
    // being written.
    IRPT_DestroyStorage(storage);
    std::string script = folders_.dir() + "/parse.py";
    {
        // The stream is a temporary and closes at the end of this statement, so Python finds the
        // whole script on disk.
        std::ofstream(script) << kParser;
    }
    // Error output is joined to normal output, so a failed check in the script appears in the
    // comparison below.
    std::string out = Shell("/usr/bin/python3 " + script + " " + folders_.dir() + "/cmdlist.txt 2>&1");
    // 427 is the number of built-in rows and 96 the number marked BMP. A dash stands for an empty
    // column or a missing name, such as TOOL_SNAP_GRID, which is only another spelling of a
    // command.
    EXPECT_EQ(out, "427|96|Internal|UI|-|Cross-Section wnd|Meas wnd|Features report|Debug report|-|Win_7.1|-\n");
}

TEST_F(ViewsTest, CommandListNeedsAStorageAndItsCommand) {
    EXPECT_EQ(CSL_CommandList(nullptr), -1);
    // Not enabled: nothing written, and no failure.
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
    snprintf(spec.name, sizeof spec.name, "cmdlist.txt");
    OBJ_Object* storage = IRPT_CreateStorage(&spec, 1640);
    ASSERT_NE(storage, nullptr);
    // The returned pointer leads to the live record, so clearing the flag here takes effect for
    // the next call.
    CSL_GetCommandData(1640)->flags &= ~CSL_CMD_AVAILABLE;
    EXPECT_EQ(CSL_CommandList(storage), 0);
    IRPT_DestroyStorage(storage);
    std::ifstream in(folders_.dir() + "/cmdlist.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("COMMAND NAME"), std::string::npos);
}

} // namespace
