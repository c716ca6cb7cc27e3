// The engine API's shared vocabulary: status codes, units, colours, command availability and
// the API_ services the core, the controls and the library's own parts call.
#pragma once

#include <stdint.h>

#include "vx/types.h"
#include "vx/obj.h"

// API status codes: 0 success, positive warnings, negative errors.
typedef enum VN_STATUS {
    VN_SUCCESS = 0,
    VN_WARN_NOT_LOADED = 40,
    VN_ERR_FAILURE = -1,
    VN_ERR_MEMORY = -2,
    VN_ERR_INVALID_PARAMETERS = -4,
    VN_ERR_UNKNOWN_COMMAND = -6,
    VN_ERR_INVALID_COMMAND = -7,
    VN_ERR_NOT_ALLOWED = -12,
    VN_ERR_USER_ABORT = -13,
    VN_ERR_INVALID_LENGTH = -223,
    VN_ERR_MUST_SET_HWND = -224,
    VN_ERR_CANT_CONNECT = -14,
    VN_ERR_SYSTEM_BUSY = -3,
    VN_ERR_INVALID_ARG_COUNT = -5,
    VN_ERR_UNKNOWN = -10,
    VN_ERR_NOTFOUND = -9,
    VN_ERR_INVALID_OBJECT = -8,
    VN_ERR_NO_DOCUMENTS_FOUND = -101,
    VN_ERR_INVALID_DOCWIN = -102,
    VN_ERR_INVALID_PAGE = -44,
    VN_ERR_INVALID_LAYER = -45,
    VN_ERR_INVALID_VIEW = -46,
    VN_ERR_CANT_CREATE_WINDOW = -103,
    VN_ERR_INVALID_WINDOW = -120,
    VN_ERR_CURRENT_PAGE = -130,
    VN_ERR_NO_ACTIVE_EDIT = -160,
    VN_ERR_INVALID_FORMAT = -11,
    VN_ERR_INVALID_FILENAME = -100,
    VN_ERR_INVALID_LOCATION = -105,
    VN_ERR_BAD_SEARCH_PARMS = -104,
    VN_ERR_INVALID_PROPERTY = -221,
    VN_ERR_REBUILD_REQD = -222,
    VN_ERR_INVALID_NOTIFY = -250,
    VN_ERR_INVALID_QUERY = -251,
    VN_ERR_INVALID_MENU_ID = -252,
    VN_ERR_INVALID_CMD_ID = -253,
    VN_ERR_NO_MORE_OBJECTS = -15,
    VN_ERR_ID_IN_USE = -16,
    VN_ERR_CANT_REGISTER_CLASS = -17,
    VN_ERR_OBSOLETE = -18,
    VN_ERR_OLD_VERSION = -19,
    VN_ERR_EXPECTED_DDE_REQUEST = -20,
    VN_ERR_INVALID_STRUCT_SIZE = -60,
    VN_ERR_DDE_TRANSACTION_TYPE = -80,
    VN_ERR_NO_COLOR_OVERRIDE = -161,
    VN_ERR_INVALID_UNITS = -30,
    VN_ERR_INVALID_COORDINATE = -31,
    VN_ERR_FORMAT_READ_ONLY = -106,
    VN_ERR_INVALID_DIRECTORY = -107,
    VN_ERR_INVALID_RESOURCE = -32,
    VN_ERR_FILENAME_NA = -108,
    VN_ERR_CMD_ID_NOT_PERMITTED = -140,
    VN_ERR_FILE_NO_EXIST = -109,
    VN_ERR_INVALID_PARAMETER_1 = -301,
    VN_ERR_INVALID_PARAMETER_2 = -302,
    VN_ERR_INVALID_PARAMETER_3 = -303,
    VN_ERR_INVALID_PARAMETER_4 = -304,
    VN_ERR_INVALID_PARAMETER_5 = -305,
    VN_ERR_INVALID_PARAMETER_6 = -306,
    VN_ERR_INVALID_PARAMETER_7 = -307,
    VN_ERR_INVALID_PARAMETER_8 = -308,
    VN_ERR_INVALID_PARAMETER_9 = -309,
    VN_ERR_INVALID_PARAMETER_10 = -310,
    VN_ERR_INVALID_PARAMETER_11 = -311,
    VN_ERR_INVALID_PARAMETER_12 = -312,
    VN_ERR_INVALID_PARAMETER_13 = -313,
    VN_ERR_INVALID_PARAMETER_14 = -314,
    VN_ERR_INVALID_PARAMETER_15 = -315,
    VN_ERR_INVALID_DIALOG_TAG = -110,
    VN_ERR_CMD_EXISTS = -141,
    VN_WARN_BUFFER_TOO_SMALL = 2,
    VN_ERR_INVALID_ATTRIBUTE = -50,
    VN_ERR_ATTRIBUTE_DOESNT_APPLY = -51,
    VN_ERR_CAUGHT_EXCEPTION = -40,
    VN_ERR_INVALID_TAGLIST = -52,
    VN_ERR_INVALID_LANGUAGE_GROUP_NAME = -53,
    VN_ERR_MASK_TABLE = -55,
    VN_ERR_MASK_TABLE_TYPE = -56,
    VN_ERR_PEN_DATA_NOT_AVAILABLE = -57,
    VN_ERR_PEN_TABLE_ATTACHED = -58,
    VN_ERR_ACCESS_DENIED = -170,
    VN_ERR_CURRENT_WORKING_DIR = -171,
    VN_ERR_SHARING_VIOLATION = -172,
    VN_ERR_CANT_OPEN_FILE = -111,
    VN_ERR_INVALID_PARAM_FILE = -284,
    VN_ERR_TIMEOUT = -260,
    VN_ERR_INVALID_URL = -261,
    VN_ERR_LOGIN_FAILURE = -262,
    VN_ERR_OPERATION_CANCELLED = -263,
    VN_ERR_ITEM_NOT_FOUND = -264,
    VN_ERR_CANNOT_CONNECT = -265,
    VN_ERR_CONNECTION_ABORTED = -266,
    VN_ERR_CONNECTION_RESET = -267,
    VN_ERR_SERVER_NOT_FOUND = -268,
    VN_ERR_HTTP_SERVER_RESPONSE = -269,
    VN_ERR_HTTP_QUERY_REQUEST = -270,
    VN_ERR_TCPIP_NOT_INSTALLED = -271,
    VN_ERR_PROTOCOL_NOT_FOUND = -272,
    VN_ERR_INVALID_PASSWORD = -273,
    VN_ERR_INVALID_USER_NAME = -285,
    VN_ERR_HTTP_INVALID_REQUEST = -274,
    VN_ERR_HTTP_STATUS_DENIED = -275,
    VN_ERR_HTTP_STATUS_NOT_FOUND = -276,
    VN_ERR_HTTP_REQUEST_TIMEOUT = -277,
    VN_ERR_RESOURCE_UNAVAILABLE = -278,
    VN_ERR_HTTP_SERVER_ERROR = -279,
    VN_ERR_HTTP_BAD_GATEWAY = -280,
    VN_ERR_HTTP_TEMP_OVERLOADED = -281,
    VN_ERR_HTTP_GATEWAY_TIMEOUT = -282,
    VN_ERR_HTTP_USER_CANCELLED = -283,
    VN_ERR_EXTENDED_ERROR = -286,
    VN_ERR_FILE_EXISTS = -289,
    VN_ERR_FTP_DROPPED = -287,
    VN_ERR_TRANSFER_IN_PROGRESS = -288,
    VN_ERR_DOC_ALREADY_LOADED = -350,
    VN_ERR_NOT_BOUND_TO_DOC = -351,
    VN_ERR_DEFAULT_LAYERID_NOT_VALID = -352,
    VN_ERR_CANNOT_BINDTO_DOC = -353,
    VN_WARN_INCOMPLETE_INFO = 3,
    VN_ERR_NOT_A_3DFORMAT = -380,
    VN_ERR_NOT_IN_3DMODE = -381,
} VN_STATUS;

// API unit codes (the controls' enumeration).
typedef enum VN_UNITS {
    VN_UNITS_PROPORTIONAL = 0,
    VN_UNITS_INCH = 1,
    VN_UNITS_CM = 2,
    VN_UNITS_PIXEL = 3,
    VN_UNITS_FT = 4,
    VN_UNITS_MM = 5,
    VN_UNITS_M = 6,
    VN_UNITS_POINTS = 7,
    VN_UNITS_TWIPS = 8,
    VN_UNITS_CUSTOM1 = 9,
    VN_UNITS_CUSTOM2 = 10,
    VN_UNITS_CUSTOM3 = 11,
    VN_UNITS_DEFAULT = 12,
    VN_UNITS_PERCENT = 13,
    VN_UNITS_DEG = 16,
    VN_UNITS_RAD = 17,
} VN_UNITS;

// Unit classes: the masks of unit table rows an operation accepts.
#define VN_UNIT_CLASS_VALUES 0x00FF
#define VN_UNIT_CLASS_LENGTHS 0x073B
#define VN_UNIT_CLASS_OUTPUT_SIZES 0x003B
#define VN_UNIT_CLASS_STAMPS 0x10FF
#define VN_UNIT_CLASS_PEN_WIDTHS 0x0051
#define VN_UNIT_CLASS_MOUSE_NOTIFY 0x273B
#define VN_UNIT_CLASS_HOTSPOT_NOTIFY 0x273F

// Colours, 24-bit with red in the high byte.
typedef enum VN_RGB {
    VN_RGB_BLACK = 0x000000,
    VN_RGB_BLUE = 0x0000FF,
    VN_RGB_CYAN = 0x00FFFF,
    VN_RGB_RED = 0xFF0000,
    VN_RGB_YELLOW = 0xFFFF00,
    VN_RGB_GREEN = 0x00FF00,
    VN_RGB_MAGENTA = 0xFF00FF,
    VN_RGB_GREY = 0xC0C0C0,
    VN_RGB_DKBLUE = 0x000080,
    VN_RGB_DKCYAN = 0x008080,
    VN_RGB_DKRED = 0x800000,
    VN_RGB_DKYELLOW = 0x808000,
    VN_RGB_DKGREEN = 0x008000,
    VN_RGB_DKMAGENTA = 0x800080,
    VN_RGB_DKGREY = 0x808080,
    VN_RGB_WHITE = 0xFFFFFF,
} VN_RGB;

// Command availability (bits, combinations up to 15).
typedef enum VN_COMMAND_AVAILABILITY {
    VN_UI_ENABLED = 1,
    VN_UI_GREYED = 2,
    VN_UI_REMOVED = 4,
    VN_UI_CHECKED = 8,
    VN_UI_ENABLED_CHECKED = 9,
} VN_COMMAND_AVAILABILITY;

// Activity kinds of the trace's activity lines.
enum {
    VN_TRACE_EXECUTE = 1,
    VN_TRACE_REQUEST = 2,
    VN_TRACE_POKE = 3,
    VN_TRACE_ERROR = 4,
    VN_TRACE_RESULT = 5,
    VN_TRACE_CAPI_FUNCTION = 6,
    VN_TRACE_RESOLVER = 7,
};

// The library's id in the core's library table.
#define VN_API_LIBRARY_ID 15

struct FLR_FileSpec;

VX_BEGIN_DECLS

// Trace writers; file and line are accepted and not written.
VX_EXPORT void API_TraceActivity(const char* text, int16_t kind, const char* file, int line);
VX_EXPORT void API_TraceResult(const char* name, int32_t result, const char* file, int line);
VX_EXPORT void API_TraceReply(const char* name, const char* reply, const char* file, int line);
VX_EXPORT void API_TraceNotify(int32_t code, const char* text, const char* file, int line);
VX_EXPORT void API_TraceQuery(int32_t code, const char* file, int line);
VX_EXPORT void API_TraceParameters(const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
VX_EXPORT void API_TraceReturnValues(const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
VX_EXPORT void API_TraceInfo(const char* routine, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
VX_EXPORT void API_TraceMessage(const char* routine, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Object lookups: NULL when the id names no object of the kind.
VX_EXPORT uint32_t API_ActiveDocwinID(void);
VX_EXPORT OBJ_Object* API_DocwinFromID(uint32_t docwinID);
VX_EXPORT OBJ_Object* API_DocumentFromID(uint32_t id);
VX_EXPORT OBJ_Object* API_PageFromID(uint32_t id);
VX_EXPORT OBJ_Object* API_PageFromIDs(uint32_t docwinID, uint32_t pageID);
VX_EXPORT OBJ_Object* API_LayerFromID(uint32_t id);
VX_EXPORT OBJ_Object* API_LayerOfPage(OBJ_Object* page, uint32_t layerID);
VX_EXPORT OBJ_Object* API_LayerFromIDs(uint32_t docwinID, uint32_t pageID, uint32_t layerID);
VX_EXPORT OBJ_Object* API_LoadedLayerFromIDs(uint32_t docwinID, uint32_t pageID, uint32_t layerID);
VX_EXPORT int32_t API_ChildNumber(OBJ_Object* object);
VX_EXPORT int32_t API_FirstDocwinOfDocument(OBJ_Object** docwin, OBJ_Object* document);
VX_EXPORT int32_t API_FirstDocwinOfDocumentID(OBJ_Object** docwin, uint32_t documentID);
VX_EXPORT int32_t API_CheckLocation(int16_t location);

// UI configuration numbers: 0 when the table has none.
VX_EXPORT int32_t API_ConvertCFGNumberToAPI(int32_t number);
VX_EXPORT int32_t API_ConvertAPINumberToCFG(int32_t id);

// Number texts: 0 or -1; a failed conversion leaves the out value as it was.
VX_EXPORT int32_t API_CheckNumberText(const char* text, int32_t pointAllowed);
VX_EXPORT int32_t API_TextToInt(int32_t* value, const char* text);
VX_EXPORT int32_t API_TextToLong(int32_t* value, const char* text);
VX_EXPORT int32_t API_TextToReal(double* value, const char* text);
VX_EXPORT int32_t API_TextToLongOrZero(const char* text);
VX_EXPORT double API_TextToRealLoose(const char* text);

// Buffers, names and colours.
VX_EXPORT int32_t API_CopyText(char* buffer, int32_t size, const char* text);
VX_EXPORT int32_t API_CopyBytes(void* destination, int32_t* count, int32_t size, const void* source,
                                int32_t length);
VX_EXPORT int32_t API_CheckFileName(const char* name, int32_t mustExist);
VX_EXPORT int32_t API_CheckExistingFileName(const char* name);
VX_EXPORT int32_t API_CheckDirectory(const char* folder);
VX_EXPORT uint32_t API_ColorFromIndex(int32_t index);
VX_EXPORT int32_t API_IndexFromColor(uint32_t colour);

// File format ids and command ids: -1 when there is none.
VX_EXPORT int32_t API_FFConvertFromAPI(int32_t apiId);
VX_EXPORT int32_t API_FFConvertToAPI(int32_t engineId);
VX_EXPORT int32_t API_TranslateCommandToAPI(int32_t engineCommand);
VX_EXPORT int32_t API_TranslateCommandFromAPI(int32_t apiCommand);
// A menu path of API ids into one of engine ids and back ("%d%c" items); -1 when an id has
// no counterpart or the result does not fit, else the length written.
VX_EXPORT int32_t API_TranslateMenuPathFromAPI(const char* path, char* out, int32_t size);
VX_EXPORT int32_t API_TranslateMenuPathToAPI(const char* path, char* out, int32_t size);

// The error message report (report 1646): 0, or -1 when the storage cannot be opened.
VX_EXPORT int32_t API_WriteApiErrorMessagesReport(OBJ_Object* storage, int32_t replace);

// Document windows: 1 while an API call is opening windows (the new-window notice reads it);
// the check that a window (-1: none given, 0: the active one) shows an object, 0 or -102;
// the target of page operations (0: the active window; a window stands for its page), 0 or -8.
VX_EXPORT int32_t API_CreatingDocwins(void);
// Fills the core's record of engine API calls with this library's, as its load does.
VX_EXPORT void API_InstallEngineRecord(void);
VX_EXPORT int32_t API_CheckDocwinShows(uint32_t docwinID, OBJ_Object* object);
VX_EXPORT int32_t API_CheckTargetObject(uint32_t objectID, OBJ_Object** object);

VX_END_DECLS
