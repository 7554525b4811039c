# Most of a clean build is re-parsing the same heavy headers (nlohmann json,
# fmt, GoogleTest): each target precompiles them once. ccache, when installed,
# keeps objects across clean builds and work trees.
option(PELSO_CCACHE "Compile through ccache when it is installed" ON)
find_program(PELSO_CCACHE_PROGRAM ccache)
if(PELSO_CCACHE AND PELSO_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers carry defines and time stamps ccache must not hash.
  set(pelso_ccache ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${PELSO_CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${pelso_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${pelso_ccache})
endif()

# pelso_precompile(<target> [TESTS]): the target's own precompiled header.
function(pelso_precompile target)
  set(header ${PROJECT_SOURCE_DIR}/cmake/pch/precompiled.hpp)
  if(ARGN STREQUAL "TESTS")
    set(header ${PROJECT_SOURCE_DIR}/cmake/pch/precompiled_tests.hpp)
  endif()
  target_precompile_headers(${target} PRIVATE ${header})
  # g++ 12 forgets, for headers read from a precompiled header, that they are
  # system headers: -Warray-bounds then reports libstdc++'s own string inlines
  # (its known false positive on operator+) as errors in our code.
  target_compile_options(${target} PRIVATE -Wno-array-bounds)
endfunction()
