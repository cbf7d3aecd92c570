# `cpack -G DEB` in a build folder makes the Debian package from the same
# install rules as `cmake --install`, so the two cannot drift apart. Its
# library dependencies come from the binaries (dpkg-shlibdeps); what the
# binaries do not name is listed here: the CJK font the interface is drawn
# in and Qt's own translations.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvexa)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_CONTACT "Orvane <packages@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "track how Baidu indexes your web sites")
set(CPACK_PACKAGE_DESCRIPTION
    "Talvexa asks the Baidu web search engine, for each of your domains, how many\n"
    "pages it has indexed in all and within the last day, week, month and year,\n"
    "how many pages link to the site and the date of its snapshot. It keeps each\n"
    "day's answers in a local encrypted store and shows the latest figures, each\n"
    "domain's daily history and a 30-day trend chart. A command line and a daily\n"
    "systemd user timer run the same batch without a window.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.orvane.example/talvexa/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
