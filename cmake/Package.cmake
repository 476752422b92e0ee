# The Debian package: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr makes
# brindle_<version>_amd64.deb from the install rules (./build.sh package does all of it).

# Debian's own files for the package: the copyright notice and the changelog, compressed as
# dpkg expects (gzip -9n, so the same text gives the same bytes).
set(debian_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/brindle)
set(changelog_gz ${CMAKE_BINARY_DIR}/data/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${CMAKE_BINARY_DIR}/data/changelog
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/data/changelog
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${changelog_gz} DESTINATION ${debian_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindle)
set(CPACK_PACKAGE_VENDOR "Tarvo Software")
set(CPACK_PACKAGE_CONTACT "Tarvo Software <support@brindle-unzip.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZIP extractor that asks as little as possible")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # brindle_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brindle-unzip.example/")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindle is the program to reach for when a download arrives as a .zip and
you just want its contents, or want the program inside it installed. Pick
the archive, press UnZIP!, and Brindle opens the folder with the files or
starts the installer it found, after asking.
.
A simple window shows one archive and three options; an advanced window
lists the entries and extracts all or only the selected ones. Every ZIP
compression method in use is read (Deflate, Deflate64, BZip2, LZMA, XZ,
Zstandard, PPMd and the old Implode, Shrink and Reduce), with ZIP64 and
traditional and AES encryption; archives with a damaged directory are
recovered.
.
brindle-unzip is a command-line extractor with the options of unzip.")
# The libraries come from dpkg-shlibdeps; the Qt platform plugins are loaded at run time, so no
# library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils, qt6-xdgdesktopportal-platformtheme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
