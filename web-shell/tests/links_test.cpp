// Deep links, the start target and the rule for addresses handed to the desktop's browser.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bridge.hpp"
#include "core.hpp"
#include "instance.hpp"

namespace {

// The service origin is read once per process: fix it before anything asks.
const int origin_set = setenv("ONMIRA_ORIGIN", "https://onmira.test/", 1);

// The kind picks the query parameter, play for a track and share for a playlist, and scheme and
// kind match in any letter case. The id is the first non-empty path segment, decoded and encoded
// again: "a&b=c" comes out as "a%26b%3Dc", so an id cannot add a parameter of its own.
TEST(DeepLink, MapsTracksAndPlaylistsToServiceAddresses) {
  (void)origin_set;
  struct Case {
    const char* link;
    const char* want;  // nullptr: no address
  } cases[] = {
      {"on-mira://track/abc", "https://onmira.test/?play=abc"},
      {"ON-MIRA://Playlist/x%20y", "https://onmira.test/?share=x%20y"},
      {"on-mira://track//abc/more", "https://onmira.test/?play=abc"},
      {"on-mira://track/%C3%A9t%C3%A9", "https://onmira.test/?play=%C3%A9t%C3%A9"},
      {"on-mira://track/a&b=c", "https://onmira.test/?play=a%26b%3Dc"},
      {"on-mira://track/a%2Fb", "https://onmira.test/?play=a%2Fb"},
      {"on-mira://album/1", nullptr},
      {"on-mira://track/", nullptr},
      {"on-mira://track", nullptr},
      {"https://onmira.test/?play=abc", nullptr},
      {"onmira://track/abc", nullptr},
      {"on-mira://track/%zz", nullptr},
      {"", nullptr},
      {"--safe-mode", nullptr},
  };
  for (const Case& c : cases) {
    auto got = instance::DeepLinkToUrl(c.link);
    if (c.want) {
      // ASSERT leaves the test here when there is no address, so the next line never dereferences
      // an empty optional.
      ASSERT_TRUE(got.has_value()) << c.link;
      EXPECT_EQ(*got, c.want) << c.link;
    } else {
      EXPECT_FALSE(got.has_value()) << c.link << " -> " << got.value_or("");
    }
  }
  EXPECT_FALSE(instance::DeepLinkToUrl(nullptr));
}

TEST(DeepLink, IdLengthIsBoundedAfterDecoding) {
  std::string ok(256, 'a'), too_long(257, 'a');
  EXPECT_TRUE(instance::DeepLinkToUrl(("on-mira://track/" + ok).c_str()));
  EXPECT_FALSE(instance::DeepLinkToUrl(("on-mira://track/" + too_long).c_str()));
  // 256 bytes once decoded, although the link itself is three times longer.
  std::string encoded;
  // Each "%41" is three characters for one byte, so the link carries 768 characters for a 256-byte
  // id; a limit applied before decoding would refuse it.
  for (int i = 0; i < 256; ++i) encoded += "%41";
  EXPECT_TRUE(instance::DeepLinkToUrl(("on-mira://playlist/" + encoded).c_str()));
}

TEST(DeepLink, StartupLinkIsTheFirstArgumentThatMaps) {
  char prog[] = "on-mira", safe[] = "--safe-mode", bad[] = "on-mira://album/1",
       good[] = "on-mira://track/t1", other[] = "on-mira://track/t2";
  // These arrays lack the closing null pointer of main's argv, so the count passed must match
  // their length.
  char* argv1[] = {prog, safe, bad, good, other};
  // Indexes 1 and 2 map to nothing, so t1 at index 3 wins over t2 at index 4.
  EXPECT_EQ(instance::ParseStartupLink(5, argv1).value_or(""), "https://onmira.test/?play=t1");
  char* argv2[] = {prog, safe};
  EXPECT_FALSE(instance::ParseStartupLink(2, argv2));
  // The program name itself is never taken as a link.
  char* argv3[] = {good};
  EXPECT_FALSE(instance::ParseStartupLink(1, argv3));
}

// The target is kept between calls, so the order matters: the empty string comes after a real
// target to show that it clears it. The fallback has no trailing slash, although ONMIRA_ORIGIN is
// set with one.
TEST(StartTarget, FallsBackToTheServiceOrigin) {
  instance::SetStartTarget(nullptr);
  EXPECT_EQ(instance::StartTarget(), "https://onmira.test");
  instance::SetStartTarget("https://onmira.test/?play=1");
  EXPECT_EQ(instance::StartTarget(), "https://onmira.test/?play=1");
  instance::SetStartTarget("");
  EXPECT_EQ(instance::StartTarget(), "https://onmira.test");
}

// A scheme with nothing after it is refused, and so is an address holding a control character such
// as a newline or 0x7f.
TEST(ExternalLinks, OnlyWebAndMailAddressesLeave) {
  struct Case {
    const char* url;
    bool open;
  } cases[] = {
      {"https://example.org/page", true},  {"HTTPS://EXAMPLE.ORG", true},
      {"http://example.org", true},        {"mailto:someone@example.org", true},
      {"https://", false},                 {"mailto:", false},
      {"ftp://example.org", false},        {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},      {"https://example.org/\nx", false},
      {"https://example.org/\x7f", false}, {"", false},
      {"--help", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bridge::IsOpenableExternal(c.url), c.open) << c.url;
}

TEST(Origin, PagesOfTheServiceAreToldApart) {
  EXPECT_EQ(core::OriginOf("https://onmira.test:8443/a/b?c#d"), "https://onmira.test:8443");
  EXPECT_EQ(core::OriginOf("https://onmira.test?x=/y"), "https://onmira.test");
  EXPECT_TRUE(core::IsServiceUrl("https://onmira.test/player?x=1"));
  EXPECT_TRUE(core::IsServiceUrl("https://onmira.test"));
  // A plain prefix comparison with the origin would accept this host.
  EXPECT_FALSE(core::IsServiceUrl("https://onmira.test.evil.example/"));
  EXPECT_FALSE(core::IsServiceUrl("http://onmira.test/"));
  EXPECT_FALSE(core::IsServiceUrl("https://onmira.test:444/"));
  EXPECT_FALSE(core::IsServiceUrl("about:blank"));
  EXPECT_FALSE(core::IsServiceUrl(""));
  EXPECT_TRUE(core::IsServiceHost("onmira.test"));
  EXPECT_TRUE(core::IsServiceHost("cdn.ONMIRA.test"));
  // Subdomains count only after a dot; a bare suffix comparison would let this name through.
  EXPECT_FALSE(core::IsServiceHost("evilonmira.test"));
  EXPECT_FALSE(core::IsServiceHost(""));
}

}  // namespace
