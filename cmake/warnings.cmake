# Warnings for our own targets only; third-party headers come in as system includes.
add_library(pelso_warnings INTERFACE)
target_compile_options(pelso_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wno-missing-field-initializers)
if(PELSO_WERROR)
  target_compile_options(pelso_warnings INTERFACE -Werror)
endif()
