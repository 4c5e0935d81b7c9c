/*
 * Tests the window-access policy and the program's built-in context. check_access is called
 * through ask, which fills a request of command, window label, whether the page is local, and an
 * optional URL. Refusals are compared by their exact error text. glob_match is tested on its own
 * first. Then the tests cover grants by label, by command, by origin and by URL, and build_context
 * is checked for its names, version, icon and access check.
 */
#include "config/capability.h"

#include <gtest/gtest.h>

#include "config/app_config.h"

namespace wisplet::config {
namespace {

// The defaults describe a local page without a URL, so most tests name only the command and the
// label.
Result<void> ask(std::string_view command, std::string_view label, bool local = true,
                 std::optional<std::string_view> url = std::nullopt) {
  return check_access({command, label, local, url});
}

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// The cases show that * matches any run, including none, and also when stars repeat. Matching is
// case-sensitive and anchored at both ends, and an empty pattern matches only empty text.
TEST(GlobMatch, StarMatchesAnyRunIncludingNone) {
  const GlobCase cases[] = {
      {"note-*", "note-", true},          {"note-*", "note-abc", true},
      {"note-*", "note-a-b*c", true},     {"note-*", "note", false},
      {"note-*", "notes", false},         {"note-*", "xnote-a", false},
      {"note-*", "Note-a", false},        {"library", "library", true},
      {"library", "library2", false},     {"library", "librar", false},
      {"https://*", "https://", true},    {"https://*", "https:/x", false},
      {"a*b*c", "aXbYc", true},           {"a*b*c", "aXbY", false},
      {"*", "", true},                    {"", "", true},
      {"", "x", false},                   {"a**", "a", true},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(Capability, WindowLabelsMustMatchAPattern) {
  // The allowed labels are library, settings, sync, tip and anything starting with note-, even
  // note- alone.
  for (const char* label : {"library", "settings", "sync", "tip", "note-", "note-1", "note-x-y"}) {
    EXPECT_TRUE(ask("plugin:window|set_size", label).ok()) << label;
  }
  // Near misses fail: a missing hyphen, an underscore, other case, an extra letter, the empty
  // label, main and tip2.
  for (const char* label : {"note", "notes-1", "note_1", "Library", "librarys", "", "main", "tip2"}) {
    auto refused = ask("plugin:window|set_size", label);
    ASSERT_FALSE(refused.ok()) << label;
    EXPECT_EQ(refused.error(), "plugin:window|set_size not allowed on window " + std::string(label));
  }
}

TEST(Capability, GrantsTheOperationsThePagesUse) {
  for (const char* command :
       {"plugin:window|scale_factor", "plugin:window|outer_position", "plugin:window|outer_size",
        "plugin:window|current_monitor", "plugin:window|set_size", "plugin:window|set_min_size",
        "plugin:window|set_position", "plugin:window|set_resizable", "plugin:window|show",
        "plugin:window|set_focus", "plugin:window|close", "plugin:window|start_dragging",
        "plugin:window|start_resize_dragging", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:event|emit", "plugin:event|emit_to", "plugin:menu|new", "plugin:menu|popup",
        "plugin:resources|close", "plugin:autostart|is_enabled", "plugin:autostart|enable",
        "plugin:autostart|disable", "plugin:oauth|start", "plugin:oauth|cancel",
        "plugin:app|version", "plugin:app|name", "plugin:path|join", "plugin:tray|set_tooltip",
        "plugin:image|new", "plugin:webview|get_all_webviews", "plugin:window|is_minimized"}) {
    // Each command is checked from a note window and from the sync window, so the grant is not
    // tied to one label.
    EXPECT_TRUE(ask(command, "note-1").ok()) << command;
    EXPECT_TRUE(ask(command, "sync").ok()) << command;
  }
}

TEST(Capability, RefusesWhatItDoesNotName) {
  // These are commands outside the grant plus altered spellings of a granted one: other case, a
  // trailing space, a missing separator or prefix, an extra namespace. The command must match
  // exactly.
  for (const char* command :
       {"plugin:window|hide", "plugin:window|set_always_on_top", "plugin:window|set_title",
        "plugin:window|minimize", "plugin:window|maximize", "plugin:window|destroy",
        "plugin:window|create", "plugin:window|set_skip_taskbar",
        "plugin:webview|create_webview_window", "plugin:webview|clear_all_browsing_data",
        "plugin:app|exit", "plugin:app|app_hide", "plugin:app|app_show", "plugin:fs|read_file",
        "plugin:shell|execute", "plugin:window|SET_SIZE", "plugin:window|set_size ",
        "plugin:window set_size", "window|set_size", "set_size", "load_notes",
        "plugin:core:window|set_size", "plugin:oauth|list"}) {
    auto refused = ask(command, "note-1");
    ASSERT_FALSE(refused.ok()) << command;
    EXPECT_EQ(refused.error(), std::string(command) + " not allowed on window note-1");
  }
}

TEST(Capability, PagesFromOtherOriginsGetNothing) {
  // With local set to false, even a command that a local page holds is refused.
  EXPECT_FALSE(ask("plugin:event|listen", "note-1", false).ok());
  EXPECT_FALSE(ask("plugin:opener|open_url", "library", false, "https://example.com").ok());
}

TEST(Capability, OpenUrlOnlyWithinTheOpenersScope) {
  struct Case {
    std::optional<std::string_view> url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", true}, {"http://example.com", true},
      {"mailto:me@example.com", true},     {"tel:+821012345678", true},
      {"https://", true},                  {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},      {"HTTPS://example.com", false},
      {"ftp://example.com", false},        {"data:text/html,hi", false},
      {" https://example.com", false},     {"httpx://example.com", false},
      {"", false},                         {std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto decision = ask("plugin:opener|open_url", "library", true, c.url);
    EXPECT_EQ(decision.ok(), c.allowed) << c.url.value_or("(none)");
    if (!c.allowed) {
      EXPECT_EQ(decision.error(),
                "url not allowed by the opener's scope: " + std::string(c.url.value_or("")));
    }
  }
  // The address is checked only after the command and window are.
  EXPECT_EQ(ask("plugin:opener|open_url", "main", true, "https://example.com").error(),
            "plugin:opener|open_url not allowed on window main");
}

TEST(Capability, RevealingPathsFindsNoPathInTheScope) {
  // With no URL given, the reveal command is refused even for the library window.
  EXPECT_FALSE(ask("plugin:opener|reveal_item_in_dir", "library").ok());
}

TEST(AppConfig, NamesTheProgram) {
  // An empty argument list is enough to build the context; the identifier comes from the build
  // definition WISPLET_IDENTIFIER.
  shell::Context context = build_context({});
  EXPECT_EQ(context.product_name, "Wisplet");
  EXPECT_EQ(context.version, "0.10.0");
  EXPECT_EQ(context.description, "A tiny always-on-top note bar");
  EXPECT_EQ(context.identifier, WISPLET_IDENTIFIER);
  EXPECT_FALSE(context.identifier.empty());
  EXPECT_EQ(context.package.name, "Wisplet");
  EXPECT_EQ(context.package.crate_name, "wisplet");
  EXPECT_EQ(context.package.version.major, 0u);
  EXPECT_EQ(context.package.version.minor, 10u);
  EXPECT_EQ(context.package.version.patch, 0u);
  EXPECT_TRUE(context.package.version.pre_release.empty());
  EXPECT_EQ(context.package.authors, "");
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  // The letters of the PNG signature start at byte 1, after its first byte.
  EXPECT_EQ(context.default_window_icon->png.substr(1, 3), "PNG");
  ASSERT_TRUE(context.check_access);
  // The context carries the access check, and through it the tip window may show itself.
  EXPECT_TRUE(context.check_access({"plugin:window|show", "tip", true, std::nullopt}).ok());
}

}  // namespace
}  // namespace wisplet::config
