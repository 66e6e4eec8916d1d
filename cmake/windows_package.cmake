# The Windows build: brolix.exe and tivan.exe (built in brolix/ and tivan/),
# bridgesim.exe for their port SIM,
# susdata.exe without the subcommands whose libraries Debian has not for
# Windows, the tests under wine, and the ZIP of what a laboratory PC gets.
add_subdirectory(susdata)
add_subdirectory(sim)
if(GTest_FOUND)
  add_subdirectory(tests/wine)
endif()

install(TARGETS brolix tivan susdata bridgesim RUNTIME DESTINATION .)
install(FILES data/dorel.SAV data/tivan.sav DESTINATION .)
# Line ends as Notepad has always read them.
foreach(text README.txt GUIDE.txt)
  configure_file(docs/windows/${text} ${CMAKE_BINARY_DIR}/${text} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/${text} DESTINATION .)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tevrak)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME tevrak-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_THREADS 0)
include(CPack)
