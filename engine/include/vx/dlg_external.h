// The records of four of the dialogs a client borrows without a document (banner, resize,
// thumbnail, watermark; the file open and save records are in vx/dlg.h): the layout the
// dialog library fills and the engine API turns into and out of parameter blocks. Each
// holds a result word that the dialog sets to 1 when the user confirmed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vx/types.h"

enum {
    DLG_EXT_BANNER = 101,
    DLG_EXT_RESIZE = 102,
    DLG_EXT_THUMBNAIL = 103,
    DLG_EXT_WATERMARK = 104,
    DLG_EXT_OPEN = 105,
    DLG_EXT_SAVE = 106,
    DLG_EXT_TEXT = 2048
};

typedef struct DLG_BannerRecord {
    int32_t result;
    char font[84];
    int32_t units;
    double size;
    char texts[6][DLG_EXT_TEXT];
} DLG_BannerRecord;

typedef struct DLG_WatermarkRecord {
    int32_t result;
    int32_t style;
    char font[88];
    int32_t units;
    double size;
    int32_t colour; // 0x00RRGGBB
    char texts[8][DLG_EXT_TEXT];
} DLG_WatermarkRecord;

typedef struct DLG_SizePair {
    int32_t units;
    double horizontal, vertical;
} DLG_SizePair;

typedef struct DLG_ResizeRecord {
    int32_t result;
    int32_t pageSize;
    DLG_SizePair current; // units 255: not given
    DLG_SizePair wanted;
    DLG_SizePair second, third;
    DLG_SizePair currentResolution;
    DLG_SizePair newResolution;
    int32_t overrideResolution;
    int32_t preserveAspect;
    double scale;
} DLG_ResizeRecord;

typedef struct DLG_ThumbnailRecord {
    DLG_SizePair resolution;
    DLG_SizePair size;
    int32_t reserved;
    int32_t result;
    int32_t colour;
    int32_t brightness;
    int32_t format; // the engine's format id while the dialog runs
} DLG_ThumbnailRecord;
