# The Debian package, built by scripts/package.sh with CPack: the files of `cmake --install`
# under /usr, stripped, depending on the libraries the program links (found by dpkg-shlibdeps)
# and on Qt's Japanese texts for its standard dialogs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME usergrouplist)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${UGL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lists the users and groups of a Windows domain")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop tool for administrators (Japanese interface) that lists the user
 accounts and groups of a Windows domain, read from its directory over LDAP,
 or of this computer, and shows who belongs to which group. It saves the user
 list as tab-separated text and the group membership as a CSV matrix, also
 without a window for scheduled audits.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Kerberos logons to a directory and the Japanese font of the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsasl2-modules-gssapi-mit, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
