# wendlark_add_test(<name> SOURCES ... [FLOORS ...] [LIBS ...] [LABELS ...] [TIMEOUT <s>]
#                   [RUNS <program>...] [SERIAL] [SLOW])
#
# One Qt Test executable per area, registered with CTest. It links the floors it tests, by folder
# name (a geometry test names geometry; the floors below come along), so a test of a lower floor
# neither builds nor links anything above it.
#
# It runs with the offscreen platform so that no test needs a display unless it starts an X server
# itself, with the phone's server of every application it runs kept to loopback and never
# advertised, and no product web service named from outside, so no application under test asks
# the network.
#
# A test with no LABELS that runs neither the application, another application's window nor the
# relay program (the unit, engine and daemon tests) is labelled `quick` too, unless it says SLOW:
# `ctest -L quick` is the short run beside the whole suite.
#
# RUNS names the built programs the test starts, each built first and its path handed to the test:
# app (APP_PATH, and DAEMON_PATH for the daemon it starts), daemon (DAEMON_PATH), relay
# (RELAY_PROGRAM), peer (PEER_PATH, another application's window); ARTIFACTS_DIR is where such a
# test leaves its screenshots. SERIAL runs it alone: a busy moment hurts an application's start-up.
set(wendlark_test_programs
  "app:wendlark:APP_PATH"
  "app:wendlarkd:DAEMON_PATH"
  "daemon:wendlarkd:DAEMON_PATH"
  "relay:wendlark-relay:RELAY_PROGRAM"
  "peer:wendlark_x11_peer:PEER_PATH")

# The long runners start first (their usual seconds as their cost), so that the parallel part ends
# on short tests rather than on one long test on an idle machine: a clean checkout has no timings
# of its own for ctest to order by. Tests added without this function set theirs where they are.
set(wendlark_test_costs
  tst_layer_shell_outputs:240 tst_mobile_page_relay:100 tst_appdelegate:90 tst_layer_shell_kwin:85
  tst_panel_onscreen_x11:70 tst_layer_shell_moving_kwin:70 tst_panel_x11:65
  tst_layer_shell_keys_kwin:60 tst_layer_shell_recording_kwin:60 tst_mobile_page_device:50 tst_daemon_limits:40
  tst_layer_shell_moving:40 tst_layer_shell_recording:35 tst_app_instance_x11:35 tst_abuse:35 tst_app_stopped_daemon:35
  tst_mutter_session:35 tst_relay_server:30 tst_relay_client:30 tst_platform_x11:25
  tst_layer_shell_sway:25 tst_layer_shell_splash_kwin:25)

function(wendlark_add_test name)
  cmake_parse_arguments(T "SERIAL;SLOW" "TIMEOUT" "SOURCES;FLOORS;LIBS;LABELS;RUNS" ${ARGN})
  set(runs_a_window ${T_RUNS})
  list(FILTER runs_a_window INCLUDE REGEX "^(app|peer|relay)$")
  if(NOT T_LABELS AND NOT runs_a_window AND NOT T_SLOW)
    set(T_LABELS quick)
  endif()
  add_executable(${name} ${T_SOURCES})
  list(TRANSFORM T_FLOORS PREPEND wendlark_)
  target_link_libraries(${name} PRIVATE Qt6::Test wendlark_test_support ${T_FLOORS} ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;WENDLARK_REMOTE_LOOPBACK=1;WENDLARK_SERVICE_URL=;QT_LOGGING_RULES=com.wendlark.*.debug=false;WENDLARK_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts")
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  foreach(row ${wendlark_test_costs})
    if(row MATCHES "^${name}:([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(program ${T_RUNS})
    set(known FALSE)
    foreach(row ${wendlark_test_programs})
      string(REPLACE ":" ";" fields "${row}")
      list(GET fields 0 word)
      list(GET fields 1 target)
      list(GET fields 2 macro)
      if(word STREQUAL program)
        set(known TRUE)
        add_dependencies(${name} ${target})
        target_compile_definitions(${name} PRIVATE ${macro}="$<TARGET_FILE:${target}>")
      endif()
    endforeach()
    if(NOT known)
      message(FATAL_ERROR "${name}: RUNS ${program} names no program (app, daemon, relay, peer)")
    endif()
  endforeach()
  if(T_RUNS)
    target_compile_definitions(${name} PRIVATE ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/artifacts")
  endif()
endfunction()
