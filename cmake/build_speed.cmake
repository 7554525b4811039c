# Measured here: a test source spends about a quarter of its compile time on
# full debug info, and a precompiled header of json, fmt and GoogleTest (120 to
# 175 MB with debug info) costs more to load than parsing them saves. So the
# suites get line tables only (backtraces keep file and line), and ccache,
# when installed, keeps objects across clean builds and work trees.
option(PELSO_CCACHE "Compile through ccache when it is installed" ON)
find_program(PELSO_CCACHE_PROGRAM ccache)
if(PELSO_CCACHE AND PELSO_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PELSO_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${PELSO_CCACHE_PROGRAM})
endif()

option(PELSO_TEST_FULL_DEBUG_INFO "Full debug info in the test suites (for stepping through them)" OFF)
# pelso_test_debug_info(<target>): line tables only, unless asked otherwise.
function(pelso_test_debug_info target)
  if(NOT PELSO_TEST_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
endfunction()
