# The installed layout and the Debian package.
#   cmake --install build [--prefix P]    bin/, lib/fitagrav/, share/fitagrav/c, man pages, menu entry
#   cpack -G DEB (in the build folder)    fitagrav_<version>_<arch>.deb
# The programs find their private libraries and taskkill in lib/fitagrav
# through a run path relative to themselves, and the data root in
# share/fitagrav/c beside bin/; nothing of the build folder goes along.
include(GNUInstallDirs)

# The programs look for these two beside their own folder (<prefix>/bin),
# so they keep their fixed names whatever GNUInstallDirs would choose.
set(FITAGRAV_PRIVATE_DIR lib/fitagrav)
set(FITAGRAV_DATA_ROOT share/fitagrav/c)

# The earlier build goes along beside the current one, with the same run
# path and the same data root.
set(FITAGRAV_PROGRAMS fitagrav rotela fitagrav-anterior rotela-anterior)
set_target_properties(${FITAGRAV_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/fitagrav")
set_target_properties(taskkill PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${FITAGRAV_PROGRAMS} RUNTIME DESTINATION bin)
install(TARGETS taskkill RUNTIME DESTINATION ${FITAGRAV_PRIVATE_DIR})
install(TARGETS tlsponte mbrola inpout32 ${FITAGRAV_MODULE_TARGETS} LIBRARY DESTINATION ${FITAGRAV_PRIVATE_DIR})

# The data root made by the build, but for its registry, which names the
# voice in the build folder: the installed one names the installed voice by
# its place on drive c:, so the tree may be moved or staged (DESTDIR).
install(DIRECTORY ${CMAKE_BINARY_DIR}/c/ DESTINATION ${FITAGRAV_DATA_ROOT}
        PATTERN registry.ini EXCLUDE)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/registry.ini DESTINATION ${FITAGRAV_DATA_ROOT}/windows)
install(FILES ${CMAKE_BINARY_DIR}/voice/br4 ${CMAKE_BINARY_DIR}/voice/portug.dfn
              ${CMAKE_BINARY_DIR}/voice/portug.nrl ${CMAKE_BINARY_DIR}/voice/portug.exc
              ${CMAKE_BINARY_DIR}/voice/portug.abr ${CMAKE_BINARY_DIR}/voice/portug.pro
        DESTINATION ${FITAGRAV_DATA_ROOT}/lumio/brisatts)

# Manual pages, the changelog and the menu entry with its icon.  Debian
# wants the pages and the changelog compressed to the maximum, without a
# time stamp (-n), so that two builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(PACKAGING_GZIPPED)
foreach(name fitagrav.1 rotela.1 changelog)
  add_custom_command(OUTPUT ${PACKAGING_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/${name} > ${PACKAGING_OUT}/${name}.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${name} VERBATIM)
  list(APPEND PACKAGING_GZIPPED ${PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(packaging_docs ALL DEPENDS ${PACKAGING_GZIPPED})
install(FILES ${PACKAGING_OUT}/fitagrav.1.gz ${PACKAGING_OUT}/rotela.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The earlier build's pages are links to the current ones, whose text
# describes both (a link, as Debian prefers to a page of its own).
file(MAKE_DIRECTORY ${PACKAGING_OUT})
foreach(name fitagrav rotela)
  file(CREATE_LINK ${name}.1.gz ${PACKAGING_OUT}/${name}-anterior.1.gz SYMBOLIC)
  install(FILES ${PACKAGING_OUT}/${name}-anterior.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The users' guide in Portuguese, where a user's documents are looked for.
install(FILES ${CMAKE_SOURCE_DIR}/LEIA-ME.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fitagrav.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fitagrav.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fitagrav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "fitagrav maintainers <maintainers@users.noreply.c-seed-a7da3bae.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our libraries lie in a subfolder of /usr/lib, where CPack also adds an
# ldconfig call the loader does not need (lintian warns; harmless).
# dpkg-shlibdeps must find our own libraries, which the programs need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# What the programs start or read at run time beyond their libraries: the
# recorder's ffmpeg, xdg-open for the documents EXECUTA opens, espeak-ng's
# voice data for the system voices.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils, espeak-ng-data")
# The system voices' service, the console window's font, the MIDI
# soundfont and the accessibility bus: features that fall back without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "speech-dispatcher, speech-dispatcher-espeak-ng, fonts-dejavu-core, timgm6mb-soundfont, at-spi2-core")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gravador agendado de streams, falado / spoken scheduled stream recorder")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Gravador de streams de áudio para pessoas cegas e de baixa visão: pergunta
a hora de início e de término, o link e o nome do arquivo, espera e grava
com o ffmpeg. Cada linha escrita é também falada. Inclui o rotela, o
interpretador da linguagem de comandos Rotela em que o gravador é escrito,
com a voz gravada embutida e o sintetizador Brisa para o português.

A scheduled audio stream recorder for blind and low-vision users: it asks
for the start and end times, the stream link and the file name, waits and
records with ffmpeg. Every line it writes is also spoken. Includes rotela,
the interpreter of the Rotela command language the recorder is written in,
with the built-in recorded voice and the Brisa Portuguese synthesizer.")
include(CPack)
