# The one version of every program, the package, the man pages and the AppStream release:
# project(... VERSION ...) in the top CMakeLists.txt. Programs include "quillmark_version.h".
# The release's date goes with it (AppStream, man pages): change both together.
set(QM_RELEASE_DATE 2026-12-24)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/quillmark_version.h
               @ONLY)
add_library(qm_version INTERFACE)
target_include_directories(qm_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
