# velkin_add_test(NAME name SOURCES ... [TIMEOUT seconds] [WINDOW_FREE])
# One test program per area, run once by ctest under its own name. WINDOW_FREE: linked without
# the windows and Qt Widgets, under a QCoreApplication.
function(velkin_add_test)
  cmake_parse_arguments(T "WINDOW_FREE" "NAME;TIMEOUT" "SOURCES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_WINDOW_FREE)
    target_link_libraries(${T_NAME} PRIVATE velkin_test_logic_support velkin_test_core_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE velkin_test_support velkin_test_main)
  endif()
  velkin_add_test_run(NAME ${T_NAME} TIMEOUT ${T_TIMEOUT} COMMAND ${T_NAME})
endfunction()

# velkin_add_test_run(NAME name COMMAND ... [TIMEOUT seconds] [ENVIRONMENT VAR=value ...])
# One ctest run of a test program: headless, with a pinned locale and time zone, plus the
# variables given.
function(velkin_add_test_run)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 900)
  endif()
  set(environment QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/Paris
                  VELKIN_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${T_ENVIRONMENT})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
