# `make package`: a Debian package of everything the install rules put under the prefix, built
# with /usr as its prefix. Included last, once every install rule is known.
set(WENDLARK_PACKAGE_MAINTAINER "Wendlark Developers <packages@wendlark.com>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wendlark)
set(CPACK_PACKAGE_VENDOR Wendlark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${WENDLARK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "floating terminal panel for the Linux desktop")
# The summary is the synopsis line; this follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Wendlark waits at an edge of the screen as a thin pill; the pointer, its tray
item or a global hot key opens a panel with terminal tabs. The shells live in
a daemon of their own, wendlarkd, so they outlive the application, and a phone
can follow and type into the same tabs, directly or through wendlark-relay.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works out the libraries' packages from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Installed as `cmake --install --prefix /usr` would, under a staging DESTDIR, so the package holds
# the same files, and whatever is written at install time names /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
