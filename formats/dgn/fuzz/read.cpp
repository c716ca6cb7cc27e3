// A design file through the loader, the control scan and the parse of every element in both
// passes (the second resolves the associations the first registered), then through the read
// passes' element loop with its scanner, display rules and measuring range, drawing its
// elements (dimensions too) into edit elements.
#include "dgnbspline.h"
#include "dgncells.h"
#include "dgndraw.h"
#include "dgnraster.h"
#include "dgnparse.h"
#include "dgnread.h"

#include "vx/cfg.h"
#include "vx/eel.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dgn_IsDesignFile(data, size);
    DgnReader reader;
    DgnMemoryInput in(data, size);
    if (dgn_LoadFile(&reader, 0, &in) != 0) return 0;
    dgn_ScanControl(&reader);
    DgnElement e;
    for (reader.pass = 1; reader.pass <= 2; ++reader.pass) {
        size_t block = 0, pos = 0, n = 0;
        const uint8_t* raw = nullptr;
        while (dgn_NextRaw(reader, 0, &block, &pos, &raw, &n)) dgn_ParseElement(&reader, raw, n, &e);
    }
    // The loop of a read, with settings taken from the file's last byte.
    DgnReader loop;
    DgnMemoryInput again(data, size);
    if (dgn_LoadFile(&loop, 0, &again) != 0) return 0;
    dgn_ScanControl(&loop);
    DgnFileState& s = dgn_State();
    s = DgnFileState();
    s.reader = &loop;
    s.master3D = loop.threeD;
    // The drawing pass draws into a group as into an edit layer's root.
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    s.root = s.group = root;
    const uint8_t last = size ? data[size - 1] : 0;
    s.settings.levelMode = last & 3;
    s.settings.fitToSheet = (last >> 2) & 1;
    s.settings.requestedView = (last >> 3) & 7;
    // Dimensions are drawn only with the File settings' switch on.
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (file) file->enableDgnDimensions = 1;
    s.pass = 1;
    dgn_MeasurePass();
    s.pass = 2;
    dgn_ReadFiles();
    dgn_FreeMeasureFaces();
    dgn_FreeSharedCells();
    dgn_ResetSplines();
    dgn_ResetRasters();
    s = DgnFileState();
    if (root) EEL_DestroyObject(root);
    return 0;
}
