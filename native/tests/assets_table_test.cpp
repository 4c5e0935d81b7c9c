// The embedded-asset table and how the shell serves it, on a table built by the real build step
// from tests/assets_fixture/.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "assets/asset_serving.h"
#include "assets/asset_table.h"

namespace wisplet::assets {
// Declared here and defined by the generated fixture table; its entries back every test below.
std::span<const AssetEntry> fixture_asset_entries();
}

namespace wisplet::assets {
namespace {

const AssetTable& fixture() {
  // A function-local static builds the table once, on first use, and shares it among all tests.
  static const AssetTable table(fixture_asset_entries());
  return table;
}

ExactLookup fixture_lookup() {
  // Adapts the fixture to the ExactLookup callable that serve_asset takes.
  return [](std::string_view key) { return fixture().find(key); };
}

TEST(AssetsTable, HoldsEveryFixtureFileUnderItsRelativeKey) {
  std::vector<std::string_view> expected{
      "/_headers", "/about.html", "/assets/app-Hash1.js", "/assets/app-Hash2.css",
      "/docs/index.html", "/empty.txt", "/icon.png", "/index.html", "/manifest.webmanifest",
      "/two words.txt"};
  // Keys are the fixture paths with a leading slash, in byte order ("/_headers" before "/about"),
  // and the space in "/two words.txt" is kept as it is.
  EXPECT_EQ(fixture().keys(), expected);
}

TEST(AssetsTable, DecompressesToTheOriginalBytes) {
  EXPECT_EQ(fixture().find("/assets/app-Hash1.js"), "export const answer = 42;\n");
  // The icon bytes contain NULs, so the expected string is built with an explicit length of 16
  // instead of stopping at the first zero.
  EXPECT_EQ(fixture().find("/icon.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  EXPECT_EQ(fixture().find("/empty.txt"), "");
}

TEST(AssetsTable, LooksUpByExactKeyOnly) {
  // find does no normalising: a missing slash, other case, a trailing slash, a missing extension,
  // the empty key and the root all miss.
  for (std::string_view key : {"index.html", "/INDEX.HTML", "/index.html/", "/index", "", "/"})
    EXPECT_FALSE(fixture().find(key)) << key;
}

TEST(AssetsServing, RequestPathsAndTheirFallbacks) {
  struct Case {
    std::string_view path;
    std::string_view served_key;
  };
  // The expected keys show what serve_asset does. It drops the query and fragment, decodes percent
  // escapes and adds a missing leading slash. It maps the empty path and the root to /index.html
  // and tries .html and /index.html for paths without an extension. Anything else falls back to
  // /index.html.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-Hash1.js", "/assets/app-Hash1.js"},
      {"/assets/app-Hash1.js?v=3#top", "/assets/app-Hash1.js"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/two%20words.txt", "/two words.txt"},
      {"/%5fheaders", "/_headers"},
      {"/_headers", "/_headers"},
      {"/admin", "/index.html"},
      {"/assets/missing-Hash9.js", "/index.html"},
      {"assets/app-Hash2.css", "/assets/app-Hash2.css"},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(fixture_lookup(), c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.served_key) << c.path;
    EXPECT_EQ(served->body, fixture().find(c.served_key).value()) << c.path;
  }
}

TEST(AssetsServing, FailsWhenEvenThePageDocumentIsMissing) {
  // This lookup holds only the about page. A direct hit on it still serves, but an unknown path
  // has no document to fall back on, and an empty lookup fails outright.
  ExactLookup no_document = [](std::string_view key) -> std::optional<std::string> {
    if (key == "/about.html") return "about";
    return std::nullopt;
  };
  EXPECT_EQ(serve_asset(no_document, "/about")->key, "/about.html");
  EXPECT_FALSE(serve_asset(no_document, "/admin"));
  EXPECT_FALSE(serve_asset(ExactLookup(), "/"));
}

TEST(AssetsServing, RequestKeyKeepsMalformedEscapes) {
  // Escapes with fewer than two hex digits stay literal, while valid ones decode: %41%42 becomes
  // AB.
  EXPECT_EQ(request_key("/a%2"), "/a%2");
  EXPECT_EQ(request_key("/a%zz"), "/a%zz");
  EXPECT_EQ(request_key("/%"), "/%");
  EXPECT_EQ(request_key("/%41%42"), "/AB");
}

TEST(AssetsServing, ContentTypeByKind) {
  struct Case {
    std::string_view key;
    std::string_view type;
  };
  // The type follows the last extension, ignoring case as .MJS shows. Keys without a known
  // extension, dot-files included, get application/octet-stream.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-CJTSfPA8.js", "text/javascript; charset=utf-8"},
      {"/assets/chunk.MJS", "text/javascript; charset=utf-8"},
      {"/assets/index-C7HidbI2.css", "text/css; charset=utf-8"},
      {"/icon-192.png", "image/png"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/logo.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/_headers", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/archive.tar.unknown", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

}  // namespace
}  // namespace wisplet::assets
