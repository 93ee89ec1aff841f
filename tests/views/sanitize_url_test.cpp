/*
 * Checks that SanitizeUrl either hands a URL back unchanged or replaces the whole of it with
 * kUnsafeUrl.
 */
#include "views/sanitize_url.h"

#include <gtest/gtest.h>

namespace views {
namespace {

TEST(SanitizeUrlTest, KeepsPathsAndSafeSchemes) {
  // In "/a:b" and "./x:y" the colon follows a slash, so it ends no scheme.
  for (const char* url :
       {"/captures/7", "", "relative/page", "/a:b", "./x:y", "http://h/", "HTTPS://h/",
        "mailto:a@b", "MAILTO:a@b", "Tel:+49", "ftp://h", "ftps://h", "#top"}) {
    EXPECT_EQ(SanitizeUrl(url), url) << url;
  }
}

TEST(SanitizeUrlTest, ReplacesOtherSchemes) {
  // A leading space must not hide a scheme.
  for (const char* url :
       {"javascript:alert(1)", "JavaScript:x", "data:text/html,x", " javascript:x", "vbscript:x",
        ":nothing", "file:///etc/passwd", "httpx://h"}) {
    EXPECT_EQ(SanitizeUrl(url), kUnsafeUrl) << url;
  }
  EXPECT_TRUE(kUnsafeUrl.starts_with("about:invalid#"));
}

}  // namespace
}  // namespace views
