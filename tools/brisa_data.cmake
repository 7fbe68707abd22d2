# Brisa's language files (rules, exceptions, abbreviations, prosody), copied
# from data/ beside the voice at build time: the engine's data folder
# defaults to the folder of the registered voice, ${VOICE_DIR}.  Never
# committed.
set(BRISA_DATA_FILES portug.nrl portug.exc portug.abr portug.pro)
set(BRISA_DATA_OUTPUTS)
foreach(name ${BRISA_DATA_FILES})
  add_custom_command(OUTPUT ${VOICE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VOICE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/${name} ${VOICE_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${name}
    VERBATIM)
  list(APPEND BRISA_DATA_OUTPUTS ${VOICE_DIR}/${name})
endforeach()
add_custom_target(brisa_data ALL DEPENDS ${BRISA_DATA_OUTPUTS})

# The unit tests read the installed files, the voice's diphone list and the
# word list the rules are tried on.
set(BRISA_WORDS /usr/share/dict/brazilian)
if(TARGET unit_tests)
  add_dependencies(unit_tests brisa_data voice)
  target_compile_definitions(unit_tests PRIVATE BRISA_DATA_DIR="${VOICE_DIR}" BRISA_WORDS="${BRISA_WORDS}"
                             BRISA_PHONEME_SET="${PHONEME_SET}")
endif()

if(FITAGRAV_EXTRAS)
  # How the rules agree with espeak-ng on a fixed sample of the word list:
  # cmake --build . --target rules_agreement_report.  The tests hold them to
  # the goals (90 % of the phonemes, 95 % of the stresses; under a second).
  add_executable(rules_agreement rules_agreement.cpp)
  target_link_libraries(rules_agreement ouvino voice_tools)
  set(RULES_AGREEMENT_ARGS ${VOICE_DIR}/portug.nrl ${VOICE_DIR}/portug.exc ${PHONEME_SET} ${BRISA_WORDS})
  add_custom_target(rules_agreement_report
    COMMAND rules_agreement ${RULES_AGREEMENT_ARGS}
    DEPENDS brisa_data rules_agreement USES_TERMINAL VERBATIM)
  if(FITAGRAV_TESTS AND EXISTS ${BRISA_WORDS})
    add_test(NAME rules_agreement COMMAND rules_agreement ${RULES_AGREEMENT_ARGS} --check)
  endif()

  # How well the engine is understood, speaking the sentence set to wave files
  # in build/brisa_quality: cmake --build . --target brisa_quality_report.  The
  # tests ask for every sentence recognised (a few seconds).
  add_executable(brisa_quality brisa_quality.cpp)
  target_link_libraries(brisa_quality ouvino voice_tools)
  target_compile_definitions(brisa_quality PRIVATE MBROLA_LIBRARY="$<TARGET_FILE:mbrola>")
  add_dependencies(brisa_quality mbrola)
  set(BRISA_QUALITY_ARGS ${VOICE_DIR} ${CMAKE_SOURCE_DIR}/bench/pt_br_sentences.txt ${CMAKE_BINARY_DIR}/brisa_quality)
  add_custom_target(brisa_quality_report
    COMMAND brisa_quality ${BRISA_QUALITY_ARGS} --misses
    DEPENDS brisa_data voice brisa_quality USES_TERMINAL VERBATIM)
  if(FITAGRAV_TESTS)
    add_test(NAME brisa_quality COMMAND brisa_quality ${BRISA_QUALITY_ARGS} --check)
    set_tests_properties(brisa_quality PROPERTIES TIMEOUT 120)
  endif()
endif()
