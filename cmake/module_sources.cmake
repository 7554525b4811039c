# pelso_module_sources(<out> <module>...): every .cpp of the named folders of
# src/, so the app and the fuzz build list their sources by module alike.
function(pelso_module_sources out)
  set(sources "")
  foreach(module IN LISTS ARGN)
    file(GLOB module_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${module}/*.cpp)
    list(APPEND sources ${module_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
