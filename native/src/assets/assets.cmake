# The embedded web app. A small tool compresses every file of the web build with Brotli into a
# generated source file, which becomes a library of constant data linked into the program.

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

if(NOT EXISTS "${WISPLET_DIST_DIR}/index.html")
  message(FATAL_ERROR
    "The web app is not built: ${WISPLET_DIST_DIR} holds no index.html.\n"
    "Run `npm run build` in the repository root first, then configure again.")
endif()

add_executable(wisplet_embed_assets ${CMAKE_CURRENT_SOURCE_DIR}/src/assets/embed_assets_tool.cpp)
target_link_libraries(wisplet_embed_assets PRIVATE PkgConfig::BROTLI)
# The tool is a build step, not a program to ship; keep it out of bin/.
set_target_properties(wisplet_embed_assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# wisplet_asset_table(<target> <function> <directory>): a static library whose one function
# wisplet::assets::<function>() answers the entries made from every file under <directory>.
# The glob is re-checked on every build, so new, changed or removed files remake the table.
function(wisplet_asset_table target function directory)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${directory}/*")
  set(output ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  # The list of names is rewritten only when it changes, so a removed file remakes the table too.
  set(listing ${CMAKE_BINARY_DIR}/generated/${target}.files)
  string(REPLACE ";" "\n" names "${files}")
  file(CONFIGURE OUTPUT ${listing} CONTENT "${names}\n" @ONLY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND wisplet_embed_assets --dir ${directory} --out ${output} --function ${function}
    DEPENDS wisplet_embed_assets ${files} ${listing}
    COMMENT "Embedding ${directory} into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Megabytes of constant bytes need no debug information.
  target_compile_options(${target} PRIVATE -g0)
endfunction()

wisplet_asset_table(wisplet_embedded_assets embedded_asset_entries "${WISPLET_DIST_DIR}")
# The lookup in the core library decompresses with libbrotlidec and answers the embedded table.
target_link_libraries(wisplet_core PUBLIC wisplet_embedded_assets PkgConfig::BROTLI)

# The unit tests read a small fixture table instead of the real web build. The test binary is
# defined after this file is read, so the link is made once the whole directory is processed.
wisplet_asset_table(wisplet_fixture_assets fixture_asset_entries
  "${CMAKE_CURRENT_SOURCE_DIR}/tests/assets_fixture")
function(wisplet_link_fixture_assets)
  if(TARGET wisplet_tests)
    target_link_libraries(wisplet_tests PRIVATE wisplet_fixture_assets)
  endif()
endfunction()
cmake_language(DEFER CALL wisplet_link_fixture_assets)
