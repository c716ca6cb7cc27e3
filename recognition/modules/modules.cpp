// The module of each registry position. Positions whose family has no test yet are
// placeholders that never recognise anything, so adding a family later changes no answer
// an earlier module gives.
#include "../server/recog.h"

namespace recog {

RecognitionModule* MakeModule(int32_t position, const char* name, std::vector<std::string> ext,
                              std::vector<uint32_t> formats) {
    if (position == 75) return NewTiffModule(name, std::move(ext), std::move(formats));
    using Family = RecognitionModule* (*)(int32_t, const char*, std::vector<std::string>&, std::vector<uint32_t>&);
    for (Family family : {NewCalsModule, NewRasterModule, NewGraphicsModule, NewOwnModule, NewPdfModule, NewTextModule, NewScannerModule, NewBitmapsModule, NewMicrosoftModule, NewStarOfficeModule, NewZipModule, NewOfficeDataModule, NewWordPerfectModule, NewModels3dModule, NewCadModule,
                          NewMetafileModule, NewPlotterModule, NewPageVectorModule, NewHpglModule})
        if (RecognitionModule* m = family(position, name, ext, formats)) return m;
    return new RecognitionModule(name, std::move(ext), std::move(formats));
}

} // namespace recog
