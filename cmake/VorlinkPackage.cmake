# What `cmake --install` puts where, and the Debian package CPack builds from it
# (scripts/package.sh: a Release tree configured with the prefix /usr, then `cpack -G DEB`).

install(TARGETS vorlink vorlink-talk vorlink-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The audio plug-ins and the two modules, loaded by the programs at run time from the plug-in
# folder (see PluginHost::defaultSearchPath()), never linked: no soname, no shlibs of their own.
set(vorlink_loadables wavesink_plugin wavesource_plugin piechart_module)
if(TARGET webmap_module)
  list(APPEND vorlink_loadables webmap_module)
endif()
install(TARGETS ${vorlink_loadables} LIBRARY DESTINATION ${VORLINK_INSTALL_PLUGINDIR})

# The simulated service as a systemd user unit, for a trainer who keeps one running for several
# consoles. Installed, not enabled: `systemctl --user start vorlink-sim` starts it.
configure_file(${CMAKE_SOURCE_DIR}/packaging/vorlink-sim.service.in ${CMAKE_BINARY_DIR}/packaging/vorlink-sim.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vorlink-sim.service DESTINATION lib/systemd/user)

# The package's documentation: the copyright file as it stands, the changelog compressed at build
# time the way Debian wants it (gzip -9n: no name or time stamp, so the same input gives the same
# bytes). The package is native (its version has no Debian revision), so by Debian's policy its
# changelog is changelog.gz, not changelog.Debian.gz.
set(vorlink_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/vorlink)
set(vorlink_changelog ${CMAKE_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${vorlink_changelog} vorlink_changelog_top LIMIT_COUNT 1)
if(NOT vorlink_changelog_top MATCHES "^vorlink \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry must be for version ${PROJECT_VERSION}, "
                      "the project's version; it is: ${vorlink_changelog_top}")
endif()
set(vorlink_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${vorlink_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E copy ${vorlink_changelog} ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${vorlink_changelog}
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(vorlink_changelog ALL DEPENDS ${vorlink_changelog_gz})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${vorlink_changelog_gz} DESTINATION ${vorlink_doc_dir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlink)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VorLink Desktop developers")
set(CPACK_PACKAGE_CONTACT "VorLink Desktop developers <dev@vorlink.test>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VorLink Desktop developers <dev@vorlink.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "push-to-talk console for a PoC radio service")
set(CPACK_PACKAGE_DESCRIPTION
"VorLink Desktop is the desktop console of a push-to-talk-over-cellular service.
A dispatcher signs in with the customer's account and talks to the radio
terminals of a talk group by push-to-talk, manages terminals and talk groups,
sees the terminals on a map, sends them task messages and plays back the
group recordings.

The package also holds vorlink-talk, a headless talk client for scripts and
tests, and vorlink-sim, a simulated service for demonstrations and training,
with a systemd user unit for it (not enabled).")
# The installed tree mirrors the install rules exactly: the programs find their plug-in folder
# relative to their own, so the prefix of the tree and of the package must agree.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries the programs, plug-ins and modules link: computed by dpkg-shlibdeps from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no linker sees but a working console needs; added to the computed list. (Qt's X11 platform
# plug-in ships in libqt6gui6, and the web engine's helper process, libqt6webenginecore6-bin, comes
# with the engine's own shlibs: both are in the computed list.)
set(vorlink_runtime_depends
  # vorlink-sim keeps its data in SQLite through Qt's SQL driver plug-in.
  libqt6sql6-sqlite
  # The keychain library opens libsecret at run time to keep the password digest and session.
  libsecret-1-0)
list(JOIN vorlink_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(vorlink_runtime_recommends
  # A Secret Service that keeps the secrets; without one nothing secret is stored.
  gnome-keyring
  # A sound server for the playback and capture plug-ins (PipeWire desktops serve the same API).
  "pulseaudio | pipewire-pulse")
list(JOIN vorlink_runtime_recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
# The Chinese screens need a font with Chinese characters.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS fonts-noto-cjk)
include(CPack)
