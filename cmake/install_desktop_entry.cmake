# Run by cmake --install: writes the desktop entry for the installed executable.
foreach(folder IN ITEMS BINDIR DATADIR)
  if(IS_ABSOLUTE "${PELSO_INSTALL_${folder}}")
    set(${folder} "${PELSO_INSTALL_${folder}}")
  else()
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${PELSO_INSTALL_${folder}}")
  endif()
endforeach()
set(executable "${BINDIR}/${PELSO_EXECUTABLE_NAME}")

if(executable MATCHES "[\t\r\n]")
  message(FATAL_ERROR "The install path ${executable} holds a tab or line break, which no Exec= can hold")
endif()
# Exec= holds the path as one quoted argument: inside quotes \ " ` $ take a
# backslash and % is doubled; then the key file's own rule doubles every backslash.
string(REPLACE "\\" "\\\\" quoted "${executable}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(PELSO_ENTRY_EXEC "\"${quoted}\"")

# Installs into several prefixes may run at once: each writes its own copy.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(written "${CMAKE_CURRENT_BINARY_DIR}/desktop-entry-${destination}/${PELSO_ENTRY_NAME}")
configure_file("${PELSO_ENTRY_TEMPLATE}" "${written}" @ONLY)
file(INSTALL "${written}" DESTINATION "${DATADIR}/applications")
