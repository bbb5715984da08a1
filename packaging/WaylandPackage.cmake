# The layer-shell plugin as a package of its own, wendlark-wayland: the main package keeps running
# through XWayland without it, and it depends on exactly the QtWaylandClient build whose private
# headers it was compiled against. `cmake --build build --target package-wayland` makes
# build/wendlark-wayland_<version>_<arch>.deb.
if(NOT TARGET wendlark_layer_shell)
  return()
endif()
find_program(DPKG_QUERY dpkg-query)
find_program(DPKG_DEB dpkg-deb)
find_program(FAKEROOT fakeroot)
if(NOT DPKG_QUERY OR NOT DPKG_DEB OR NOT FAKEROOT)
  return()
endif()
execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Version} libqt6waylandclient6
  OUTPUT_VARIABLE wayland_client_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(staging ${CMAKE_BINARY_DIR}/wendlark-wayland-root)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wendlark-wayland.control.in
  ${CMAKE_BINARY_DIR}/wendlark-wayland.control @ONLY)
set(deb ${CMAKE_BINARY_DIR}/wendlark-wayland_${PROJECT_VERSION}_${deb_arch}.deb)
add_custom_target(package-wayland
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${staging}
    ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component wayland --prefix /usr --strip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}/DEBIAN
    ${staging}/usr/share/doc/wendlark-wayland
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/wendlark-wayland.control
    ${staging}/DEBIAN/control
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/copyright
    ${staging}/usr/share/doc/wendlark-wayland/copyright
  COMMAND ${FAKEROOT} ${DPKG_DEB} --root-owner-group --build ${staging} ${deb}
  DEPENDS wendlark_layer_shell
  COMMENT "Packaging wendlark-wayland"
  VERBATIM)
