// Text helpers of the web server: copies and encodings on pool memory, Base64 and hex, the
// case-blind search, the escapes that keep request text inert in pages and headers, and the
// "/Proxy/a_b_c_d/port" prefix of forwarded URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/OSLayer.h"

struct HTTPRequest;

const char* VlmZymoSkipBlanks(const char* text);
char* VlmZymoSkipBlanks(char* text);

// Pool copies. Every block lives in the given root and group.
int VlmZymoSetPoolString(char** target, const char* text, size_t minimumSize, int* root, PoolGroup* group,
                         const char* tag, int line);
char* VlmZymoDuplicatePoolString(const char* text, int* root, PoolGroup* group, const char* tag, int line);
int VlmZymoReplacePoolString(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line);
int VlmZymoAppendPoolString(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line);
int VlmZymoAppendFormEncoded(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line);
int VlmZymoSetUrlEncoded(char** target, const char* text, int* root, PoolGroup* group, const char* tag, int line);

// Decodes Base64 (the text is first cut to a multiple of four); returns the bytes written (a zero
// byte is added), or -1 when '=' stands in the first two places of a group.
int VlmZymoBase64DecodeInPlace(const char* text, unsigned char* output, int length);
void VlmZymoHexToBytes(const char* text, unsigned char* output, int* count);
// A heap text of two lower-case digits per byte; the caller frees it with free().
char* VlmZymoBytesToHex(const unsigned char* bytes, int length);
const char* VlmZymoFindString(const char* text, const char* pattern, int caseBlind);

// The same encodings as plain values, for callers that build texts before copying them.
std::string FormEncoded(std::string_view text);
std::string UrlEncoded(std::string_view text);

// Request text that goes into a page the server builds: markup characters and the tag opener
// become character references, so the text can form neither markup nor a page tag.
std::string HtmlEscaped(std::string_view text);
// True when the text holds only characters of a host name or address (letters, digits, '.',
// '-', '_', ':' and the brackets of an IPv6 literal).
bool IsHostText(std::string_view text);
// Request text copied into a response header: carriage returns and line feeds dropped.
std::string HeaderSafe(std::string_view text);

// Memory of one request: its pool group in its server's root.
void* RequestAlloc(HTTPRequest* request, size_t size, const char* tag, int line);
char* RequestDup(HTTPRequest* request, const char* text, const char* tag, int line);
char* RequestDupN(HTTPRequest* request, const char* text, size_t length, const char* tag, int line);
void RequestFree(void* block, const char* tag, int line);
// Replaces a request text field with a copy of text (null clears it).
void RequestSetText(HTTPRequest* request, char** field, const char* text, const char* tag, int line);
// The pool root of the request's server.
int RequestRoot(const HTTPRequest* request);

// Length of a leading "/Proxy/a_b_c_d/port" prefix, or 0; address (4 bytes) and port when given.
int ParseProxyPrefix(const char* url, uint8_t* address, uint16_t* port);
