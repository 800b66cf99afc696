// Platform layer: splitting a URL into its parts (InternetCrackUrlW).
//
// scheme ":" ["//" [user [":" password] "@"] host [":" port]] [path] ["?" or "#" extra]. An IPv6 host is
// written in square brackets and answered without them. A component is answered when asked for: a buffer
// and its size in characters (the part is copied and terminated; the length becomes the part's length, or
// ERROR_INSUFFICIENT_BUFFER with the needed size including the terminator), or a null pointer and a non-zero
// length (the pointer then points into the URL, with the part's length). ICU_DECODE turns %xx sequences
// into their characters in copied parts.
#pragma once

#include <cstddef>

#include "platform/errors.h"
#include "platform/types.h"

using INTERNET_PORT = WORD;

enum INTERNET_SCHEME {
  INTERNET_SCHEME_PARTIAL = -2,
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_DEFAULT = 0,
  INTERNET_SCHEME_FTP = 1,
  INTERNET_SCHEME_GOPHER = 2,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
  INTERNET_SCHEME_FILE = 5,
  INTERNET_SCHEME_NEWS = 6,
  INTERNET_SCHEME_MAILTO = 7,
};

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define ICU_ESCAPE 0x80000000u
#define ICU_DECODE 0x10000000u

struct URL_COMPONENTSW {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
static_assert(sizeof(URL_COMPONENTSW) == 104);
static_assert(offsetof(URL_COMPONENTSW, nPort) == 36);
using LPURL_COMPONENTSW = URL_COMPONENTSW*;

// dwUrlLength 0: the URL is terminated. FALSE with ERROR_INVALID_PARAMETER (no URL or record, wrong
// dwStructSize, ICU_ESCAPE), ERROR_INTERNET_UNRECOGNIZED_SCHEME (no scheme), ERROR_INTERNET_INVALID_URL (a
// bad port or bracket), ERROR_INSUFFICIENT_BUFFER (a part does not fit its buffer).
PLATFORM_API BOOL WINAPI InternetCrackUrlW(LPCWSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                                           LPURL_COMPONENTSW lpUrlComponents);
