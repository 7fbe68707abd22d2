# The recordings of the letters folder and of the program's messages.
# Made at build time from data/recordings.txt, the character names and
# espeak-ng into the data root ("c:" is the folder "c" beside the programs);
# made again when the tool or the list change.  Never committed.
add_executable(make_recordings make_recordings.cpp)
target_link_libraries(make_recordings ouvino voice_tools)

set(RECORDINGS_LIST ${CMAKE_SOURCE_DIR}/data/recordings.txt)
set(LETTERS_DIR ${CMAKE_BINARY_DIR}/c/lumio/som/letras)
set(MESSAGES_DIR ${CMAKE_BINARY_DIR}/c/lumio/som/rotela)
set(RECORDINGS_STAMP ${CMAKE_BINARY_DIR}/recordings.stamp)
# The folders are made anew: a name dropped from the list leaves no file.
add_custom_command(OUTPUT ${RECORDINGS_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LETTERS_DIR} ${MESSAGES_DIR}
  COMMAND make_recordings ${RECORDINGS_LIST} ${LETTERS_DIR} ${MESSAGES_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${RECORDINGS_STAMP}
  DEPENDS make_recordings ${RECORDINGS_LIST}
  VERBATIM
  COMMENT "Recording the letters, words and messages with espeak-ng")
add_custom_target(recordings ALL DEPENDS ${RECORDINGS_STAMP})

# The unit tests check the generated folders.
if(TARGET unit_tests)
  add_dependencies(unit_tests recordings)
  target_compile_definitions(unit_tests PRIVATE RECORDINGS_LETTERS="${LETTERS_DIR}"
                             RECORDINGS_MESSAGES="${MESSAGES_DIR}")
endif()
