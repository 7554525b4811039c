# Turns a file into a C++ source with one function returning its bytes:
#   std::string_view <namespace>::<function>()
#
# Include it to get pelso_embed_file(); the build runs it again in script mode
# (cmake -P) to write the source whenever the input file changes.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  # Sixteen bytes a line keeps the generated file readable and diffable.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_of_bytes)
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <string_view>

namespace ${NAMESPACE} {
namespace {
constexpr std::size_t embedded_size = ${byte_count};
constexpr unsigned char embedded_bytes[embedded_size + 1] = {
    ${bytes}0x00};
}  // namespace

std::string_view ${FUNCTION}() {
    return {reinterpret_cast<const char*>(embedded_bytes), embedded_size};
}
}  // namespace ${NAMESPACE}
")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(PELSO_EMBED_FILE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# pelso_embed_file(<target> <input> <namespace> <function>)
function(pelso_embed_file target input namespace function)
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "Cannot embed ${input}: the file does not exist")
  endif()
  string(REPLACE "::" "_" stem "${namespace}_${function}")
  set(output ${CMAKE_BINARY_DIR}/generated/embedded/${stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output}
            -DNAMESPACE=${namespace} -DFUNCTION=${function} -P ${PELSO_EMBED_FILE_SCRIPT}
    DEPENDS ${input} ${PELSO_EMBED_FILE_SCRIPT}
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
