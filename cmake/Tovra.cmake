# tovra_library(NAME DIR [DEPS ...]): a static library from every .cpp in DIR
# (not recursive; platform files live in their own folders).
# Each library owns one folder; tovra_write_layers() checks the includes of
# that folder against what the library links.
function(tovra_library name dir)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${dir})
  set_property(GLOBAL APPEND PROPERTY TOVRA_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY TOVRA_FOLDER_${name} ${folder})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()  # headers only, so far
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tovra_test(NAME DIR [DEPS ...]): one GoogleTest binary from every *_test.cpp in DIR.
function(tovra_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_fixture.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TOVRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TOVRA_SHARED_DATA="${CMAKE_SOURCE_DIR}/../shared/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TOVRA_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# Writes the library graph (target, folder, linked tovra targets) and checks
# the layering over it; called once every library is defined.
function(tovra_check_layers)
  get_property(libs GLOBAL PROPERTY TOVRA_LIBRARIES)
  set(text "")
  foreach(t IN LISTS libs)
    get_property(folder GLOBAL PROPERTY TOVRA_FOLDER_${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    set(line "${t} ${folder}")
    foreach(l IN LISTS links)
      if(l IN_LIST libs)
        string(APPEND line " ${l}")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DLAYERS=${CMAKE_BINARY_DIR}/layers.txt -DSRC=${CMAKE_SOURCE_DIR}/src
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${out}${err}")
  endif()
endfunction()
