# The installed form: the executable, its desktop entry and the app icon in
# the XDG locations under the prefix. A self-update replaces the installed
# executable in place.
include(GNUInstallDirs)

set(PELSO_DESCRIPTION "A local AI subscription quota tracker")
# The app names its windows' X class and its Wayland app id after the
# identifier; the entry's StartupWMClass must say the same.
set(PELSO_WM_CLASS "${PELSO_BUNDLE_IDENTIFIER}")

install(TARGETS pelso-quota RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# hicolor icons named after the identifier, which the entry's Icon= names.
foreach(pair IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${PELSO_BUNDLE_IDENTIFIER}.png)
endforeach()

# The entry's Exec= holds the installed executable's path, which is known only
# when installing (cmake --install --prefix may move it), so it is written then.
install(CODE "
  set(PELSO_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/com.pelso.quota.desktop.in\")
  set(PELSO_ENTRY_NAME \"${PELSO_BUNDLE_IDENTIFIER}.desktop\")
  set(PELSO_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(PELSO_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(PELSO_EXECUTABLE_NAME \"pelso-quota\")
  set(PELSO_PRODUCT_NAME \"${PELSO_PRODUCT_NAME}\")
  set(PELSO_DESCRIPTION \"${PELSO_DESCRIPTION}\")
  set(PELSO_BUNDLE_IDENTIFIER \"${PELSO_BUNDLE_IDENTIFIER}\")
  set(PELSO_WM_CLASS \"${PELSO_WM_CLASS}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_desktop_entry.cmake)
