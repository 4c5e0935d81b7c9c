find_package(GTest REQUIRED)
include(GoogleTest)

# One test binary for everything that runs on the headless backend.
file(GLOB WISPLET_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
if(WISPLET_TEST_SOURCES)
  add_executable(wisplet_tests ${WISPLET_TEST_SOURCES})
  target_link_libraries(wisplet_tests PRIVATE wisplet_headless GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(wisplet_tests DISCOVERY_TIMEOUT 60)
endif()
