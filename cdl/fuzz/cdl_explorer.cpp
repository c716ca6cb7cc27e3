// Answer blocks of the 3D plug-ins into the explorer's readers and result records into the
// panes' reader: the first byte picks the reader, the rest is the block. For the exchange plug-in's answer the input is split into
// the id, kind and name arrays with a count taken from the input, and name blocks are made
// for the name handles that fall inside the name array. Every block made must be freed by
// the reader, so the block count must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model_explorer.h"
#include "stack_dialog.h"
#include "os/gmem.h"
#include "threed_support.h"

namespace og = os::gmem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    ++data, --size;
    const size_t before = og::BlockCount();
    switch (pick % 4) {
    case 0: {
        if (auto s = vx::cdl::ParseSolidStructure(data, size)) {
            size_t faces = 0;
            for (const auto& f : s->faces) faces += f.size();
            if ((s->parts.size() + faces) * 4 > size) abort();
        }
        break;
    }
    case 3: {
        // a result record as the plug-in leaves it: read, converted both ways, written back
        vx::cdl::MeasureResult r = vx::cdl::ReadResult(data, size);
        vx::cdl::ConvertResult(r, 1, 3, 17, 16);
        std::vector<uint8_t> out(size);
        vx::cdl::WriteResult(r, out.data(), out.size());
        break;
    }
    case 1: {
        if (auto ids = vx::cdl::ParseIdList(data, size))
            if (ids->size() * 4 + 4 > size) abort();
        break;
    }
    default: {
        if (size < 4) return 0;
        int32_t record[14] = {};
        std::memcpy(&record[9], data, 4);
        data += 4, size -= 4;
        const size_t third = size / 3;
        const og::HGLOBAL ids = og::FromBytes(og::GHND, data, third);
        const og::HGLOBAL kinds = og::FromBytes(og::GHND, data + third, third);
        std::vector<uint8_t> names(data + 2 * third, data + size);
        // handles inside the name array point to name blocks of the remaining bytes
        const size_t slots = names.size() / 4;
        for (size_t i = 0; i < slots; ++i) {
            const og::HGLOBAL n = og::FromBytes(og::GHND, names.data() + i * 4, 4);
            std::memcpy(names.data() + i * 4, &n, 4);
        }
        const og::HGLOBAL nameArray = og::FromBytes(og::GHND, names.data(), names.size());
        record[10] = int32_t(ids), record[11] = int32_t(kinds), record[12] = int32_t(nameArray);
        const bool withKinds = (pick & 0x80) != 0;
        vx::cdl::TakeExchangeAnswer(record, withKinds);
        // name blocks the count never reached are the fuzzer's own
        for (size_t i = 0; i < slots; ++i) {
            int32_t h = 0;
            std::memcpy(&h, names.data() + i * 4, 4);
            if (og::GlobalSize(og::HGLOBAL(uint32_t(h)))) og::GlobalFree(og::HGLOBAL(uint32_t(h)));
        }
        break;
    }
    }
    if (og::BlockCount() != before) abort();
    return 0;
}
