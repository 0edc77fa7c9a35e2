# The Debian package: `cpack -G DEB` in a build tree (tools/package.sh does it all).
# Its dependencies come from dpkg-shlibdeps, so they name exactly the shared
# libraries the programs link against, with the versions this build needs.
set(CPACK_PACKAGE_NAME kivobsl)
set(CPACK_PACKAGE_VENDOR "Vazavad")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for SDI-12 digital sensors")
set(CPACK_PACKAGE_DESCRIPTION
    "KivoBSL updates the firmware of the maker's SDI-12 digital sensors through a Pravik\n"
    "hand-held reader or a Sorvel Comm Device on a serial port, keeping the sensor's\n"
    "address, serial number and calibrations. It brings a desktop program (kivobsl),\n"
    "a command-line front end for scripts (kivobsl-cli) and a simulated device for\n"
    "trying it without hardware (kivobsl-sim).")
set(CPACK_PACKAGE_CONTACT "KivoBSL developers <kivobsl@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
