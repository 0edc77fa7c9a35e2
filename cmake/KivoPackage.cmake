# The Debian packages: `cpack -G DEB` in a build tree (tools/package.sh does it all).
# Two packages, so a production line's headless machine takes the command line without
# Qt: kivobsl-cli (kivobsl-cli and kivobsl-sim) and kivobsl (the window). Their
# dependencies come from dpkg-shlibdeps, so each names exactly the shared libraries its
# own programs link against, with the versions this build needs.
set(CPACK_PACKAGE_NAME kivobsl)
set(CPACK_PACKAGE_VENDOR "Vazavad")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KivoBSL developers <kivobsl@vazavad.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SOURCE kivobsl)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vazavad.example/kivobsl")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(KIVO_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_CLI_PACKAGE_NAME kivobsl-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kivobsl)
# The first line is the summary; the others are the long description, each under 80
# columns. One quoted text each: its line ends are the description's.
set(CPACK_COMPONENT_CLI_DESCRIPTION
"Firmware updater for SDI-12 digital sensors, command line
KivoBSL updates the firmware of the maker's SDI-12 digital sensors through a
Pravik hand-held reader or a Sorvel Comm Device on a serial port, keeping the
sensor's address, serial number and calibrations. This package holds the
command line for scripts and production lines (kivobsl-cli), which also reads
and writes the maker's data loggers' settings, and a simulated device for
trying it without hardware (kivobsl-sim). It needs no desktop libraries.")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
"Firmware updater for SDI-12 digital sensors, desktop program
KivoBSL updates the firmware of the maker's SDI-12 digital sensors through a
Pravik hand-held reader or a Sorvel Comm Device on a serial port, keeping the
sensor's address, serial number and calibrations. This package holds the
desktop program (kivobsl), which also checks for newer firmware and sends
feedback to the maker.")
include(CPack)
