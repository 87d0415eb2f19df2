# Shared settings for every target of the project.

# Every target includes from the source root ("kit/window_kit.h"), so that an include names the
# folder of its file. The root is set on each target, never globally; what keeps the layers
# apart is each target's explicit links (in layer order) and the include-graph test
# (IncludesFollowTheLayers), which fails on any include that climbs a layer.
function(orb_target_settings target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ORB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orb_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]): the library of one
# folder. A layer links PUBLIC what its headers include, PRIVATE what only its sources do,
# both in layer order.
function(orb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  orb_target_settings(${name})
endfunction()

# orb_test(name SOURCES ... [LIBS ...] [WHOLE_BINARY]): one GoogleTest executable, every case
# registered, with the project's test main (fixture/test_main.cpp). The orb its cases run
# comes in ORB_BINARY. WHOLE_BINARY marks a program whose cases run orb itself: with
# ORB_RELEASE_DIR set (a built release preset, as ./scripts/test sets it), every case is
# registered a second time as release/<case>, running the release orb, the one that ships.
# RELEASE_ONLY names (as a GoogleTest filter) the cases that only a build without sanitizers
# can run, such as one under an address-space limit: they are not registered for a
# sanitizer build's orb, and with a release orb to run they are registered for it alone.
function(orb_test name)
  if(NOT ORB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WHOLE_BINARY" "RELEASE_ONLY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orb_test_main GTest::gtest)
  orb_target_settings(${name})
  set(filter "")
  if(ARG_RELEASE_ONLY AND (ORB_RELEASE_DIR OR ORB_SANITIZE))
    set(filter TEST_FILTER "-${ARG_RELEASE_ONLY}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${filter}
                       PROPERTIES ENVIRONMENT "ORB_BINARY=$<TARGET_FILE:orb>")
  if(ARG_WHOLE_BINARY AND ORB_RELEASE_DIR)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX release/
                         PROPERTIES ENVIRONMENT "ORB_BINARY=${ORB_RELEASE_DIR}/frame/orb"
                                    LABELS release)
  endif()
endfunction()
