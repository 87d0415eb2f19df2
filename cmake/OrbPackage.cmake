# The Debian package: cpack -G DEB in a build directory (./scripts/package builds a release
# and packs it). It holds the stripped orb, the gzipped manual page, the README, the
# changelog and copyright file of packaging/debian and, under
# share/doc/orb/examples, a logrotate file for ORB.LOG, a systemd service and timer for the
# nightly commands with their environment file, the sysusers line of their user and the
# wrapper that runs the DOS sender under DOSBox.

set(ORB_MANUAL_GZ ${CMAKE_BINARY_DIR}/orb.1.gz)
add_custom_command(
  OUTPUT ${ORB_MANUAL_GZ}
  COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/doc/orb.1 ${ORB_MANUAL_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/orb.1
  VERBATIM)
add_custom_target(orb_manual_gz ALL DEPENDS ${ORB_MANUAL_GZ})
install(FILES ${ORB_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's changelog (Debian's format, gzipped) and its copyright file.
set(ORB_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${ORB_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
          ${ORB_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(orb_changelog_gz ALL DEPENDS ${ORB_CHANGELOG_GZ})

install(FILES README.md ${ORB_CHANGELOG_GZ} packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
          packaging/examples/orb-nightly.service
          packaging/examples/orb-nightly.timer
          packaging/examples/orb.default
          packaging/examples/orb.logrotate
          packaging/examples/orb.sysusers
          packaging/examples/herald-dosbox
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KESTREL Utility Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "sysop's utility for a WWIV BBS on the KESTREL file network")
# Lines of the long description stay under 80 characters (lintian).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "ORB requests file lists, keys and files from other KESTREL nodes,\n"
       "sends files and the BBS's own file list, manages file distribution\n"
       "lists and configures the receive-side handlers, in pull-down menus\n"
       "or unattended from the command line. It reads and writes the BBS's\n"
       "DOS files byte for byte.")
# The project's own address, no person's: the owner replaces it with the real contact.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ORB developers <orb-devel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "logrotate, systemd")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(ORB_BUILD_TESTS)
  add_test(NAME PackageBuildsAndPassesItsChecks
           COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/package_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:make_demo_bbs>)
  set_tests_properties(PackageBuildsAndPassesItsChecks PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  if(ORB_RELEASE_DIR)
    add_test(NAME release/PackageBuildsAndPassesItsChecks
             COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/package_test.sh ${ORB_RELEASE_DIR}
                     ${ORB_RELEASE_DIR}/fixture/make_demo_bbs)
    set_tests_properties(release/PackageBuildsAndPassesItsChecks
                         PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS release)
  endif()
endif()
