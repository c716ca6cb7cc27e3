// The expansion against node-pkware's compressor on random texts in both literal codings and
// the three dictionary sizes, fed in pieces of every size; header faults, truncated streams
// and distances before the first byte end with their codes.
#include "implode.h"
#include "pkware_peer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Io {
    std::string in;
    size_t at = 0;
    unsigned piece = 2048;
    std::string out;
};

unsigned Read(char* buffer, unsigned* size, void* param) {
    auto* io = static_cast<Io*>(param);
    size_t n = std::min<size_t>({*size, io->piece, io->in.size() - io->at});
    std::memcpy(buffer, io->in.data() + io->at, n);
    io->at += n;
    return unsigned(n);
}

void Write(char* buffer, unsigned* size, void* param) { static_cast<Io*>(param)->out.append(buffer, *size); }

unsigned Expand(const std::string& in, std::string* out, unsigned piece = 2048) {
    Io io;
    io.in = in;
    io.piece = piece;
    std::vector<char> work(EXPLODE_WORK_SIZE);
    const unsigned r = explode(Read, Write, work.data(), &io);
    *out = io.out;
    return r;
}

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Report-like text: words, numbers, runs of blanks and line ends, and raw bytes now and then.
std::string RandomText(std::mt19937& rng, size_t size) {
    static const char* words[] = {"ACCOUNT", "balance", "TOTAL", "page", "  ", "0.00", "Invoice", "-----", "\r\n", "\t"};
    std::string s;
    std::uniform_int_distribution<int> pick(0, 12);
    while (s.size() < size) {
        const int k = pick(rng);
        if (k < 10) s += words[k];
        else if (k == 10) s += std::to_string(rng() % 100000);
        else if (k == 11) s += char(rng() & 0xFF);
        else s += ' ';
    }
    s.resize(size);
    return s;
}

class Explode : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vxtest::MakeTempDir("implode");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(Explode, GivesWhatNodePkwareCompressedInEveryCodingAndDictionary) {
    static const std::string base = vxtest::MakeProcessTempDir("implode-peer");
    const std::string peer = pkwaretest::PeerFolder(base, VX_TEST_SOURCE_DIR);
    if (peer.empty()) GTEST_SKIP() << "node-pkware could not be installed";
    std::mt19937 rng(161);
    for (const char* type : {"ascii", "binary"})
        for (const char* dict : {"small", "medium", "large"}) {
            SCOPED_TRACE(std::string(type) + " " + dict);
            std::vector<std::string> files, texts;
            for (size_t i = 0; i < 12; ++i) {
                // Empty, tiny, and past the 8 KiB the expansion keeps before it writes. (The
                // peer's stream of a single byte is one its own expansion refuses.)
                const size_t size = i == 0 ? 0 : i == 1 ? 2 : i < 6 ? rng() % 600 : rng() % 30000;
                texts.push_back(RandomText(rng, size));
                files.push_back(dir_ + "/t" + std::to_string(i) + type + dict);
                std::ofstream(files.back(), std::ios::binary) << texts.back();
            }
            ASSERT_TRUE(pkwaretest::Run(peer, std::string("implode ") + type + " " + dict, files));
            for (size_t i = 0; i < files.size(); ++i) {
                const std::string packed = Slurp(files[i] + ".imp");
                for (unsigned piece : {1u, 7u, 2048u}) {
                    std::string out;
                    EXPECT_EQ(Expand(packed, &out, piece), unsigned(EXPLODE_OK)) << i << " piece " << piece;
                    EXPECT_TRUE(out == texts[i]) << i << " piece " << piece << ": " << out.size() << " of " << texts[i].size();
                }
            }
        }
}

// Streams made by hand: binary literals (flag 0, 8 bits) and the end code.
struct Bits {
    std::string bytes;
    uint32_t acc = 0;
    unsigned n = 0;
    void put(uint32_t v, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) {
                bytes += char(acc);
                acc = n = 0;
            }
        }
    }
    // A prefix code, first bit the code's highest, each bit inverted.
    void code(uint32_t c, unsigned len) {
        for (unsigned i = len; i-- > 0;) put(((c >> i) & 1u) ^ 1u, 1);
    }
    std::string done() {
        if (n) bytes += char(acc);
        return bytes;
    }
};

// The end: length symbol 15 (code 1111111, the last of length 7) with 8 extra bits 255.
void End(Bits& b) {
    b.put(1, 1);
    b.code(127, 7);
    b.put(255, 8);
}

TEST(ExplodeStreams, HandMadeLiteralsMatchesAndFaults) {
    {
        Bits b;
        b.put(0, 8);
        b.put(4, 8);
        for (char c : std::string("AB")) {
            b.put(0, 1);
            b.put(uint8_t(c), 8);
        }
        // A match of 3 (length symbol 0: code 00) at distance 2: distance symbol 0 (code 00),
        // low 4 bits 1.
        b.put(1, 1);
        b.code(0, 2);
        b.code(0, 2);
        b.put(1, 4);
        End(b);
        std::string out;
        EXPECT_EQ(Expand(b.done(), &out), unsigned(EXPLODE_OK));
        EXPECT_EQ(out, "ABABA");
    }
    struct Case {
        const char* name;
        std::string stream;
        unsigned code;
        std::string kept;
    };
    Bits far;
    far.put(0, 8);
    far.put(4, 8);
    far.put(0, 1);
    far.put('x', 8);
    far.put(1, 1);
    far.code(0, 2);
    far.code(0, 2);
    far.put(5, 4);  // distance 6 with one byte made
    Bits cut;
    cut.put(0, 8);
    cut.put(6, 8);
    cut.put(0, 1);
    cut.put('q', 8);
    const Case cases[] = {
        {"mode 2", std::string("\x02\x04", 2), EXPLODE_INVALID_MODE, ""},
        {"dictionary 7", std::string("\x00\x07", 2), EXPLODE_INVALID_DICTSIZE, ""},
        {"dictionary 3", std::string("\x01\x03", 2), EXPLODE_INVALID_DICTSIZE, ""},
        {"one byte", std::string("\x00", 1), EXPLODE_BAD_DATA, ""},
        {"empty", std::string(), EXPLODE_BAD_DATA, ""},
        {"distance before the start", far.done(), EXPLODE_BAD_DATA, "x"},
        {"no end code", cut.done(), EXPLODE_BAD_DATA, "q"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Expand(c.stream, &out), c.code) << c.name;
        EXPECT_EQ(out, c.kept) << c.name;
    }
    char work[EXPLODE_WORK_SIZE];
    EXPECT_EQ(explode(nullptr, Write, work, nullptr), unsigned(EXPLODE_ABORT));
}

} // namespace
