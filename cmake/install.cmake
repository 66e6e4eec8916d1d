# What `cmake --install` and the Debian package put on a laboratory PC:
# the programs of TEVRAK_PROGRAMS in bin/, stripped, a manual page for each
# (man/<program>.1) in share/man/man1, the sample dorel.SAV and the default
# tivan.sav in share/tevrak/, the README, BENCHMARKS.md and docs/ (the
# guides, the journal's format, the sample files and plots) in
# share/doc/tevrak/ with the package's copyright and changelog. Tests,
# benchmarks and fuzz targets stay in the build.
include(GNUInstallDirs)

set(TEVRAK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tevrak)
set(TEVRAK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tevrak)

# The build keeps its debugging symbols; a laboratory PC gets programs a
# tenth of their size, also from a plain `cmake --install`.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS ${TEVRAK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/dorel.SAV data/tivan.sav DESTINATION ${TEVRAK_DATA_DIR})
# The documents' links to one another and to docs/ hold in the installed
# tree as in the sources. The ZIP's README.txt is filled in with the
# version, as in the ZIP.
install(FILES README.md BENCHMARKS.md packaging/copyright DESTINATION ${TEVRAK_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${TEVRAK_DOC_DIR}/docs PATTERN windows/README.txt EXCLUDE)
configure_file(docs/windows/README.txt ${CMAKE_BINARY_DIR}/docs-windows/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/docs-windows/README.txt DESTINATION ${TEVRAK_DOC_DIR}/docs/windows)

# The pages of the build folder name the sample files and the docs of the
# sources: man -l build/man/brolix.1.
function(tevrak_build_pages)
  set(TEVRAK_VERSION ${PROJECT_VERSION})
  set(TEVRAK_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
  set(TEVRAK_DOC_DIR ${PROJECT_SOURCE_DIR})
  foreach(program ${TEVRAK_PROGRAMS})
    configure_file(man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
  endforeach()
endfunction()
tevrak_build_pages()

# The pages name the folder of the sample files, which is known only when
# installing (--prefix, or /usr in the package); they are filled in then,
# in a folder of their own for each install so that two at once do not
# share one. gzip -n: no time stamp, the same package every time.
install(CODE "
  set(data_dir \"${TEVRAK_DATA_DIR}\")
  if(NOT IS_ABSOLUTE \"\${data_dir}\")
    set(data_dir \"\${CMAKE_INSTALL_PREFIX}/\${data_dir}\")
  endif()
  set(doc_dir \"${TEVRAK_DOC_DIR}\")
  if(NOT IS_ABSOLUTE \"\${doc_dir}\")
    set(doc_dir \"\${CMAKE_INSTALL_PREFIX}/\${doc_dir}\")
  endif()
  string(RANDOM LENGTH 12 run)
  set(pages \"${CMAKE_BINARY_DIR}/man-\${run}\")
  set(TEVRAK_VERSION \"${PROJECT_VERSION}\")
  set(TEVRAK_DATA_DIR \"\${data_dir}\")
  set(TEVRAK_DOC_DIR \"\${doc_dir}\")
  foreach(program ${TEVRAK_PROGRAMS})
    configure_file(\"${PROJECT_SOURCE_DIR}/man/\${program}.1\" \"\${pages}/\${program}.1\" @ONLY)
    execute_process(COMMAND gzip -9nf \"\${pages}/\${program}.1\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\"
         TYPE FILE FILES \"\${pages}/\${program}.1.gz\")
  endforeach()
  file(REMOVE_RECURSE \"\${pages}\")
")

# cpack -G DEB
set(CPACK_PACKAGE_NAME tevrak)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "susceptibility measurement with Zentrograph bridges (brolix, tivan, susdata)")
set(CPACK_PACKAGE_DESCRIPTION "brolix and tivan are text-mode programs of a rock-magnetism laboratory.
They read the QMB-5R, QMB-5, QMB-4, QMB-4W and QMF-5 susceptibility
bridges over an RS-232 line, or take readings typed in, and keep bulk and
mass susceptibilities in fixed-record text files (.SUS, .SU1, .SU3).
brolix is menu driven; tivan follows specimens through a
demagnetization. bridgesim plays any of the bridges on a
pseudo-terminal. susdata writes the results of the data files as CSV,
Excel workbooks, MagIC tables and plots.")
set(TEVRAK_PACKAGE_MAINTAINER "Rock-magnetism laboratory <root@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEVRAK_PACKAGE_MAINTAINER}")
# Debian's changelog of the package, compressed where Debian keeps it.
configure_file(packaging/changelog.Debian ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
                   COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/changelog.Debian
                   DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${TEVRAK_DOC_DIR})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# "|lp" as TEVRAK_PRN prints through CUPS.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
set(CPACK_STRIP_FILES ON)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What the programs link, named by hand (dpkg-shlibdeps comes with dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6, libcairo2, libxlsxwriter4")
endif()
include(CPack)
