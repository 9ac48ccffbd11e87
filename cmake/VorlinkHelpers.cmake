set(VORLINK_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "QT_LOGGING_RULES=qt.qpa.*=false"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "VORLINK_PLUGIN_PATH=${CMAKE_BINARY_DIR}/bin"
  "VORLINK_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")

# vorlink_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [DISPLAY])
# One Qt Test executable registered with CTest. DISPLAY tests run under Xvfb instead of the
# offscreen platform (the test command provides the display). They run one at a time: they share
# the server's keyboard focus, pointer and key grabs (a global push-to-talk key grabbed by one
# is a conflict for another, a faked key goes to whichever window has the focus).
function(vorlink_add_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE vorlink_compile_settings Qt6::Test ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env ${VORLINK_TEST_ENV} ${T_ENV})
  if(T_DISPLAY)
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    list(APPEND env "QT_QPA_PLATFORM=xcb")
    list(APPEND T_LABELS display)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(T_DISPLAY)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK x_display)
  endif()
endfunction()

# Runs an existing test executable a second time on the X server of the test command
# (a real xcb window, no window manager), for behaviour the offscreen platform cannot show.
function(vorlink_add_display_variant name)
  set(env ${VORLINK_TEST_ENV})
  list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
  list(APPEND env "QT_QPA_PLATFORM=xcb")
  add_test(NAME ${name}_xcb COMMAND ${name})
  set_tests_properties(${name}_xcb PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS display RESOURCE_LOCK x_display)
endfunction()
