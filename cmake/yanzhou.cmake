# yz_library(NAME DEPS...): a static library from every .cc in the calling
# folder. Sources are globbed so that a new file needs no edit here.
function(yz_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# yz_test_suite(LIB EXTRA_DEPS...): one GoogleTest binary <lib>_tests from every
# *_test.cc in the calling folder, registered test by test with CTest. In a
# Windows build, YZ_TESTS_ONLY_ON_LINUX (names without .cc, separated by |)
# leaves files of the folder out.
function(yz_test_suite lib)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(YZ_TESTS_ONLY_ON_LINUX)
    # Tests that start the program through a shell or look at Unix modes;
    # the Windows program meets them from Linux (tests/windows/).
    list(FILTER sources EXCLUDE REGEX "/(${YZ_TESTS_ONLY_ON_LINUX})\\.cc$")
  endif()
  if(NOT WIN32)
    # Tests of a Windows twin of a platform seam (*_win.cc).
    list(FILTER sources EXCLUDE REGEX "_win_test\\.cc$")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}_tests ${sources})
  target_link_libraries(${lib}_tests PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock ${ARGN})
  # Tests read only what the repository holds (tests/data/...).
  target_compile_definitions(${lib}_tests PRIVATE YZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (wine) each start costs a second or more: one CTest
    # test per binary, whose own output names the tests that failed.
    set(command ${lib}_tests)
    if(YZ_TESTS_NEED_A_DISPLAY AND CMAKE_CROSSCOMPILING_EMULATOR)
      # Windows that wine draws (a console of the test's own, too) need an
      # X display, as the Win32 view's tests have.
      set(command ${PROJECT_SOURCE_DIR}/cmake/with-display ${CMAKE_CROSSCOMPILING_EMULATOR}
                  $<TARGET_FILE:${lib}_tests>)
    endif()
    add_test(NAME ${lib}_tests COMMAND ${command})
    set_tests_properties(${lib}_tests PROPERTIES LABELS ${lib} TIMEOUT 1800)
    if(YZ_TESTS_NEED_A_DISPLAY)
      # Two xvfb-run -a starting at once can pick the same display: one
      # display-using suite at a time.
      set_tests_properties(${lib}_tests PROPERTIES RESOURCE_LOCK yz_display)
    endif()
    return()
  endif()
  gtest_discover_tests(${lib}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${lib} TIMEOUT 600)
endfunction()

# yz_fuzz_target(NAME SOURCE LIBS...): a libFuzzer binary (clang only).
function(yz_fuzz_target name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
