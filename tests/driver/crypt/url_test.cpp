// The platform's URL splitter: the parts of the URL forms ports and device locations use, decoding, and
// the answers for short buffers and malformed URLs.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

namespace {

struct Parts {
  BOOL ok;
  DWORD error;
  std::u16string scheme, host, user, password, path, extra;
  INTERNET_SCHEME kind;
  INTERNET_PORT port;
};

Parts Crack(const char16_t* url, DWORD flags = 0) {
  WCHAR scheme[32], host[64], user[32], password[32], path[128], extra[64];
  URL_COMPONENTSW uc{};
  uc.dwStructSize = sizeof uc;
  uc.lpszScheme = scheme;
  uc.dwSchemeLength = 32;
  uc.lpszHostName = host;
  uc.dwHostNameLength = 64;
  uc.lpszUserName = user;
  uc.dwUserNameLength = 32;
  uc.lpszPassword = password;
  uc.dwPasswordLength = 32;
  uc.lpszUrlPath = path;
  uc.dwUrlPathLength = 128;
  uc.lpszExtraInfo = extra;
  uc.dwExtraInfoLength = 64;
  SetLastError(0);
  Parts p{};
  p.ok = InternetCrackUrlW(url, 0, flags, &uc);
  p.error = GetLastError();
  if (p.ok) {
    p = {TRUE, 0, scheme, host, user, password, path, extra, uc.nScheme, uc.nPort};
  }
  return p;
}

TEST(InternetCrackUrl, SplitsTheUsualForms) {
  struct Case {
    const char16_t* url;
    const char16_t* scheme;
    const char16_t* host;
    INTERNET_PORT port;
    const char16_t* path;
    const char16_t* extra;
    INTERNET_SCHEME kind;
  } cases[] = {
      {u"http://printhost:631/ipp/print", u"http", u"printhost", 631, u"/ipp/print", u"", INTERNET_SCHEME_HTTP},
      {u"HTTPS://Host.Example/a?b=1#c", u"HTTPS", u"Host.Example", 443, u"/a", u"?b=1#c", INTERNET_SCHEME_HTTPS},
      {u"http://[fe80::1]:5357/0f1e", u"http", u"fe80::1", 5357, u"/0f1e", u"", INTERNET_SCHEME_HTTP},
      {u"http://10.0.0.1", u"http", u"10.0.0.1", 80, u"", u"", INTERNET_SCHEME_HTTP},
      {u"soap.udp://239.255.255.250:3702", u"soap.udp", u"239.255.255.250", 3702, u"", u"", INTERNET_SCHEME_UNKNOWN},
      {u"mailto:someone@example.com", u"mailto", u"", 0, u"someone@example.com", u"", INTERNET_SCHEME_MAILTO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.url));
    Parts p = Crack(c.url);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.extra, c.extra);
    EXPECT_EQ(p.kind, c.kind);
  }
  Parts withUser = Crack(u"ftp://me:s%65cret@files.example/pub", ICU_DECODE);
  ASSERT_TRUE(withUser.ok);
  EXPECT_EQ(withUser.user, u"me");
  EXPECT_EQ(withUser.password, u"secret");
  EXPECT_EQ(withUser.host, u"files.example");
  EXPECT_EQ(withUser.port, 21);
  EXPECT_EQ(Crack(u"http://a%20b/").host, u"a%20b") << "decoded only when asked";
}

TEST(InternetCrackUrl, RefusesMalformedUrlsAndShortBuffers) {
  struct Case {
    const char16_t* url;
    DWORD error;
  } cases[] = {{u"no scheme here", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
               {u"://host", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
               {u"http://host:99999/", ERROR_INTERNET_INVALID_URL},
               {u"http://host:8a/", ERROR_INTERNET_INVALID_URL},
               {u"http://[fe80::1/", ERROR_INTERNET_INVALID_URL}};
  for (const auto& c : cases) {
    Parts p = Crack(c.url);
    EXPECT_FALSE(p.ok) << platform::WideToUtf8(c.url);
    EXPECT_EQ(p.error, c.error) << platform::WideToUtf8(c.url);
  }
  WCHAR host[4];
  URL_COMPONENTSW uc{};
  uc.dwStructSize = sizeof uc;
  uc.lpszHostName = host;
  uc.dwHostNameLength = 4;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(InternetCrackUrlW(u"http://abcd/", 0, 0, &uc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(uc.dwHostNameLength, 5u);
  uc.dwStructSize = 12;
  EXPECT_FALSE(InternetCrackUrlW(u"http://a/", 0, 0, &uc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(InternetCrackUrl, PointsIntoTheUrlWhenNoBufferIsGiven) {
  const char16_t* url = u"http://host.example:8080/path?q";
  URL_COMPONENTSW uc{};
  uc.dwStructSize = sizeof uc;
  uc.dwHostNameLength = 1;
  uc.dwUrlPathLength = 1;
  ASSERT_TRUE(InternetCrackUrlW(url, 0, 0, &uc));
  EXPECT_EQ(uc.lpszHostName, url + 7);
  EXPECT_EQ(uc.dwHostNameLength, 12u);
  EXPECT_EQ(std::u16string(uc.lpszUrlPath, uc.dwUrlPathLength), u"/path");
  EXPECT_EQ(uc.lpszScheme, nullptr) << "not asked for";
  EXPECT_EQ(uc.nPort, 8080);
  // A length bounds the URL.
  URL_COMPONENTSW cut{};
  cut.dwStructSize = sizeof cut;
  cut.dwHostNameLength = 1;
  ASSERT_TRUE(InternetCrackUrlW(url, 11, 0, &cut));
  EXPECT_EQ(cut.dwHostNameLength, 4u);
}

}  // namespace
