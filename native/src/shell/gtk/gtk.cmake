# The real window shell on Linux: GTK 3 on X11, WebKitGTK 4.1 web views, a StatusNotifierItem tray
# (menu exported with libdbusmenu) or an XEmbed one.

pkg_check_modules(WISPLET_GTK_DEPS REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 dbusmenu-glib-0.4 x11 xext)

file(GLOB WISPLET_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/*.cpp)
list(FILTER WISPLET_GTK_SOURCES EXCLUDE REGEX "/gtk_builder\\.cpp$")
add_library(wisplet_gtk STATIC ${WISPLET_GTK_SOURCES})
target_link_libraries(wisplet_gtk PUBLIC wisplet_core PkgConfig::WISPLET_GTK_DEPS)
# The core library's start-up asks for make_default_builder(); compiled into the program that
# links this backend, it is found whatever order the static libraries are linked in.
target_sources(wisplet_gtk INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/gtk_builder.cpp)
