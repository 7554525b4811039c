# Builds the page's static export and packs it into a C++ source (cmake -P):
#   -DWEB_DIR=<web/> -DPACKER=<tools/pack_assets.mjs> -DOUTPUT=<.cpp>
#   -DNPM=<npm> -DNODE=<node> [-DMODULES_DIR=<node_modules, else WEB_DIR's>]
# Every build folder shares web/out, so one build of the page runs at a time.

if(NOT MODULES_DIR)
  set(MODULES_DIR "${WEB_DIR}/node_modules")
endif()
if(NOT EXISTS "${MODULES_DIR}")
  message(FATAL_ERROR "${MODULES_DIR} is missing: run scripts/setup first")
endif()
file(LOCK "${MODULES_DIR}" DIRECTORY GUARD PROCESS TIMEOUT 600)

set(ENV{NEXT_TELEMETRY_DISABLED} 1)
execute_process(
  COMMAND "${NPM}" run build
  WORKING_DIRECTORY "${WEB_DIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The page build failed (${status}):\n${output}")
endif()

execute_process(
  COMMAND "${NODE}" "${PACKER}" "${WEB_DIR}/out" "${OUTPUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Packing the page failed (${status})")
endif()
