# pdv_add_library(name SOURCES ... [DEPS ...])
#   One library per subsystem folder; the repository root is the include root,
#   so headers are included as "platform/money.h", "records/retag_login.h".
function(pdv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# pdv_add_test(name SOURCES ... [DEPS ...] [GUI] [ENV k=v ...] [LOCK resource] [TIMEOUT s])
#   A GoogleTest executable whose cases are registered one by one with CTest.
#   GUI tests run on Qt's offscreen platform. Cases of executables naming the
#   same LOCK never run at the same time (a fixed port, for instance). TIMEOUT
#   gives each case more than the run's default time, and makes its cases
#   start before the others, so that the long ones do not end the run alone.
#   With PDV_UNITY_TESTS the program's files are compiled a few at a time in
#   one unit: the test framework's and the program's headers are read and
#   their templates made once per group rather than once per file.
function(pdv_add_test name)
  cmake_parse_arguments(A "GUI" "LOCK;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(PDV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Two warnings GCC gives test code falsely: GoogleTest's assertions are an
  # if/else of their own, taken for a dangling else under an unbraced
  # "if (c) EXPECT_..."; and before GCC 14, a designated initializer that
  # leaves members to their defaults, as a test's case or record does on
  # purpose, is taken for a missing initializer.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-else -Wno-missing-field-initializers>)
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
    list(APPEND props RESOURCE_LOCK ${A_LOCK})
  endif()
  if(A_TIMEOUT)
    list(APPEND props TIMEOUT ${A_TIMEOUT} COST ${A_TIMEOUT})
  endif()
  if(props)
    set(props PROPERTIES ${props})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    ${props})
endfunction()

# pdv_subsystem(name [DEPS ...] [SOURCE_DIRS dir ...] [EXCLUDE file ...]
#               [EXTRA_SOURCES file ...] [TEST_DEPS ...] [TEST_ENV k=v ...] [TEST_LOCK resource] [TEST_TIMEOUT s] [GUI] [AUTOMOC]
#               [TEST_NAME name] [TEST_EXCLUDE file ...])
#   The library of a subsystem folder: every .cpp of the folder (and of its
#   SOURCE_DIRS) but the EXCLUDE'd ones, plus EXTRA_SOURCES (generated
#   ones), linked to DEPS. The .cpp files of
#   tests/ (but the TEST_EXCLUDE'd ones, paths from the folder) make one test
#   program, TEST_NAME or <name without "pdv_">_tests, linked to the
#   library, the shared test support and TEST_DEPS. A folder without sources
#   yet makes nothing.
function(pdv_subsystem name)
  cmake_parse_arguments(A "GUI;AUTOMOC" "TEST_LOCK;TEST_NAME;TEST_TIMEOUT" "DEPS;SOURCE_DIRS;EXCLUDE;EXTRA_SOURCES;TEST_DEPS;TEST_ENV;TEST_EXCLUDE" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${A_SOURCE_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  foreach(file ${A_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources)
    return()
  endif()
  pdv_add_library(${name} SOURCES ${sources} ${A_EXTRA_SOURCES} DEPS ${A_DEPS})
  if(A_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(file ${A_TEST_EXCLUDE})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(PDV_FUZZ OR NOT tests)
    return()
  endif()
  if(A_TEST_NAME)
    set(test_name ${A_TEST_NAME})
  else()
    string(REGEX REPLACE "^pdv_" "" test_name "${name}_tests")
  endif()
  set(options)
  if(A_GUI)
    list(APPEND options GUI)
  endif()
  if(A_TEST_LOCK)
    list(APPEND options LOCK ${A_TEST_LOCK})
  endif()
  if(A_TEST_TIMEOUT)
    list(APPEND options TIMEOUT ${A_TEST_TIMEOUT})
  endif()
  pdv_add_test(${test_name} SOURCES ${tests} DEPS ${name} pdv_testsupport ${A_TEST_DEPS}
    ENV ${A_TEST_ENV} ${options})
endfunction()

# pdv_frames(name ENGINE engine SOURCES file ... [DEPS ...])
#   The Qt side of a screen folder: its frames, window and Qt glue (SOURCES,
#   paths from the folder) in a library of their own, with AUTOMOC, linked to
#   the folder's Qt-free behaviour library ENGINE and to DEPS (the Qt
#   modules). The engine links no Qt and gets no Qt include path, so a Qt
#   include in a behaviour class fails the build.
function(pdv_frames name)
  cmake_parse_arguments(A "" "ENGINE" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  pdv_add_library(${name} SOURCES ${A_SOURCES} DEPS ${A_ENGINE} ${A_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()


# The folders of the program, the simulators and the test support, as the
# layer check knows them, and those no program code includes.
set(PDV_PASTAS_CAMADAS platform records backoffice store sync fiscal/codes fiscal/nfe fiscal/sefaz fiscal/issuing
  posprinter printouts checkout app simulators testsupport)
set(PDV_PASTAS_FORA_DO_PROGRAMA bench fuzz resources)
include(${CMAKE_CURRENT_LIST_DIR}/Camadas.cmake)

# Whether a target links a Qt library, itself or through the libraries it links.
function(pdv_liga_qt alvo saida)
  set(vistos ${alvo})
  set(pendentes ${alvo})
  set(${saida} FALSE PARENT_SCOPE)
  while(pendentes)
    list(POP_FRONT pendentes atual)
    if(atual MATCHES "(^|[:<>;])Qt[0-9]*::")
      set(${saida} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${atual})
      continue()
    endif()
    get_target_property(tipo ${atual} TYPE)
    set(ligadas)
    if(NOT tipo STREQUAL "INTERFACE_LIBRARY")
      get_target_property(diretas ${atual} LINK_LIBRARIES)
      if(diretas)
        list(APPEND ligadas ${diretas})
      endif()
    endif()
    get_target_property(interface ${atual} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND ligadas ${interface})
    endif()
    foreach(l ${ligadas})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(NOT l IN_LIST vistos)
        list(APPEND vistos ${l})
        list(APPEND pendentes ${l})
      endif()
    endforeach()
  endwhile()
endfunction()

# pdv_programas_sem_pie(): called last by the root CMakeLists.txt. In the
# sanitizer build, a program that links no Qt library is linked at a fixed
# address (-no-pie). Position independent, an ASan+UBSan test program of this
# size carries some three million relocations, which every start applies
# again (0.4 s of the 0.7 s an empty run of the largest takes), and every
# test case starts its program anew. Qt's programs stay position
# independent: Qt binds its own functions inside its libraries, so a
# program may only take their addresses through its GOT, as Qt requires.
function(pdv_programas_sem_pie)
  if(NOT PDV_SANITIZE)
    return()
  endif()
  pdv_alvos_de(${PROJECT_SOURCE_DIR} alvos)
  foreach(alvo ${alvos})
    get_target_property(tipo ${alvo} TYPE)
    if(NOT tipo STREQUAL "EXECUTABLE")
      continue()
    endif()
    pdv_liga_qt(${alvo} usa_qt)
    if(NOT usa_qt)
      target_link_options(${alvo} PRIVATE -no-pie)
    endif()
  endforeach()
endfunction()
