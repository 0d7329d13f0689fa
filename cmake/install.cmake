# The installed files, and the Debian package of them:
#   cd build && cpack -G DEB
include(GNUInstallDirs)

set(QUOLT_CONTACT "Quolt developers <quolt@example.org>")

install(TARGETS quolt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The machine-readable copyright file of the package, made from LICENSE so
# that the licence's text lives in one place.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quolt_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" quolt_notice "${quolt_licence}")
set(quolt_holders "${CMAKE_MATCH_1}")
string(FIND "${quolt_licence}" "Permission is hereby granted" quolt_terms_start)
string(SUBSTRING "${quolt_licence}" ${quolt_terms_start} -1 quolt_terms)
string(STRIP "${quolt_terms}" quolt_terms)
string(REPLACE "\n\n" "\n.\n" quolt_terms "${quolt_terms}")
string(REPLACE "\n" "\n " quolt_terms "${quolt_terms}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quolt
Upstream-Contact: ${QUOLT_CONTACT}

Files: *
Copyright: ${quolt_holders}
License: Expat

License: Expat
 ${quolt_terms}
")

# The manual page and the release history, compressed as Debian keeps them
# (gzip -n: no name and no time stamp in the header, so that the same
# source gives the same bytes).
find_program(QUOLT_GZIP gzip REQUIRED)
set(quolt_compressed)
foreach(pair "doc/quolt.1;quolt.1" "NEWS;changelog")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_BINARY_DIR}/${name}
    COMMAND ${QUOLT_GZIP} -9nf ${PROJECT_BINARY_DIR}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND quolt_compressed ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(quolt_documents ALL DEPENDS ${quolt_compressed})

install(FILES ${PROJECT_BINARY_DIR}/quolt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The shell completions, where each shell looks for the ones packages bring.
install(FILES completions/quolt.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quolt)
install(FILES completions/_quolt DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completions/quolt.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_PACKAGE_NAME quolt)
# The version the program names itself by (quolt --version, the screens),
# not the project's three-part form of it.
set(CPACK_PACKAGE_VERSION 1.04)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scramble and unscramble files with a password")
# Lines of at most 80 columns, as the package's description is shown.
set(CPACK_PACKAGE_DESCRIPTION
    "A rebuild for Linux terminals of a PC utility that shifts every byte of a
file by an amount derived from a password, with its menu, its command line
and the same bytes, and a command line in the manner of Linux tools.
It scrambles; it does not encrypt.")
set(CPACK_PACKAGE_CONTACT "${QUOLT_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
find_program(QUOLT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUOLT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libtinfo6")
endif()
include(CPack)
