# Every outside library comes from Debian's -dev packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# Tests keep their windows readable under other windows of the shared virtual display.
pkg_check_modules(XCOMPOSITE REQUIRED IMPORTED_TARGET xcomposite)
# Tests press real keys on a display of their own to try a keyboard layout.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl glx)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(MAD REQUIRED IMPORTED_TARGET mad)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
find_package(JPEG REQUIRED)
# The update client reads the signer certificates of a downloaded installer's signature.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
