# Measured here: a test source spends about a quarter of its compile time on
# full debug info and half of it on -O2's passes, and a precompiled header of
# json, fmt and GoogleTest (120 to 175 MB with debug info) costs more to load
# than parsing them saves. So the suites' own sources get line tables only
# (backtraces keep file and line) and -O1 (the code they test is built as the
# app is), and ccache, when installed, keeps objects across clean builds and
# work trees. On a 2-core machine with an empty cache that is what keeps the
# whole test run inside CI's time.
option(PELSO_CCACHE "Compile through ccache when it is installed" ON)
find_program(PELSO_CCACHE_PROGRAM ccache)
if(PELSO_CCACHE AND PELSO_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PELSO_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${PELSO_CCACHE_PROGRAM})
endif()

option(PELSO_TEST_FULL_DEBUG_INFO "Full debug info in the test suites (for stepping through them)" OFF)
# pelso_test_compile_options(<target>): line tables only, unless asked
# otherwise, and -O1 where the build optimises.
function(pelso_test_compile_options target)
  if(NOT PELSO_TEST_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()
