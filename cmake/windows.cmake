# What the Windows build takes from Debian's packages of the build host:
# GoogleTest from its sources (/usr/src/googletest), and the header-only
# JSON and CLI11 libraries through folders that hold only them (the host's
# /usr/include must not stand before MinGW's headers).
set(TEVRAK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
if(EXISTS ${TEVRAK_GTEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${TEVRAK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gmock gtest_main gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
endif()

function(tevrak_host_headers target folder)
  set(dir ${CMAKE_BINARY_DIR}/host-headers/${target})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers SYSTEM INTERFACE ${dir})
endfunction()
tevrak_host_headers(nlohmann_json nlohmann)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)
tevrak_host_headers(CLI11 CLI)
add_library(CLI11::CLI11 ALIAS CLI11_headers)
set(CLI11_FOUND TRUE)

# GCC 12 takes std::string's operator+ for an overlapping memcpy at -O2 and
# above (GCC bug 105329): a false warning.
add_compile_options(-Wno-restrict)
