// Colour management through the platform's colour library, bound by name at run time:
// lists of the installed monitor and printer profiles, profiles, input colour spaces and
// transforms. Callers reach the entries through the core's stubs of the same name without
// the "i"; the core's library table opens and closes the binding.
#pragma once

#include "vx/types.h"

typedef struct ProfileListEntry {
    int32_t isDefault;
    char path[260];
    char description[60];
    struct ProfileListEntry* next;
} ProfileListEntry;

VX_BEGIN_DECLS

VX_EXPORT void iPIL_OpenCMSLib(void);
VX_EXPORT void iPIL_CloseCMSLib(void);
VX_EXPORT int32_t iPIL_IsColorMgtAvailable(void);
VX_EXPORT int32_t iPIL_GetColorDirectory(char* buffer);

// kind 0: monitor RGB profiles, 1: printer CMYK profiles.
VX_EXPORT int32_t iPIL_GetProfileListFromColorDir(ProfileListEntry** list, int32_t kind);
VX_EXPORT int32_t iPIL_AddProfileToList(ProfileListEntry** list, const char* path, void* profile);
// Takes the list's first entry, as the settings pass it.
VX_EXPORT int32_t iPIL_DestroyProfilesList(ProfileListEntry* list);
VX_EXPORT int32_t iPIL_SetDefaultProfile(ProfileListEntry** list, const char* name, int32_t kind);
VX_EXPORT int32_t iPIL_GetDefaultProfile(ProfileListEntry* list, char* path, char* description);
VX_EXPORT int32_t iPIL_GetProfileFromIndex(ProfileListEntry** list, int32_t index, char* path, char* description);

VX_EXPORT void* iPIL_IsValidProfile(const char* path, int32_t kind, int32_t* valid);
VX_EXPORT int32_t iPIL_IsValidProfileFromHandle(void* profile, int32_t kind, uint32_t* deviceClass);
VX_EXPORT void* iPIL_OpenColorProfileFromFile(const char* path);
VX_EXPORT void* iPIL_OpenColorProfileFromMemory(const void* data, int32_t size);
VX_EXPORT int32_t iPIL_CloseColorProfile(void* profile);

// A new input description (RMM_Free): kind 0 sRGB, 1 profile data (a temporary file the
// caller deletes when *madeFile is 1), 2 a profile file, 3 calibrated RGB from three
// gammas and nine end points; intent -1 means images (4).
VX_EXPORT void* iPIL_GetInputColorSpace(int32_t kind, char* fileName, const void* data, int32_t size,
                                        const float* gamma, const float* endPoints, int32_t intent,
                                        int32_t* madeFile);
VX_EXPORT void* iPIL_CreateColorTransform(void* input, void* destination, void* target);
VX_EXPORT int32_t iPIL_DestroyColorTransform(void* transform);
VX_EXPORT int32_t iPIL_TranslateColor(void* transform, const void* source, uint32_t sourceFormat, uint32_t width,
                                      uint32_t height, void* destination, uint32_t destinationFormat);

VX_END_DECLS
