# What `cmake --install` puts where: the programs in bin/, the content in share/quillmark (the
# game finds it from its own folder, so no variable is needed), and the desktop's launcher, icons,
# AppStream metadata and man pages. The fonts come from the system (fonts-dejavu-core).
include(GNUInstallDirs)

install(TARGETS quillmark quillmark-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmark)

# Debian's place for the licence of what the package holds.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmark)

set(QM_APP_ID example.quillmark.Quillmark)
set(QM_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${QM_PACKAGING}/${QM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${QM_PACKAGING}/${QM_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${QM_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${QM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QM_PACKAGING}/icons/quillmark.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${QM_PACKAGING}/icons/quillmark-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillmark.png)
endforeach()

# Man pages written from the programs' --help by the build, so they never fall behind it.
set(QM_MAN_DIR ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${QM_MAN_DIR})
set(QM_MAN_PAGES)
foreach(page quillmark:6 quillmark-cli:1)
  string(REPLACE ":" ";" page ${page})
  list(GET page 0 program)
  list(GET page 1 section)
  set(out ${QM_MAN_DIR}/${program}.${section})
  add_custom_command(
    OUTPUT ${out} ${out}.gz
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/man_page.sh $<TARGET_FILE:${program}>
            ${QM_PACKAGING}/man/${program}.${section}.in ${out} ${PROJECT_VERSION} ${QM_RELEASE_DATE}
    COMMAND gzip -9nf -k ${out}
    DEPENDS ${program} ${QM_PACKAGING}/man/${program}.${section}.in ${PROJECT_SOURCE_DIR}/cmake/man_page.sh
    COMMENT "Man page of ${program} from its --help"
    VERBATIM)
  install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND QM_MAN_PAGES ${out})
endforeach()
add_custom_target(qm_man_pages ALL DEPENDS ${QM_MAN_PAGES})
