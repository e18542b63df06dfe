# The Windows program as a zip: melvara-<version>-windows-x86_64.zip holding a
# folder of the same name with melvara.exe, README.txt and COPYRIGHT.txt, made
# by CPack from these install rules (scripts/package-windows). The program is a
# GUI program linked statically, so it needs no DLL beyond the system's
# (scripts/check-windows-exe checks both).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(TARGET melvara)
  set_property(TARGET melvara PROPERTY WIN32_EXECUTABLE ON)  # -mwindows
  target_link_options(melvara PRIVATE -static)
  install(TARGETS melvara RUNTIME DESTINATION .)
endif()

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright
  ${PROJECT_BINARY_DIR}/COPYRIGHT.txt COPYONLY)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/COPYRIGHT.txt
  DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME melvara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Melvara developers")
set(CPACK_PACKAGE_FILE_NAME melvara-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
