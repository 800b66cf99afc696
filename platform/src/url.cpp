// InternetCrackUrlW: a URL split into scheme, user, password, host, port, path and extra information.
#include "platform/url.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Splits a URL by recording each component as an offset and length into the caller's text, copying
// nothing until the results are delivered. InternetCrackUrlW scans from left to right: scheme,
// then an authority if "//" follows, then path and extra information. Only when the whole URL has
// parsed does Answer deliver the components one by one, either as pointers into the URL or as
// terminated copies, which Decode may unescape first. Scheme kind and port are stored last, after
// every component has been delivered.
struct Part {
  size_t begin = 0, length = 0;
  bool present = false;
};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

// Only a is lowered, so b must already be in lower case.
bool EqualsNoCase(std::u16string_view a, const char16_t* b) {
  size_t n = std::char_traits<char16_t>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(a[i]) != b[i]) return false;
  return true;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Each valid %XX becomes one UTF-16 unit: "%41" gives 4 * 16 + 1 = 65, "A". A percent sign without
// two hex digits after it is copied unchanged, so malformed escapes do not fail.
std::u16string Decode(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == u'%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
      out += static_cast<char16_t>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Answers one component; false with the last error set when its buffer is too small.
bool Answer(LPCWSTR url, const Part& part, bool decode, LPWSTR* buffer, DWORD* length) {
  // A null buffer with zero length means the caller does not want this component.
  if (!*buffer && *length == 0) return true;
  std::u16string_view text(url + part.begin, part.present ? part.length : 0);
  // With a null buffer and a nonzero length, the caller gets a pointer into its own URL. That text
  // is neither decoded nor terminated at the component's end, so the length must be used with it,
  // and the URL must outlive the result.
  if (!*buffer) {
    *buffer = const_cast<LPWSTR>(url + part.begin);
    *length = static_cast<DWORD>(text.size());
    return true;
  }
  std::u16string value = decode ? Decode(text) : std::u16string(text);
  // The length counts differently by outcome: for "/a", failure reports 3, the room needed with
  // the terminator, while success reports 2, without it.
  if (value.size() + 1 > *length) {
    *length = static_cast<DWORD>(value.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(*buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
  *length = static_cast<DWORD>(value.size());
  return true;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

BOOL WINAPI InternetCrackUrlW(LPCWSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags, LPURL_COMPONENTSW uc) {
  if (!lpszUrl || !uc || uc->dwStructSize != sizeof(URL_COMPONENTSW) || (dwFlags & ICU_ESCAPE))
    return Fail(ERROR_INVALID_PARAMETER);
  // A zero length means the URL is null-terminated; otherwise exactly dwUrlLength characters are
  // read.
  const size_t total = dwUrlLength ? dwUrlLength : std::char_traits<char16_t>::length(lpszUrl);
  std::u16string_view url(lpszUrl, total);

  // Scheme: a letter, then letters, digits, "+", "-" or "." up to ":".
  size_t colon = 0;
  while (colon < url.size() &&
         ((url[colon] >= u'a' && url[colon] <= u'z') || (url[colon] >= u'A' && url[colon] <= u'Z') ||
          (colon > 0 && ((url[colon] >= u'0' && url[colon] <= u'9') || url[colon] == u'+' || url[colon] == u'-' ||
                         url[colon] == u'.'))))
    ++colon;
  // Rejects an empty scheme, one starting with a non-letter, and text that ends or meets another
  // character before a colon.
  if (colon == 0 || colon >= url.size() || url[colon] != u':') return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  Part scheme{0, colon, true};
  const std::u16string_view schemeText = url.substr(0, colon);
  INTERNET_SCHEME kind = INTERNET_SCHEME_UNKNOWN;
  INTERNET_PORT defaultPort = INTERNET_INVALID_PORT_NUMBER;
  if (EqualsNoCase(schemeText, u"http")) {
    kind = INTERNET_SCHEME_HTTP;
    defaultPort = INTERNET_DEFAULT_HTTP_PORT;
  } else if (EqualsNoCase(schemeText, u"https")) {
    kind = INTERNET_SCHEME_HTTPS;
    defaultPort = INTERNET_DEFAULT_HTTPS_PORT;
  } else if (EqualsNoCase(schemeText, u"ftp")) {
    kind = INTERNET_SCHEME_FTP;
    defaultPort = INTERNET_DEFAULT_FTP_PORT;
  } else if (EqualsNoCase(schemeText, u"file")) {
    kind = INTERNET_SCHEME_FILE;
  } else if (EqualsNoCase(schemeText, u"mailto")) {
    kind = INTERNET_SCHEME_MAILTO;
  }

  Part user, password, host, path, extra;
  // Stays in force unless the authority holds an explicit port; for schemes without a default it
  // is INTERNET_INVALID_PORT_NUMBER.
  INTERNET_PORT port = defaultPort;
  size_t pos = colon + 1;
  // Without "//", as in "mailto:x", user, password and host stay absent and everything up to "?"
  // or "#" becomes the path.
  if (url.substr(pos, 2) == u"//") {
    pos += 2;
    size_t end = pos;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') ++end;
    std::u16string_view authority = url.substr(pos, end - pos);
    size_t hostStart = pos;
    // The last "@" divides user information from host, so an earlier one remains part of the user
    // or password.
    const size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) {
      const std::u16string_view info = authority.substr(0, at);
      const size_t sep = info.find(u':');
      user = {pos, sep == std::u16string_view::npos ? info.size() : sep, true};
      if (sep != std::u16string_view::npos) password = {pos + sep + 1, info.size() - sep - 1, true};
      hostStart = pos + at + 1;
    }
    size_t hostEnd = end;
    size_t portStart = std::u16string_view::npos;
    // A bracketed host, as in "[::1]:80", contains colons itself, so the port is looked for only
    // after the bracket. The host is stored without its brackets.
    if (hostStart < end && url[hostStart] == u'[') {
      const size_t close = url.find(u']', hostStart);
      // The search runs over the whole URL, so a bracket found beyond the authority must be
      // refused as well.
      if (close == std::u16string_view::npos || close >= end) return Fail(ERROR_INTERNET_INVALID_URL);
      host = {hostStart + 1, close - hostStart - 1, true};
      if (close + 1 < end) {
        if (url[close + 1] != u':') return Fail(ERROR_INTERNET_INVALID_URL);
        portStart = close + 2;
      }
    } else {
      const size_t sep = url.substr(hostStart, end - hostStart).find(u':');
      if (sep != std::u16string_view::npos) {
        hostEnd = hostStart + sep;
        portStart = hostEnd + 1;
      }
      host = {hostStart, hostEnd - hostStart, true};
    }
    if (portStart != std::u16string_view::npos && portStart < end) {
      unsigned value = 0;
      for (size_t i = portStart; i < end; ++i) {
        if (url[i] < u'0' || url[i] > u'9') return Fail(ERROR_INTERNET_INVALID_URL);
        value = value * 10 + (url[i] - u'0');
        // Testing after each digit keeps value at 65535 or less before the next multiplication, so
        // a long run of digits cannot overflow it.
        if (value > 65535) return Fail(ERROR_INTERNET_INVALID_URL);
      }
      port = static_cast<INTERNET_PORT>(value);
    }
    pos = end;
  }
  size_t extraStart = pos;
  while (extraStart < url.size() && url[extraStart] != u'?' && url[extraStart] != u'#') ++extraStart;
  path = {pos, extraStart - pos, true};
  // Extra information keeps its leading "?" or "#" and runs to the end, so "?b#c" is one
  // component.
  extra = {extraStart, url.size() - extraStart, true};

  const bool decode = (dwFlags & ICU_DECODE) != 0;
  // The scheme is never decoded. The first component that does not fit ends the chain, leaving
  // those before it already written and nScheme and nPort untouched.
  if (!Answer(lpszUrl, scheme, false, &uc->lpszScheme, &uc->dwSchemeLength) ||
      !Answer(lpszUrl, host, decode, &uc->lpszHostName, &uc->dwHostNameLength) ||
      !Answer(lpszUrl, user, decode, &uc->lpszUserName, &uc->dwUserNameLength) ||
      !Answer(lpszUrl, password, decode, &uc->lpszPassword, &uc->dwPasswordLength) ||
      !Answer(lpszUrl, path, decode, &uc->lpszUrlPath, &uc->dwUrlPathLength) ||
      !Answer(lpszUrl, extra, decode, &uc->lpszExtraInfo, &uc->dwExtraInfoLength))
    return FALSE;
  uc->nScheme = kind;
  uc->nPort = port;
  return TRUE;
}
