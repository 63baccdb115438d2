# The Debian package of both programs: "cpack -G DEB" in the build folder makes
# dvel_VERSION_ARCH.deb from what "cmake --install" installs, into /usr. Its dependencies are
# read from the programs' libraries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME dvel)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Desktop VEL developers <dvel@quorvane.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The windows draw their texts with it when the system has no other font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "desktop companion of a handheld page organiser
Desktop VEL keeps pages: records built on page templates with typed fields
at fixed positions (notes, a diary, task lists, timesheets). It draws and
edits them, synchronises them with the handheld, and backs up and restores
the databases of both sides.
.
The package holds the desktop program, dvel, and velctl, its command-line
companion for scripting and headless work.")
include(CPack)
