# The Mono interoperability peer (Peer.cs compiled as the assembly "Quillmark"), shared by the
# peer tests and the benchmark. Sets QM_MONO_EXE and QM_PEER_EXE in the including scope (both
# empty when Mono is not installed) and QM_STRUCT_PEER_EXE, the same peer with Player_data declared
# as a struct, and defines the target qm_mono_peer once.
find_program(QM_MCS mcs)
find_program(QM_MONO mono)
set(QM_MONO_EXE "")
set(QM_PEER_EXE "")
set(QM_STRUCT_PEER_EXE "")
if(QM_MCS AND QM_MONO)
  set(QM_MONO_EXE ${QM_MONO})
  set(QM_PEER_EXE ${PROJECT_BINARY_DIR}/peer/Quillmark.exe)
  # Its own folder: the assembly must be named "Quillmark" too.
  set(QM_STRUCT_PEER_EXE ${PROJECT_BINARY_DIR}/peer-structs/Quillmark.exe)
  if(NOT TARGET qm_mono_peer)
    add_custom_command(
      OUTPUT ${QM_PEER_EXE}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/peer
      COMMAND ${QM_MCS} -nologo -warnaserror -out:${QM_PEER_EXE} ${CMAKE_CURRENT_LIST_DIR}/Peer.cs
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Peer.cs
      COMMENT "Compiling the Mono peer")
    add_custom_command(
      OUTPUT ${QM_STRUCT_PEER_EXE}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/peer-structs
      COMMAND ${QM_MCS} -nologo -warnaserror -define:VALUE_PLAYERS -out:${QM_STRUCT_PEER_EXE}
              ${CMAKE_CURRENT_LIST_DIR}/Peer.cs
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Peer.cs
      COMMENT "Compiling the Mono peer with players as structs")
    add_custom_target(qm_mono_peer ALL DEPENDS ${QM_PEER_EXE} ${QM_STRUCT_PEER_EXE})
  endif()
else()
  message(STATUS "mcs or mono not found: the Mono peer tests will be skipped")
endif()
