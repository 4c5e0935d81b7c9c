#include "shell/page_menus.h"

#include <gtest/gtest.h>

namespace wisplet::shell {
namespace {

std::vector<MenuItem> menu_of(const char* id) { return {MenuItem::item(id, id)}; }

TEST(PageMenus, MenusOfADestroyedWindowGoWithItAndNoOtherWindowsMenus) {
  PageMenus menus;
  const auto trash_menu = menus.add("note-a", menu_of("trash"));
  const auto second = menus.add("note-a", menu_of("colour"));
  const auto other = menus.add("note-b", menu_of("pin"));
  const auto library = menus.add("library", menu_of("sort"));

  // The bar was trashed from its own menu before its page could release it.
  menus.forget_window("note-a");
  EXPECT_EQ(menus.find(trash_menu), nullptr);
  EXPECT_EQ(menus.find(second), nullptr);
  ASSERT_NE(menus.find(other), nullptr);
  EXPECT_EQ(menus.find(other)->front().id, "pin");
  ASSERT_NE(menus.find(library), nullptr);
  EXPECT_EQ(menus.size(), 2u);

  // A later bar under the same label (the note restored) keeps what its own page builds.
  const auto restored = menus.add("note-a", menu_of("trash"));
  EXPECT_NE(restored, trash_menu) << "a resource id is never handed out twice";
  menus.release(other);
  menus.release(other);  // released twice: the second does nothing
  menus.forget_window("note-b");
  EXPECT_NE(menus.find(restored), nullptr);
  EXPECT_EQ(menus.size(), 2u);
}

}  // namespace
}  // namespace wisplet::shell
