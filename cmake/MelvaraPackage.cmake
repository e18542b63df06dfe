# The Debian package, built by CPack from the install rules:
# melvara_<version>_amd64.deb. Its library dependencies come from
# dpkg-shlibdeps; the rest the program needs at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME melvara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Melvara developers")
set(CPACK_PACKAGE_CONTACT "Melvara developers <melvara@melvara.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Playlist downloader for one music site")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Melvara lists every song on a playlist page of its music site (number, name,\n\
song ID, MP3 link) and downloads the listed songs into a folder, several at a\n\
time, showing each song's outcome in its row.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by shlibdeps: the window's Chinese text needs a CJK font, and HTTPS
# needs the system's certificate authorities.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, ca-certificates")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
