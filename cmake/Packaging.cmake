# The Debian package: `cpack -G DEB` in a build folder writes quillmark_VERSION_ARCH.deb, which
# a technician installs on every machine of a room with `apt install ./quillmark_*.deb`. The
# libraries it needs are found by dpkg-shlibdeps from the programs themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_CONTACT "Quillmark support <support@quillmark.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multiple-choice quiz game for classrooms")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A teacher hosts a game on the school network and the students' devices join
it; the first student to answer takes the question. Alone, a student plays
levels with lives. The teacher makes question files and reads reports, in
English and Arabic. It works offline, with no server anywhere.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillmark.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Noto draws Arabic best; without it DejaVu draws it. xdg-utils opens the web and e-mail links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
