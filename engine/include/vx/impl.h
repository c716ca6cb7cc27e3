// The engine API's implementation functions that the controls call with C linkage. Each
// answers an API status code (vx/api.h) unless noted.
#pragma once

#include <stdint.h>

#include "vx/api.h"

VX_BEGIN_DECLS

// Errors: the text of a code ("Failure." for an unknown one), always 0; the API code of the
// core's last error (-1 when none), its text copied first when a buffer is given.
VX_EXPORT int32_t IMPL_GetErrorMessage(int32_t error, int32_t bufferSize, char* pBuffer);
VX_EXPORT int32_t IMPL_GetLastError(int32_t cbBuffer, char* pBuffer);
VX_EXPORT int32_t IMPL_ConvertResultToAPI(int32_t engineResult);

// Units: the engine unit of an API unit and back within a class mask, or -1.
VX_EXPORT int32_t IMPL_ConvertUnitsFromAPI(int32_t apiUnit, int32_t classMask);
VX_EXPORT int32_t IMPL_ConvertUnitsToAPI(int32_t engineUnit, int32_t classMask);
VX_EXPORT int32_t IUTL_UnitConversion(int32_t fromUnit, double value, int32_t toUnit, double* result);
VX_EXPORT int32_t IUTL_CalculateHotspotEventPoint(double* x, double* y, OBJ_Object* docwin, OBJ_Object* layer,
                                                  double xworkX, double xworkY, int32_t engineUnit);

// Commands and menus.
VX_EXPORT int32_t IMPL_GetCommandStatus(int32_t commandID, int32_t propertyID);
VX_EXPORT int32_t IMPL_SetCommandStatus(int32_t commandID, int32_t propertyID, int32_t apiStatus, int32_t bBatch);
VX_EXPORT int32_t IMPL_RefreshMenus(void);
VX_EXPORT int32_t IMPL_GetMenuDefinition(char* pResults, int32_t bufSize, int32_t menuID);
VX_EXPORT int32_t IMPL_AddMenuItem(int32_t menuID, int32_t cmdID, int32_t itemType, const char* pRelCmdID,
                                   int32_t relPsn);
VX_EXPORT int32_t IMPL_DeleteMenuItem(int32_t menuID, const char* pCommandID);

VX_END_DECLS
