# What `make install` puts on the system and `make package` into a .deb: the
# program, its menu entry, its icons in the hicolor theme, its AppStream
# metainfo, its manual page, and the copyright file and change log a Debian
# package carries. The PNG icons are rendered at build time from the one SVG drawing
# the window icon is also made from.
include(GNUInstallDirs)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TC_ICON_SIZES 16 32 48 128 256)
set(TC_ICON_FILES)
foreach(size ${TC_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}/tabcarousel.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/data/tabcarousel.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/data/tabcarousel.svg
    COMMENT "Rendering the ${size} pixel icon")
  list(APPEND TC_ICON_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${TC_ICON_FILES})

# The AppStream id is the program's reverse-domain id, and the metainfo file
# is named after it, as AppStream's validator (and lintian with it) wants.
set(TC_APPSTREAM_ID ${TC_APP_ID})
set(TC_METAINFO ${TC_APPSTREAM_ID}.metainfo.xml)
configure_file(data/tabcarousel.metainfo.xml.in ${CMAKE_BINARY_DIR}/${TC_METAINFO} @ONLY)

# Debian wants the manual page and the change log compressed, without a name
# or time stamp in the gzip header, so the same sources give the same bytes.
configure_file(data/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
set(TC_MANPAGE_GZ ${CMAKE_BINARY_DIR}/doc/tabcarousel.1.gz)
set(TC_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${TC_MANPAGE_GZ}
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/data/tabcarousel.1 ${TC_MANPAGE_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/tabcarousel.1
  COMMENT "Compressing the manual page" VERBATIM)
add_custom_command(OUTPUT ${TC_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/doc/changelog ${TC_CHANGELOG_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_SOURCE_DIR}/data/changelog.in
  COMMENT "Compressing the change log" VERBATIM)
add_custom_target(docs ALL DEPENDS ${TC_MANPAGE_GZ} ${TC_CHANGELOG_GZ})

install(TARGETS tabcarousel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tc_webext LIBRARY DESTINATION ${TC_WEBEXT_INSTALL_DIR})
install(FILES data/tabcarousel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/tabcarousel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/${TC_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TC_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${TC_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tabcarousel)
install(FILES ${CMAKE_BINARY_DIR}/${TC_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces)

# The .deb: its runtime dependencies come from dpkg-shlibdeps, reading the
# libraries the program actually links, added to the ones named here. The
# engine is named as well: the program is built for its API 4.1 (libsoup 3),
# never the 4.0 one, whose libsoup 2 cannot live in the same process. So is
# bubblewrap, which shuts each web process in the engine's sandbox.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabcarousel)
set(CPACK_PACKAGE_VERSION ${TC_FILE_VERSION})
set(CPACK_PACKAGE_VENDOR Quillon)
set(CPACK_PACKAGE_CONTACT "Quillon <${TC_MAILBOX}@${TC_MAIL_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keep several web sites in view, reloaded and cycled")
set(CPACK_PACKAGE_DESCRIPTION "Tab Carousel keeps a fixed set of web sites open in one window, one tab and one
live browser per site, reloads them and steps through them unattended.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from shlibdeps; the sandbox helper is run, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TC_SITE_BASE_ADDRESS}software")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# The user service and the session autostart entry for kiosks and wall
# displays. The service names the program by its full path under the prefix
# the install is made for (`make install PREFIX=...`, /usr in the .deb), known
# only when installing, so the unit is written then.
install(CODE "
  set(TC_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/tabcarousel.service.in\"
                 \"${CMAKE_BINARY_DIR}/install/tabcarousel.service\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/install/tabcarousel.service DESTINATION lib/systemd/user)
install(FILES data/tabcarousel-autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/tabcarousel)
install(FILES data/kiosk/sway-kiosk.config DESTINATION ${CMAKE_INSTALL_DATADIR}/tabcarousel/kiosk)
install(PROGRAMS data/kiosk/xinitrc DESTINATION ${CMAKE_INSTALL_DATADIR}/tabcarousel/kiosk)
