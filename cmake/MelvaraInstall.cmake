# What `cmake --install` puts where (GNUInstallDirs), for the Debian package and
# for anyone installing by hand: the program, its menu entry, its icon in every
# size, its AppStream metainfo and its copyright file. The demo site is a tool
# for trying the program from the source tree and is not installed.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)

# `ninja install` and cpack install what has been built; scripts/package builds
# only the program, not the tests and benchmarks that `all` would add.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS melvara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${packaging_dir}/${MELVARA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

install(FILES ${packaging_dir}/icons/${MELVARA_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${packaging_dir}/icons/${size}/${MELVARA_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The release entry carries the project's version.
configure_file(${packaging_dir}/${MELVARA_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${MELVARA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${MELVARA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${packaging_dir}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
