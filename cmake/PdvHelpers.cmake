# pdv_add_library(name SOURCES ... [DEPS ...])
#   One library per subsystem folder; the repository root is the include root,
#   so headers are included as "platform/money.h", "backoffice/retag_login.h".
function(pdv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# pdv_add_test(name SOURCES ... [DEPS ...] [GUI] [ENV k=v ...] [LOCK resource])
#   A GoogleTest executable whose cases are registered one by one with CTest.
#   GUI tests run on Qt's offscreen platform. Cases of executables naming the
#   same LOCK never run at the same time (a fixed port, for instance).
function(pdv_add_test name)
  cmake_parse_arguments(A "GUI" "LOCK" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PDV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PDV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(A_GUI)
    # Qt and fontconfig keep process-lifetime allocations that LeakSanitizer reports.
    set(env ${A_ENV} "QT_QPA_PLATFORM=offscreen" "ASAN_OPTIONS=detect_leaks=0")
  else()
    set(env ${A_ENV} "ASAN_OPTIONS=detect_leaks=1")
  endif()
  list(APPEND env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # The environment travels as a launcher ("env VAR=... binary") used both to
  # list the cases and to run them; an ENVIRONMENT property list does not
  # survive test discovery.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  set(props)
  if(A_LOCK)
    set(props PROPERTIES RESOURCE_LOCK ${A_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    ${props})
endfunction()
