// Our metafiles in other programs: emf2svg-conv and wmf2svg convert them, rsvg-convert
// renders the SVG and the picture is compared with our own play; python3's struct reads
// the header fields back. Missing peers skip their cases.
#include "metafile_support.h"
#include "os/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>
#include "temp_dir.h"

using namespace mftest;

namespace {

constexpr int kW = 160, kH = 120;

bool Have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Files in a folder of the process, removed when it ends.
std::string Temp(const std::string& name) {
    static const std::string dir = vxtest::MakeProcessTempDir("mfpeer-");
    return dir + "/" + name;
}

bool Save(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Solid shapes the converters all draw: outlines, fills, a polygon, an ellipse, a DIB.
// (The converters draw every pen one pixel wide, keep a picture's aspect and wmf2svg
// leaves pictures out.)
void DrawPlain(HDC dc, bool dib = true) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 200));
    HBRUSH red = CreateSolidBrush(RGB(220, 0, 0)), green = CreateSolidBrush(RGB(0, 160, 0));
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, red);
    Rectangle(dc, 10, 10, 70, 50);
    SelectObject(dc, green);
    Ellipse(dc, 80, 15, 150, 60);
    const Point tri[] = {{20, 110}, {60, 65}, {100, 110}};
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, tri, 3);
    TestDib colour(16, 10, 24);
    if (dib)
        StretchDIBits(dc, 110, 75, 40, 25, 0, 0, 16, 10, colour.bits.data(), colour.bits.size(), colour.info.data(),
                  colour.info.size(), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(red);
    DeleteObject(green);
}

// Our play as a PPM picture.
std::string OurPicture(bool enhanced, const std::vector<uint8_t>& bits) {
    Canvas c(kW, kH, 32);
    Rect all{0, 0, kW, kH};
    FillRect(c.dc, &all, GetStockObject(WHITE_BRUSH));
    if (enhanced) {
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<uint32_t>(bits.size()), bits.data());
        EXPECT_TRUE(PlayEnhMetaFile(c.dc, mf, &all));
        DeleteEnhMetaFile(mf);
    } else {
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<uint32_t>(bits.size()), bits.data());
        SetMapMode(c.dc, MM_ANISOTROPIC);
        SetViewportExtEx(c.dc, kW, kH, nullptr);
        EXPECT_TRUE(PlayMetaFile(c.dc, mf));
        SetMapMode(c.dc, MM_TEXT);
        DeleteMetaFile(mf);
    }
    std::vector<uint8_t> px = c.Bits();
    std::string path = Temp(enhanced ? "ours_emf.ppm" : "ours_wmf.ppm");
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << kW << " " << kH << "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t v = c.Px(px, x, y);
            f.put(static_cast<char>(v >> 16)).put(static_cast<char>(v >> 8)).put(static_cast<char>(v));
        }
    return path;
}

// The share of pixels that differ by more than a third of the range in some channel, the
// peer's PNG put on white at our size.
double Mismatch(const std::string& ours, const std::string& png, const Rect& crop) {
    std::string py = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                     "a=Image.open(sys.argv[1]).convert('RGB').crop(tuple(int(v) for v in sys.argv[3:7]))\n"
                     "b=Image.open(sys.argv[2]).convert('RGBA')\n"
                     "w=Image.new('RGBA',b.size,(255,255,255,255)); w.alpha_composite(b)\n"
                     "b=w.convert('RGB').resize(a.size)\n"
                     "pa=a.load(); pb=b.load(); n=0\n"
                     "for y in range(a.size[1]):\n"
                     " for x in range(a.size[0]):\n"
                     "  if max(abs(p-q) for p,q in zip(pa[x,y],pb[x,y]))>85: n+=1\n"
                     "print(n/(a.size[0]*a.size[1]))\" ";
    std::string out = Capture(py + ours + " " + png + " " + std::to_string(crop.left) + " " + std::to_string(crop.top) + " " +
                              std::to_string(crop.right) + " " + std::to_string(crop.bottom) + " 2>&1");
    try {
        return std::stod(out);
    } catch (...) {
        ADD_FAILURE() << "comparison failed: " << out;
        return 1;
    }
}

bool PeersForPictures() { return Have("rsvg-convert") && Have("/usr/bin/python3") && std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

TEST(MetafilePeers, Emf2svgDrawsOurEnhancedMetafileAsWeDo) {
    if (!Have("emf2svg-conv") || !PeersForPictures()) GTEST_SKIP() << "emf2svg, librsvg2-bin or python3-pil missing";
    Rect frame = PixelFrame(kW, kH);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0peer\0");
    DrawPlain(mdc);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    std::string emf = Temp("ours.emf"), svg = Temp("ours_emf.svg"), png = Temp("ours_emf.png");
    ASSERT_TRUE(Save(emf, b));
    ASSERT_EQ(std::system(("emf2svg-conv -i " + emf + " -o " + svg + " > /dev/null 2>&1").c_str()), 0);
    // The converter's picture is the header's bounds: ours is cut to them.
    Rect bounds{static_cast<int32_t>(Le32(b, 8)), static_cast<int32_t>(Le32(b, 12)), static_cast<int32_t>(Le32(b, 16)) + 1,
                static_cast<int32_t>(Le32(b, 20)) + 1};
    ASSERT_EQ(std::system(("rsvg-convert -w " + std::to_string(bounds.right - bounds.left) + " -h " +
                           std::to_string(bounds.bottom - bounds.top) + " -o " + png + " " + svg + " 2>/dev/null").c_str()),
              0);
    // Antialiased edges against our aliased ones, and the DIB smoothed and placed a few
    // pixels lower by the SVG renderer: under 8 per cent of the picture.
    EXPECT_LT(Mismatch(OurPicture(true, b), png, bounds), 0.08);
}

TEST(MetafilePeers, Wmf2svgDrawsOurWindowsMetafileAsWeDo) {
    if (!Have("wmf2svg") || !PeersForPictures()) GTEST_SKIP() << "libwmf-bin, librsvg2-bin or python3-pil missing";
    HDC mdc = CreateMetaFileA(nullptr);
    SetMapMode(mdc, MM_ANISOTROPIC);
    SetWindowOrgEx(mdc, 0, 0, nullptr);
    SetWindowExtEx(mdc, kW, kH, nullptr);
    DrawPlain(mdc, false);
    HMETAFILE mf = CloseMetaFile(mdc);
    std::vector<uint8_t> b = WmfBytes(mf);
    DeleteMetaFile(mf);
    std::string wmf = Temp("ours.wmf"), svg = Temp("ours_wmf.svg"), png = Temp("ours_wmf.png");
    // The converter sizes a plain metafile by what it draws: a placeable header in front
    // (as files on disk carry one) gives it the window.
    std::vector<uint8_t> placed = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, kW, 0, kH, 0, 96, 0, 0, 0, 0, 0, 0, 0};
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= Le16(placed, 2 * i);
    placed[20] = static_cast<uint8_t>(sum);
    placed[21] = static_cast<uint8_t>(sum >> 8);
    placed.insert(placed.end(), b.begin(), b.end());
    ASSERT_TRUE(Save(wmf, placed));
    ASSERT_EQ(std::system(("wmf2svg --inline -o " + svg + " " + wmf + " > /dev/null 2>&1").c_str()), 0);
    // Its inline pictures use a namespace it does not declare.
    ASSERT_EQ(std::system(("sed -i 's|<svg |<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" |' " + svg).c_str()), 0);
    ASSERT_EQ(std::system(("rsvg-convert -w " + std::to_string(kW) + " -h " + std::to_string(kH) + " -o " + png + " " +
                           svg + " 2>/dev/null").c_str()),
              0);
    // It maps what was drawn onto its picture: ours is cut to the same box.
    HDC edc = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    DrawPlain(edc, false);
    HENHMETAFILE emf = CloseEnhMetaFile(edc);
    EnhMetaHeader h;
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    DeleteEnhMetaFile(emf);
    Rect box{h.bounds.left, h.bounds.top, h.bounds.right + 1, h.bounds.bottom + 1};
    EXPECT_LT(Mismatch(OurPicture(false, b), png, box), 0.05);
}

// Text records the converters read: the strings, their font and colour come out in the SVG.
void DrawWords(HDC dc) {
    os::font::LogFontA lf;
    lf.height = -22;
    strncpy(lf.faceName, "Arial", sizeof lf.faceName - 1);
    os::font::HFONT font = os::font::CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 200));
    SetBkMode(dc, TRANSPARENT);
    os::font::SetTextAlign(dc, os::font::TA_BASELINE);
    os::font::TextOutA(dc, 10, 40, "Vexilor", 7);
    const char16_t wide[] = u"Text 12.5";
    os::font::ExtTextOutW(dc, 10, 90, 0, nullptr, wide, 9, nullptr);
    SelectObject(dc, old);
    DeleteObject(font);
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(MetafilePeers, ConvertersReadOurTextRecords) {
    os::font::SetFontFolders({"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"});
    if (Have("emf2svg-conv")) {
        Rect frame = PixelFrame(kW, kH);
        HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0text\0");
        DrawWords(mdc);
        HENHMETAFILE mf = CloseEnhMetaFile(mdc);
        std::vector<uint8_t> b = EmfBytes(mf);
        DeleteEnhMetaFile(mf);
        std::string emf = Temp("text.emf"), svg = Temp("text_emf.svg");
        ASSERT_TRUE(Save(emf, b));
        ASSERT_EQ(std::system(("emf2svg-conv -i " + emf + " -o " + svg + " > /dev/null 2>&1").c_str()), 0);
        std::string out = ReadAll(svg);
        EXPECT_NE(out.find("Vexilor"), std::string::npos) << out;
        EXPECT_NE(out.find("Text 12.5"), std::string::npos);
        EXPECT_NE(out.find("Arial"), std::string::npos);
        EXPECT_NE(out.find("#0000C8"), std::string::npos);
    }
    if (Have("wmf2svg")) {
        HDC mdc = CreateMetaFileA(nullptr);
        DrawWords(mdc);
        HMETAFILE mf = CloseMetaFile(mdc);
        std::vector<uint8_t> b = WmfBytes(mf);
        DeleteMetaFile(mf);
        std::string wmf = Temp("text.wmf"), svg = Temp("text_wmf.svg");
        ASSERT_TRUE(Save(wmf, b));
        ASSERT_EQ(std::system(("wmf2svg -o " + svg + " " + wmf + " > /dev/null 2>&1").c_str()), 0);
        // It places each character at its advance: the characters of its text elements, in order.
        std::string out = ReadAll(svg), chars;
        for (size_t at = out.find("<text"); at != std::string::npos; at = out.find("<text", at + 1)) {
            size_t open = out.find('>', at), close = out.find("</text>", at);
            if (open == std::string::npos || close == std::string::npos || close < open) break;
            chars += out.substr(open + 1, close - open - 1);
        }
        chars.erase(std::remove(chars.begin(), chars.end(), '\n'), chars.end());
        chars.erase(std::remove(chars.begin(), chars.end(), '\t'), chars.end());
        EXPECT_EQ(chars, "VexilorText 12.5") << out;
        EXPECT_NE(out.find("font-size:22"), std::string::npos);
    }
}

TEST(MetafilePeers, PythonStructReadsTheHeaderWeWrote) {
    if (!Have("/usr/bin/python3")) GTEST_SKIP() << "python3 missing";
    Rect frame = PixelFrame(kW, kH);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0ENHANCED METAFILE\0");
    DrawPlain(mdc);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    std::string emf = Temp("header.emf");
    ASSERT_TRUE(Save(emf, b));
    std::string out = Capture("/usr/bin/python3 -c \"import struct,sys\nd=open(sys.argv[1],'rb').read()\n"
                          "t,s,bl,bt,br,bb,fl,ft,fr,fb,sig,ver,nb,nr,nh,res,nd,od,npal=struct.unpack_from('<II4i4iIIIIHHIII',d,0)\n"
                          "recs=0;at=0\n"
                          "while at<len(d): recs+=1; at+=struct.unpack_from('<I',d,at+4)[0]\n"
                          "desc=d[od:od+2*nd].decode('utf-16-le').split(chr(0))\n"
                          "print(t,bl,bt,br,bb,fl,ft,fr,fb,hex(sig),nb==len(d),nr==recs,nh,desc[0],desc[1])\" " +
                          emf + " 2>&1");
    // Bounds: the last pixels of the rectangle, the ellipse, the triangle and the DIB.
    std::ostringstream want;
    want << "1 10 10 149 110 0 0 " << frame.right << " " << frame.bottom << " 0x464d4520 True True 4 VEXILOR ENHANCED METAFILE\n";
    EXPECT_EQ(out, want.str());
}

// A drawing the office suite and the vector editor each write as EMF and WMF: our play of
// their files against the drawing itself.
TEST(MetafilePeers, OutsideFilesPlayAsTheirDrawing) {
    const bool office = Have("soffice"), editor = Have("inkscape");
    if ((!office && !editor) || !PeersForPictures())
        GTEST_SKIP() << "libreoffice or inkscape, librsvg2-bin or python3-pil missing";
    const std::string dir = Temp("outside");
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    {
        std::ofstream svg(dir + "/d.svg");
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150' viewBox='0 0 200 150'>"
               "<rect x='0' y='0' width='200' height='150' fill='white'/>"
               "<rect x='10' y='10' width='80' height='50' fill='#c00000' stroke='black' stroke-width='3'/>"
               "<ellipse cx='140' cy='50' rx='45' ry='30' fill='#0060ff'/>"
               "<polygon points='20,140 90,80 160,140' fill='#00a000' stroke='#303030' stroke-width='2'/>"
               "<line x1='0' y1='75' x2='200' y2='75' stroke='black' stroke-width='4'/></svg>";
    }
    // Each program gets a profile of its own, so parallel runs and a user's settings stay apart.
    const std::string env = "HOME=" + dir + " ";
    std::vector<std::string> files;
    for (const char* kind : {"emf", "wmf"}) {
        if (office) {
            std::string cmd = env + "timeout 240 soffice -env:UserInstallation=file://" + dir +
                              "/profile --headless --convert-to " + kind + " --outdir " + dir + " " + dir +
                              "/d.svg > /dev/null 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << kind;
            files.push_back(dir + "/d." + kind);
        }
        if (editor) {
            std::string out = dir + "/ink." + kind;
            std::string cmd = env + "timeout 240 inkscape " + dir + "/d.svg --export-type=" + kind + " --export-filename=" +
                              out + " > /dev/null 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << kind;
            files.push_back(out);
        }
    }
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(b.size(), 40u);
        const bool enhanced = f.substr(f.size() - 3) == "emf";
        std::vector<uint8_t> body = b;
        // The placeable preamble of a WMF file is no part of the metafile's bits.
        if (!enhanced && Le32(b, 0) == 0x9AC6CDD7u) body.erase(body.begin(), body.begin() + 22);
        if (enhanced) {
            HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<uint32_t>(body.size()), body.data());
            ASSERT_NE(mf, 0u);
            DeleteEnhMetaFile(mf);
        } else {
            HMETAFILE mf = SetMetaFileBitsEx(static_cast<uint32_t>(body.size()), body.data());
            ASSERT_NE(mf, 0u);
            DeleteMetaFile(mf);
        }
        // The drawing itself is the reference: the converters misdraw some of these files
        // (wmf2svg fills the office suite's polygon black).
        const std::string png = dir + "/d.png";
        ASSERT_EQ(std::system(("rsvg-convert -w " + std::to_string(kW) + " -h " + std::to_string(kH) + " -o " + png + " " +
                               dir + "/d.svg 2>/dev/null").c_str()),
                  0);
        // Our picture stays beside the file for a look when the budget is missed.
        const std::string ours = f + ".ours.ppm";
        ASSERT_EQ(std::rename(OurPicture(enhanced, body).c_str(), ours.c_str()), 0);
        // Antialiased edges and the writers' rounding against our aliased play. The office
        // suite's frame is the drawing's inked box, not its page, so its picture plays
        // larger than the page it came from, and it writes every outline as a hairline: a
        // budget of its own (0.15 measured).
        const bool fromOffice = f.find("/d.") != std::string::npos;
        EXPECT_LT(Mismatch(ours, png, Rect{0, 0, kW, kH}), fromOffice ? 0.18 : 0.06);
        // The same file through the enhanced converter (0.10 and 0.02 measured; the office
        // file's reference device is scaled a little differently there). wmf2svg is no
        // reference: it fills the office suite's polygon black and stretches the editor's
        // picture.
        if (enhanced && Have("emf2svg-conv")) {
            const std::string svg = f + ".svg", conv = f + ".png";
            ASSERT_EQ(std::system(("emf2svg-conv -i " + f + " -o " + svg + " > /dev/null 2>&1 && rsvg-convert -w " +
                                   std::to_string(kW) + " -h " + std::to_string(kH) + " -o " + conv + " " + svg +
                                   " 2>/dev/null").c_str()),
                      0);
            EXPECT_LT(Mismatch(ours, conv, Rect{0, 0, kW, kH}), 0.12);
        }
    }
}

} // namespace
