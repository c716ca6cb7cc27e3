// Colour plane and sample layouts against numpy: BMP words from ImageMagick, 24- and
// 32-bit pixels, CMYK, and packed grey samples.
#include "mark_testutil.h"

using namespace marktest;

namespace {

// The engine member is built anew for each test and lives until that test ends. The last test of
// the file uses plain TEST instead, because it needs an engine folder without the plug-in.
class Layouts : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// Lines of `lineBytes` through the stage; everything the stage sends, concatenated.
template <class Add>
Bytes Through(const Bytes& data, size_t lineBytes, int32_t form, Add add, size_t* lines = nullptr) {
    Source src{{}, form};
    // Each line becomes a group of one message. A remainder shorter than lineBytes is dropped, so
    // the data should be a whole number of lines.
    for (size_t at = 0; at + lineBytes <= data.size(); at += lineBytes) src.groups.push_back({data.substr(at, lineBytes)});
    Sink sink;
    EXPECT_EQ(RunPipe(src, sink, add), 0);
    Bytes all;
    for (const Bytes& b : Flat(sink)) all += b;
    // Counts groups, not messages: a line sent as three planes is one line here.
    if (lines) *lines = sink.got.size();
    return all;
}

TEST_F(Layouts, AgainstNumpy) {
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const std::string dir = TempDir("layout");
    // The script below has the same 13 and 5 written into it, so both places must change together.
    // The odd width makes BMP rows need padding, and the odd sizes also test rounding when
    // halving.
    const int W = 13, H = 5;
    // Writes pairs of files, NAME.in for the stage and NAME.out for the expected bytes. Planes are
    // written line by line (red row, green row, blue row), matching the order in which Through
    // joins the messages. Five-bit samples widen as v * 8 + v / 4, so 31 becomes 248 + 7 = 255 and
    // 16 becomes 132. BMP rows of 26 bytes are padded to 28 in the file, and the script cuts the
    // padding off.
    WriteFile(dir + "/make.py", R"(import numpy as np, subprocess, sys
d=sys.argv[1]; W,H=13,5
def e5(v): return (v*8+v//4).astype(np.uint8)
def e6(v): return (v*4+v//16).astype(np.uint8)
def planes(r,g,b): return b''.join(np.stack([r,g,b],1)[y].tobytes() for y in range(r.shape[0]))
subprocess.run(['convert','-size','%dx%d'%(W,H),'plasma:','-seed','3',d+'/a.ppm'],check=True)
for sub in ('RGB555','RGB565'):
  subprocess.run(['convert',d+'/a.ppm','-define','bmp:subtype='+sub,d+'/%s.bmp'%sub],check=True)
  b=open(d+'/%s.bmp'%sub,'rb').read(); off=int.from_bytes(b[10:14],'little'); row=(W*2+3)//4*4
  rows=[b[off+row*y:off+row*y+W*2] for y in range(H)]
  w=np.frombuffer(b''.join(rows),'<u2').reshape(H,W).astype(np.uint32)
  if sub=='RGB555': r,g,bl=e5((w>>10)&31),e5((w>>5)&31),e5(w&31)
  else: r,g,bl=e5(w>>11),e6((w>>5)&63),e5(w&31)
  open(d+'/%s.in'%sub,'wb').write(b''.join(rows)); open(d+'/%s.out'%sub,'wb').write(planes(r,g,bl))
rgb=np.frombuffer(open(d+'/a.ppm','rb').read()[-W*H*3:],np.uint8).reshape(H,W,3)
open(d+'/rgb24.in','wb').write(rgb.tobytes()); open(d+'/rgb24.out','wb').write(planes(rgb[:,:,0],rgb[:,:,1],rgb[:,:,2]))
bgrx=np.concatenate([rgb[:,:,::-1],np.full((H,W,1),9,np.uint8)],2)
open(d+'/bgrx.in','wb').write(bgrx.tobytes()); open(d+'/bgrx.out','wb').write(planes(rgb[:,:,0],rgb[:,:,1],rgb[:,:,2]))
h=rgb[::2,::2]
open(d+'/half.out','wb').write(planes(h[:,:,0],h[:,:,1],h[:,:,2]))
back=np.stack([rgb[:,:,2],rgb[:,:,1],rgb[:,:,0]],2)
open(d+'/bgr.out','wb').write(back.tobytes())
subprocess.run(['convert',d+'/a.ppm','-colorspace','CMYK','-depth','8','-compress','none',d+'/cmyk.tif'],check=True)
import struct
t=open(d+'/cmyk.tif','rb').read(); e='<' if t[:2]==b'II' else '>'
o=struct.unpack(e+'I',t[4:8])[0]; tags={}
for i in range(struct.unpack(e+'H',t[o:o+2])[0]):
  tag,ty,cnt,v=struct.unpack(e+'HHI4s',t[o+2+12*i:o+14+12*i]); sz={3:2,4:4}.get(ty,1)
  raw=v if cnt*sz<=4 else t[struct.unpack(e+'I',v)[0]:][:cnt*sz]
  if ty in (3,4): tags[tag]=list(struct.unpack(e+('H' if ty==3 else 'I')*cnt,raw[:cnt*sz]))
assert tags[262]==[5] and tags[277]==[4], tags
data=b''.join(t[a:a+n] for a,n in zip(tags[273],tags[279]))
open(d+'/cmyk.in','wb').write(data)
c=np.frombuffer(data,np.uint8).reshape(H,W,4).astype(np.int32)
f=lambda x: (255-np.minimum(255,x+c[:,:,3])).astype(np.uint8)
open(d+'/cmyk.out','wb').write(planes(f(c[:,:,0]),f(c[:,:,1]),f(c[:,:,2])))
rng=np.random.default_rng(2); G=24
for bits in (2,4):
  v=rng.integers(0,1<<bits,(H,G),dtype=np.uint8)
  packed=np.zeros((H,G*bits//8),np.uint8)
  for k in range(8//bits): packed|=(v[:,k::8//bits]<<(8-bits*(k+1))).astype(np.uint8)
  open(d+'/g%d.in'%bits,'wb').write(packed.tobytes()); open(d+'/g%d.out'%bits,'wb').write((v.astype(np.int32)*(255//((1<<bits)-1))).astype(np.uint8).tobytes())
v=rng.integers(0,65536,(H,G),dtype=np.uint16)
open(d+'/g16.in','wb').write(v.astype('>u2').tobytes()); open(d+'/g16.out','wb').write((v>>8).astype(np.uint8).tobytes())
)");
    int status = -1;
    // Error output is merged into the log, so a failing Python or ImageMagick step is shown by the
    // assertion below.
    std::string log = Shell("/usr/bin/python3 " + dir + "/make.py " + dir + " 2>&1", &status);
    ASSERT_EQ(status, 0) << log;
    auto in = [&](const char* n) { return ReadFile(dir + "/" + n + ".in"); };
    auto out = [&](const char* n) { return ReadFile(dir + "/" + n + ".out"); };
    // Planes come as three messages a line: red, green, blue.
    EXPECT_EQ(Through(in("RGB555"), W * 2, TRL_MSB, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 16, W, 8448, 0); }),
              out("RGB555"));
    EXPECT_EQ(Through(in("RGB565"), W * 2, TRL_MSB, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 16, W, 3072, 0); }),
              out("RGB565"));
    EXPECT_EQ(Through(in("rgb24"), W * 3, TRL_MSB, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 24, W, 768, 0); }),
              out("rgb24"));
    // The fourth byte of each pixel is 9 in the input and must not appear in any plane. The colour
    // bytes are stored blue first but still come out as red, green, blue.
    EXPECT_EQ(Through(in("bgrx"), W * 4, TRL_MSB, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 32, W, 13568, 0); }),
              out("bgrx"));
    size_t lines = 0;
    // Halving keeps the even columns and the even lines, so 13 x 5 pixels become 7 x 3. The line
    // count is checked separately from the bytes.
    EXPECT_EQ(Through(in("rgb24"), W * 3, TRL_MSB, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 24, W, 768, 1); },
                      &lines),
              out("half"));
    EXPECT_EQ(lines, size_t((H + 1) / 2));
    EXPECT_EQ(Through(in("rgb24"), W * 3, TRL_MSB,
                      [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 24, W, 768, 0) | TRL_OpenBitPlanestoRGB(p, W, 2); }),
              out("bgr"));
    // Each colour is 255 - min(255, ink + black), worked out by the script from the same
    // uncompressed samples that are fed in.
    EXPECT_EQ(Through(in("cmyk"), W * 4, TRL_MSB, [&](PipeLine* p) { return TRL_OpenCMYKtoRGB(p, 32, W); }), out("cmyk"));
    // 24 samples of 2 bits fill 6 bytes. Expanding stretches them to the full range: 0, 1, 2, 3
    // become 0, 85, 170, 255. In the 4-bit case below the factor is 17.
    EXPECT_EQ(Through(in("g2"), 6, TRL_MSB, [](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, 2, 0, 1, 0, 24); }), out("g2"));
    EXPECT_EQ(Through(in("g4"), 12, TRL_MSB, [](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, 4, 0, 1, 0, 24); }), out("g4"));
    // The 16-bit samples are stored high byte first and are cut to that byte rather than scaled,
    // so 0x1234 gives 0x12. 24 samples take 48 bytes.
    EXPECT_EQ(Through(in("g16"), 48, TRL_MSB, [](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, 16, 0, 0, 0, 24); }),
              out("g16"));
    std::filesystem::remove_all(dir);
}

TEST_F(Layouts, SmallCases) {
    // Byte swap on five bytes leaves byte 4.
    EXPECT_EQ(Through(B({1, 2, 3, 4, 5}), 5, TRL_MSB, [](PipeLine* p) { return TRL_OpenByteSwap(p, 5, 8); }),
              B({2, 1, 4, 3, 5}));
    // Halving a six-pixel line keeps pixels 0, 2, 4; a 24-bit line of 11 bytes gives one pixel.
    Bytes six;
    for (int i = 0; i < 18; ++i) six.push_back(char(i));
    // Pixel n holds the bytes 3n, 3n + 1 and 3n + 2, so pixels 0, 2 and 4 give the red plane 0, 6,
    // 12, then green 1, 7, 13 and blue 2, 8, 14.
    EXPECT_EQ(Through(six, 18, TRL_MSB, [](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 24, 6, 0, 1); }),
              B({0, 6, 12, 1, 7, 13, 2, 8, 14}));
    // 11 bytes hold one whole pair of pixels (6 bytes), and one pixel comes out, although the
    // three bytes of pixel 2 are also present.
    EXPECT_EQ(Through(six.substr(0, 11), 11, TRL_MSB, [](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, 24, 6, 0, 1); }),
              B({0, 1, 2}));
    // 1-bit expansion: the invert flag acts only with expand.
    EXPECT_EQ(Through(B({0xA0}), 1, TRL_MSB, [](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, 1, 0, 0, 1, 8); }),
              B({1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Through(B({0xA0}), 1, TRL_MSB, [](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, 1, 0, 1, 1, 8); }),
              B({0, 255, 0, 255, 255, 255, 255, 255}));
    // CMYK with C + K above 255 gives red 0.
    EXPECT_EQ(Through(B({200, 10, 0, 100}), 4, TRL_MSB, [](PipeLine* p) { return TRL_OpenCMYKtoRGB(p, 32, 1); }),
              B({0, 145, 155}));
    // Planes shorter than the width give white for the missing pixels.
    Source planes{{{B({1, 2}), B({3}), B({})}}, TRL_PLANES};
    Sink ps;
    ASSERT_EQ(RunPipe(planes, ps, [](PipeLine* p) { return TRL_OpenBitPlanestoRGB(p, 2, 1); }), 0);
    // The first pixel is 1, 3 and a missing blue, the second 2 with green and blue missing. Each
    // missing sample is filled with 255 on its own, so the samples that are present survive.
    EXPECT_EQ(Flat(ps), (std::vector<Bytes>{B({1, 3, 255, 2, 255, 255})}));
    Source planes2{{{B({1, 2}), B({3}), B({})}}, TRL_PLANES};
    Sink ls;
    ASSERT_EQ(RunPipe(planes2, ls, [](PipeLine* p) { return TRL_OpenPlanesToLineRGB(p, 2); }), 0);
    // The same planes now go into one message plane after plane: red 1, 2, then green 3, 255, then
    // blue 255, 255.
    EXPECT_EQ(Flat(ls), (std::vector<Bytes>{B({1, 2, 3, 255, 255, 255})}));
    // A line holding three planes, pointed at without copying.
    Source line{{{Bytes("rrrr.gggg.bbbb")}}, TRL_MSB};
    Sink lp;
    // The planes start 5 bytes apart but are 4 long, so the dots between them must not be sent.
    // The last plane has no padding after it, and the 14-byte line is still accepted.
    ASSERT_EQ(RunPipe(line, lp, [](PipeLine* p) { return TRL_OpenLineRGBtoPlanes(p, 5, 4, 1); }), 0);
    EXPECT_EQ(Flat(lp), (std::vector<Bytes>{"rrrr", "gggg", "bbbb"}));
    // Wide colour samples to 24-bit pixels; a line above the largest accepted ends the branch.
    EXPECT_EQ(Through(B({1, 2, 3, 9, 4, 5, 6, 9}), 8, TRL_MSB, [](PipeLine* p) { return TRL_OpenNBitTo24Bit(p, 24, 8, 2); }),
              B({1, 2, 3, 4, 5, 6}));
    // Of each 16-bit sample the first byte is kept, so the pairs 1, 0 and 2, 0 give 1 and 2. The
    // next case adds 16 extra bits a pixel, the two bytes of 9, which are skipped.
    EXPECT_EQ(Through(B({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}), 12, TRL_MSB,
                      [](PipeLine* p) { return TRL_OpenNBitTo24Bit(p, 48, 0, 2); }),
              B({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Through(B({1, 0, 2, 0, 3, 0, 9, 9, 4, 0, 5, 0, 6, 0, 9, 9}), 16, TRL_MSB,
                      [](PipeLine* p) { return TRL_OpenNBitTo24Bit(p, 48, 16, 2); }),
              B({1, 2, 3, 4, 5, 6}));
    Source tooLong{{{Bytes(9, 'x')}}, TRL_MSB};
    Sink none;
    // Two pixels of 4 bytes allow 8 bytes a line, so 9 are too many. The run then ends with the
    // branch-done answer, not with -1, and the sink gets nothing.
    EXPECT_EQ(RunPipe(tooLong, none, [](PipeLine* p) { return TRL_OpenNBitTo24Bit(p, 24, 8, 2); }), ICL_BRANCH_DONE);
    EXPECT_TRUE(none.got.empty());
    // 8 bits without extra bits relabel the form; 24 bits add nothing.
    PipeLine* p = ICL_OpenPipeLine();
    // The source has no context because this pipeline is only opened and closed, never run.
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_MSB), 0);
    // Kept to see whether a call appends a stage: while the current stage is still this one,
    // nothing was added.
    Trans* head = ICL_GetCurTrans(p);
    EXPECT_EQ(TRL_OpenNBitTo8Bit(p, 8, 0, 0, 0, 100), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), head);
    EXPECT_EQ(head->outputForm, TRL_8BIT);
    EXPECT_EQ(TRL_OpenNBitTo24Bit(p, 24, 0, 100), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), head);
    // Refused at opening: 3 bits a sample, a line of 1100000 pixels and a swap of 12 bits.
    EXPECT_EQ(TRL_OpenNBitTo8Bit(p, 3, 0, 0, 0, 100), -1);
    EXPECT_EQ(TRL_OpenNBitTo8Bit(p, 1, 0, 0, 0, 1100000), -1);
    EXPECT_EQ(TRL_OpenByteSwap(p, 10, 12), -1);
    // 1-bit lines up to the largest accepted grow eightfold inside the message.
    EXPECT_EQ(TRL_OpenNBitTo8Bit(p, 1, 0, 1, 0, 1000000), 0);
    // A million 1-bit pixels arrive in 125000 bytes but leave as one byte each, so the message
    // must have room for the expanded line.
    EXPECT_GE(ICL_GetCurTrans(p)->msgSize, 1000000);
    ICL_ClosePipeLine(p);
}

// Without the plug-in in the engine folder every forwarder answers -1 and nothing runs.
TEST(MarkBinding, WithoutThePluginTheStubsAnswerMinusOne) {
    const std::string dir = TempDir("nomark");
    // The folder is switched before any stage function is called, and the file names and the table
    // are reset with it. They are shared by the whole process, so what an earlier test left there
    // could otherwise still be used.
    os::folders::SetEngine(dir);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, nullptr, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    RSL_Rect r{0, 9, 0, 9};
    EXPECT_EQ(TRL_OpenClip(p, &r, 10, 10, nullptr, nullptr), -1);
    EXPECT_EQ(TRL_OpenDeadEnd(p), -1);
    EXPECT_EQ(TRL_OpenRAWToCC1(p, 10), -1);
    int32_t out[8], n = 0;
    const int32_t a[] = {5, 5, 5};
    // This function takes no pipeline, so it shows that plain helper calls answer -1 as well as
    // the stage openings.
    EXPECT_EQ(TRL_XOR_TBL(out, &n, a, 3, a, 3), -1);
    ICL_ClosePipeLine(p);
    // Undoes the shared state for tests that run later in the same process. The engine folder is
    // set to another value before the temporary one is deleted.
    SEL_IMH_Free();
    vx::imh::ClearTable();
    os::folders::SetEngine("");
    std::filesystem::remove_all(dir);
}

} // namespace
