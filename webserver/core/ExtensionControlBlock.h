// The extension control block an in-process extension sees for one request, the tag-table
// row type extensions hand to the page engine, and the server-support codes: the records
// every room of the server shares (the callbacks themselves live in http/IsapiEcb.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct HTTPRequest;
struct IsapiECB;

// Callbacks of the control block; every one takes the connection (the request) first.
using IsapiGetServerVariable = int (*)(HTTPRequest* connection, const char* name, void* buffer, uint32_t* size);
using IsapiWriteClient = int (*)(HTTPRequest* connection, const void* buffer, uint32_t* size, uint32_t reserved);
using IsapiReadClient = int (*)(HTTPRequest* connection, void* buffer, uint32_t* size);
using IsapiServerSupportFunction = int (*)(HTTPRequest* connection, uint32_t code, void* lpvBuffer, uint32_t* lpdwSize,
                                           void* lpdwDataType);

// The field order is the extension interface's; pointers make the 64-bit layout wider than the
// 144 bytes of the 32-bit platform, but cbSize keeps the value 144 callers compare against.
struct IsapiECB {
    uint32_t cbSize;
    uint32_t dwVersion;
    HTTPRequest* ConnID;
    uint32_t dwHttpStatusCode;
    char lpszLogData[80];
    const char* lpszMethod;
    const char* lpszQueryString;
    const char* lpszPathInfo;
    char* lpszPathTranslated;
    uint32_t cbTotalBytes;
    uint32_t cbAvailable;
    unsigned char* lpbData;
    const char* lpszContentType;
    IsapiGetServerVariable GetServerVariable;
    IsapiWriteClient WriteClient;
    IsapiReadClient ReadClient;
    IsapiServerSupportFunction ServerSupportFunction;
};
static_assert(sizeof(IsapiECB) == 192, "64-bit layout of the extension control block");
static_assert(offsetof(IsapiECB, lpszLogData) == 20);
static_assert(offsetof(IsapiECB, lpszMethod) == 104);

inline constexpr uint32_t kIsapiEcbSize = 144;  // the cbSize value of the 32-bit platform
inline constexpr uint32_t kIsapiEcbVersion = 0x10000;
inline constexpr std::size_t kPathTranslatedSize = 260;

// Formatted writer handed to tag handlers: appends to the request's tag file, returns bytes
// written or -1.
using ZymoTagWriter = int (*)(IsapiECB* ecb, const char* format, ...);
// Tag handler: mode 0 writes the tag's value, mode -1 a one-line description.
using ZymoTagHandler = int (*)(IsapiECB* ecb, ZymoTagWriter writer, int mode);

// One row of a tag table; a table ends with a row whose name is empty (or null).
struct ZymoTagRow {
    const char* Name;
    ZymoTagHandler Handler;
};

// Results of HttpExtensionProc the server acts on.
enum IsapiResult : int32_t {
    kHseStatusSuccess = 1,
    kHseStatusKeepConnection = 2,
    kHseStatusError = 4,
    kHseStatusNextExtension = 1000,
    kHseStatusShutdownServer = 1012,
    kHseStatusShutdownProxy = 1013,
    kHseStatusReconfigure = 1014,
    kHseStatusAuthorization = 1015,
    kHseStatusPathTooLong = 1016,
};

// Server-support codes.
enum HseRequest : uint32_t {
    HSE_REQ_SEND_URL_REDIRECT_RESP = 1,
    HSE_REQ_SEND_URL = 2,
    HSE_REQ_SEND_RESPONSE_HEADER = 3,
    HSE_REQ_DONE_WITH_SESSION = 4,
    HSE_REQ_MAP_URL_TO_PATH = 1001,
    HSE_REQ_GET_SSPI_INFO = 1002,
    HSE_APPEND_LOG_PARAMETER = 1003,
    HSE_REQ_SEND_URL_EX = 1004,
    HSE_REQ_IO_COMPLETION = 1005,
    HSE_REQ_TRANSMIT_FILE = 1006,
    HSE_REQ_REFRESH_ISAPI_ACL = 1007,
    HSE_REQ_SEND_GENERIC_FILE = 2000,
    HSE_REQ_SEND_GENERIC_FORM = 2001,
    HSE_REQ_ISAPI_REGISTRATION = 2002,
    HSE_REQ_ISAPI_DEBUG = 2003,
    HSE_REQ_USER_DIRECTORY = 2004,
    HSE_REQ_CHECK_SECURITY = 2005,
    HSE_REQ_GET_COOKIE = 2006,
    HSE_REQ_PARSE_METHOD = 2007,
    HSE_REQ_GET_FORM_VALUE = 2008,
    HSE_REQ_GET_HTTP_HANDLE = 2009,
    HSE_REQ_CACHE_FILE = 2010,
    HSE_REQ_SET_CONTENT_TYPE = 2011,
    HSE_REQ_ADD_HTTP_HEADER = 2012,
    HSE_REQ_SEND_AS_FORM = 2013,
    HSE_REQ_PARSE_MULTIFORM = 2014,
    HSE_REQ_SEND_BUFFER_FORM = 2015,
    HSE_REQ_SET_FORM_TAG = 2016,
    HSE_REQ_CONFIGURATION_BASE = 2017,
    HSE_REQ_DEFAULT_LANGUAGE = 2018,
    HSE_REQ_LANGUAGE = 2019,
    HSE_REQ_GET_NAMESPACE = 2020,
    HSE_REQ_GET_REMOTE_ADDRESS = 2021,
};

// Multipart record of HSE_REQ_PARSE_MULTIFORM.
struct ZymoMultipartRecord {
    uint32_t Flags;
    const char* FieldName;
    const char* TargetFolder;
    uint32_t Status;
};
