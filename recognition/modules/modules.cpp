// The module of each registry position, from the family that holds it.
#include "../server/recog.h"

namespace recog {

// The returned module is a new object that the caller must delete.
RecognitionModule* MakeModule(int32_t position, const char* name, std::vector<std::string> ext,
                              std::vector<uint32_t> formats) {
    if (position == 75) return NewTiffModule(name, std::move(ext), std::move(formats));
    using Family = RecognitionModule* (*)(int32_t, const char*, std::vector<std::string>&, std::vector<uint32_t>&);
    // The first family that returns a module wins, so a position should belong to one family only.
    // All of them receive the same two vectors by reference, so a family may move from them only
    // when it builds a module; otherwise the next one would get empty lists.
    for (Family family : {NewCalsModule, NewRasterModule, NewGraphicsModule, NewOwnModule, NewPdfModule, NewTextModule,
                          NewScannerModule, NewBitmapsModule, NewMicrosoftModule, NewStarOfficeModule, NewZipModule,
                          NewOfficeDataModule, NewWordPerfectModule, NewModels3dModule, NewCadModule, NewMetafileModule,
                          NewPlotterModule, NewPageVectorModule, NewHpglModule, NewExecutableModule, NewExchangeModule,
                          NewCadModelModule, NewExchange3dModule})
        if (RecognitionModule* m = family(position, name, ext, formats)) return m;
    return nullptr;
}

} // namespace recog
