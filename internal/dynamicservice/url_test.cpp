/*
 * Table tests that check the parsed parts and host names, the exact error texts, and the text
 * urlString writes back.
 */
#include "internal/dynamicservice/url.h"

#include <gtest/gtest.h>

namespace orvanta::dynamicservice {
namespace {

TEST(ParseURL, ReadsSchemeHostAndPathAsWritten) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
    const char* hostName;
  };
  // The scheme is lower-cased, but the host keeps its case and its port. "myhost:3000" yields a
  // scheme and nothing else, and "${BASE}/x" has no scheme because "$" ends the scheme scan.
  const Case cases[] = {
      {"HTTPS://Shop.Web:8443/a//b/../c?x=1#f", "https", "Shop.Web:8443", "/a//b/../c", "Shop.Web"},
      {"https://my_shop!/", "https", "my_shop!", "/", "my_shop!"},
      {"myhost:3000", "myhost", "", "", ""},
      {"shop", "", "", "shop", ""},
      {"/api/run?x=1", "", "", "/api/run", ""},
      {"https://", "https", "", "", ""},
      {"https://user:pw@h/p%20q", "https", "h", "/p q", "h"},
      {"http://[::1]:80/x", "http", "[::1]:80", "/x", "::1"},
      {"//host/x", "", "host", "/x", "host"},
      {"${BASE}/x", "", "", "${BASE}/x", ""},
  };
  for (const Case& c : cases) {
    auto url = parseURL(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error().message();
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(hostName(*url), c.hostName) << c.text;
  }
}

// A null message marks a text that must parse. "a:b" has a scheme and an opaque part, while "1a:b"
// has no scheme and so fails on the colon in its first segment.
TEST(ParseURL, Failures) {
  const std::pair<const char*, const char*> cases[] = {
      {":x", "parse \":x\": missing protocol scheme"},
      {"https://h:8x/", "parse \"https://h:8x/\": invalid port \":8x\" after host"},
      {"https://h/%zz", "parse \"https://h/%zz\": invalid URL escape \"%zz\""},
      {"https://a b/", "parse \"https://a b/\": invalid character \" \" in host name"},
      {"a:b", nullptr},
      {"1a:b", "parse \"1a:b\": first path segment in URL cannot contain colon"},
      {"https://h/\x01", "parse \"https://h/\x01\": invalid control character in URL"},
      {"https://[::1/", "parse \"https://[::1/\": missing ']' in host"},
  };
  for (const auto& [text, message] : cases) {
    auto url = parseURL(text);
    if (message == nullptr) {
      EXPECT_TRUE(url) << text;
      continue;
    }
    ASSERT_FALSE(url) << text;
    EXPECT_EQ(url.error().message(), message);
  }
}

TEST(URLString, WritesTheURLBackWithoutNormalisingThePath) {
  // The path keeps "//" and "..", the space in "a b" is escaped, and the lone trailing "?"
  // survives.
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://Shop:8080/a//b/../.well-known/kelbrin.json?x=1#top",
       "https://Shop:8080/a//b/../.well-known/kelbrin.json?x=1#top"},
      {"https://u@h/a b", "https://u@h/a%20b"},
      {"https://h/x?", "https://h/x?"},
  };
  // The parse result is dereferenced unchecked, so every case here must parse.
  for (const auto& [text, written] : cases) EXPECT_EQ(urlString(*parseURL(text)), written) << text;
}

}  // namespace
}  // namespace orvanta::dynamicservice
