# The real window shell on Linux: GTK 3 on X11, WebKitGTK 4.1 web views, a StatusNotifierItem tray
# (menu exported with libdbusmenu) or an XEmbed one.

pkg_check_modules(WISPLET_GTK_DEPS REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 dbusmenu-glib-0.4 x11 xext x11-xcb xcb xcb-shape fontconfig egl)

file(GLOB WISPLET_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/*.cpp)
list(FILTER WISPLET_GTK_SOURCES EXCLUDE REGEX "/gtk_builder\\.cpp$")
add_library(wisplet_gtk STATIC ${WISPLET_GTK_SOURCES})
target_link_libraries(wisplet_gtk PUBLIC wisplet_core PkgConfig::WISPLET_GTK_DEPS)
# The core library's start-up asks for make_default_builder(); compiled into the program that
# links this backend, it is found whatever order the static libraries are linked in.
target_sources(wisplet_gtk INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/gtk_builder.cpp)

# The module the web engine loads into its web processes (collections asked for by the shell).
# It sits in <build>/lib/wisplet/web-process, where the program looks for it beside its bin/.
add_library(wisplet_web_process MODULE ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/web_process/collect_extension.cpp)
pkg_check_modules(WISPLET_WEB_PROCESS_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
target_include_directories(wisplet_web_process PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(wisplet_web_process PRIVATE PkgConfig::WISPLET_WEB_PROCESS_DEPS)
set_target_properties(wisplet_web_process PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/wisplet/web-process)
add_dependencies(wisplet_gtk wisplet_web_process)
