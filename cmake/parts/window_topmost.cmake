# The X11 keep-on-top helper talks xcb directly.
pkg_check_modules(VANTOR_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(vantor_lib PUBLIC PkgConfig::VANTOR_XCB)
