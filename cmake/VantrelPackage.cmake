# The Debian package: `cpack -G DEB` in the build folder makes vantrel_VERSION_ARCH.deb from
# the `cmake --install` layout. dpkg-shlibdeps finds the libraries the program links; the Qt
# plug-ins it loads at run time (the SQLite driver, the SVG icon engine) are named by hand.
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Holmvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watches POP3 mailboxes and erases unwanted mail on the server")
set(CPACK_PACKAGE_CONTACT "Holmvane <support@holmvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-translations-l10n")
include(CPack)
