# The recorded voice: its units (DIFONES2.IND, DIFONES2.DIF), rules and aliases.
# Made at build time into the diphone folder of the data root from the rule
# and alias sources in data/, the words of the Debian word list (whose unit
# names the voice must hold) and espeak-ng; made again when the tool, the
# sources or the word list change.  Never committed.
add_executable(make_recorded_voice make_recorded_voice.cpp recorded_voice_units.cpp)
target_link_libraries(make_recorded_voice ouvino voice_tools)

set(RECORDED_VOICE_RULES ${CMAKE_SOURCE_DIR}/data/regras.rgr)
set(RECORDED_VOICE_ALIASES ${CMAKE_SOURCE_DIR}/data/recorded_voice_aliases.exc)
set(RECORDED_VOICE_WORDS /usr/share/dict/brazilian)
set(DIPHONES_DIR ${CMAKE_BINARY_DIR}/c/lumio/som/difones)
set(RECORDED_VOICE_STAMP ${CMAKE_BINARY_DIR}/recorded_voice.stamp)
if(NOT EXISTS ${RECORDED_VOICE_WORDS})
  message(WARNING "${RECORDED_VOICE_WORDS} not found (scripts/deps installs wbrazilian): the recorded voice cannot be made")
  return()
endif()
# The folder is made anew: a unit the rules no longer name leaves no trace.
add_custom_command(OUTPUT ${RECORDED_VOICE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DIPHONES_DIR}
  COMMAND make_recorded_voice ${RECORDED_VOICE_RULES} ${RECORDED_VOICE_ALIASES} ${RECORDED_VOICE_WORDS} ${DIPHONES_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${RECORDED_VOICE_STAMP}
  DEPENDS make_recorded_voice ${RECORDED_VOICE_RULES} ${RECORDED_VOICE_ALIASES} ${RECORDED_VOICE_WORDS}
  VERBATIM
  COMMENT "Making the recorded voice's units from espeak-ng")
add_custom_target(recorded_voice ALL DEPENDS ${RECORDED_VOICE_STAMP})

if(FITAGRAV_EXTRAS)
  # How well the voice is understood, against espeak-ng, with its sentences
  # as wave files: cmake --build . --target recorded_voice_quality_report
  add_executable(recorded_voice_quality recorded_voice_quality.cpp)
  target_link_libraries(recorded_voice_quality ouvino voice_tools)
  add_custom_target(recorded_voice_quality_report
    COMMAND recorded_voice_quality ${CMAKE_BINARY_DIR}/c ${CMAKE_SOURCE_DIR}/bench/pt_br_sentences.txt
            ${CMAKE_BINARY_DIR}/recorded_voice_quality
    DEPENDS recorded_voice recorded_voice_quality USES_TERMINAL VERBATIM)
endif()

# The unit tests speak with the voice and measure its coverage.
if(TARGET unit_tests)
  add_dependencies(unit_tests recorded_voice)
  target_compile_definitions(unit_tests PRIVATE RECORDED_VOICE_WORDS="${RECORDED_VOICE_WORDS}"
                             MAKE_RECORDED_VOICE_BINARY="$<TARGET_FILE:make_recorded_voice>"
                             RECORDED_VOICE_RULES="${RECORDED_VOICE_RULES}"
                             RECORDED_VOICE_ALIASES="${RECORDED_VOICE_ALIASES}")
endif()
