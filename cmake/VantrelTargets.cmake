# One static library per subsystem folder of src/, built from every source file in that
# folder (subfolders included), so adding a file needs no change here.
#   vantrel_add_subsystem(NAME message DEPS vantrel_app PkgConfig::ICU)
function(vantrel_add_subsystem)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(target vantrel_${ARG_NAME})
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$|\\.ui$|\\.qrc$")
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC Qt6::Core ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE Qt6::Core ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per tests/ folder, registered with CTest.
#   vantrel_add_test_suite(NAME message LIBS vantrel_message [GUI])
function(vantrel_add_test_suite)
  cmake_parse_arguments(ARG "GUI" "NAME" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  set(target test_${ARG_NAME})
  add_executable(${target} ${sources})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE vantrel_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE vantrel_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} vantrel_test_support GTest::gtest GTest::gmock Qt6::Test)
  # The code under test loads the program's MIME module from the build tree.
  add_dependencies(${target} vantrel_mime)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTREL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               TIMEOUT 300)
endfunction()
