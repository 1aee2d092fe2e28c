# cmake -DARVORE=<fixture tree> -DSAIDA=<scratch build folder> -DGERADOR=<generator> -DNINJA=<ninja>
#       -DCOMPILADOR=<C++ compiler> [-DLANCADOR=<compiler launcher, ccache>] -DMODULOS=<cmake/>
#       -P testa_camadas.cmake
# The layer check on a small tree (cmake/tests/camadas) where store/ may not
# include backoffice/, built as the program is built (the same compiler and
# launcher, the check in front of every compile), as a release build and as
# a debug build (where what only a release build reads passes). Every way for
# a unit of store/ to read backoffice/ fails the build of that unit: quoted,
# relative (plain and through ".."), angle, through a macro, after a
# comment, on a continued line, #include_next, #import, through a header in
# a tests/ folder or in bench/, fuzz/ or resources/, under NDEBUG or
# __OPTIMIZE__, under a definition set on the file alone, a forced -include,
# after a #line naming a tests/ file or a file outside the tree, in a target
# compiled in unity files, found in a SYSTEM include folder, in a unit of
# store/'s library generated in the build folder or named .c++, in a unit
# generated for a library of store/tests/ linked into it, and the header
# precompiled (CMake's precompiled header, or a forced include found through
# -I with its precompiled form beside it). A compile whose dependency list would leave
# it out fails too: -MMD (the header in a SYSTEM include folder, or reached
# through a header found there), -MM, -Wp,-MMD,<file>, GCC's long option
# abbreviated, -MMD in a response file, -Wp,-MD,<another file>. So do a
# forced include of a header store/ may read (--include=, -Wp,-include,) and
# a unit of store/tests/ a generator expression puts in store/'s library.
# The allowed forms (below, beside the file, through a header of a folder
# below, the folder's own tests/ headers, system headers) and the folder's
# tests/ build. Each build runs twice, the second time from the compiler
# cache when there is one, and the folder tests (ConfereCamadas.cmake) tell
# store/'s refused units and pass records/. A file of store/tests/ in
# store/'s code fails the configuration: among its library's sources (a
# .c++ one too) or those it hands to its users, or those of a library of
# store/tests/ linked into it.
cmake_minimum_required(VERSION 3.25)
set(lancador "")
if(LANCADOR)
  set(lancador "-DCMAKE_CXX_COMPILER_LAUNCHER=${LANCADOR}")
endif()

set(recusados aspas relativo angular espacado macro comentario continuacao seguinte importa
              ponte_tests ponte_resources ponte_bench ponte_fuzz ndebug otimizado definicao forcado
              linha_tests linha_fora unidade sistema pch gch)
set(incompletos mmd mmd_ponte mm wp wp_md longa resposta)
set(forcados forcado_permitido forcado_wp)
set(aceitos store/permitido.cpp store/transitivo.cpp store/tests/teste.cpp records/registro.cpp)

foreach(tipo RelWithDebInfo Debug)
  # A debug build reads what it compiles: no NDEBUG, not optimised.
  set(recusados_tipo ${recusados})
  set(aceitos_tipo ${aceitos})
  if(tipo STREQUAL "Debug")
    list(REMOVE_ITEM recusados_tipo ndebug otimizado)
    list(APPEND aceitos_tipo store/ndebug.cpp store/otimizado.cpp)
  endif()
  set(saida_tipo "${SAIDA}/${tipo}")
  file(REMOVE_RECURSE "${saida_tipo}")
  set(configura ${CMAKE_COMMAND} -S ${ARVORE} -G ${GERADOR} -DCMAKE_MAKE_PROGRAM=${NINJA}
                -DCMAKE_BUILD_TYPE=${tipo} -DCMAKE_CXX_COMPILER=${COMPILADOR} ${lancador} -DMODULOS=${MODULOS})

  # Files of store/tests/ in store/'s code. (In the build's own folder: its
  # configuration then finds the compiler known.)
  execute_process(COMMAND ${configura} -B ${saida_tipo} -DCAMADAS_TESTS_NA_BIBLIOTECA=ON
    RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  string(REGEX REPLACE "[ \n]+" " " saida_junta "${saida}")  # CMake wraps the lines of its message
  foreach(recusa "store_biblioteca (the code of store/) holds store/tests/teste.cpp"
                 "store_biblioteca (the code of store/) holds store/tests/objetos/extensao.c++"
                 "store_biblioteca (the code of store/) holds store/tests/objetos/interface.cpp among the sources it hands to its users"
                 "store_tests_objeto (linked into the code of store/) holds store/tests/objetos/objeto.cpp"
                 "store_tests_interface (linked into the code of store/) holds store/tests/objetos/interface.cpp among the sources it hands to its users")
    string(FIND "${saida_junta}" "${recusa}" achou)
    if(codigo EQUAL 0 OR achou EQUAL -1)
      message(FATAL_ERROR "${tipo}: configured, or did not say \"${recusa}\":\n${saida}")
    endif()
  endforeach()

  execute_process(COMMAND ${configura} -B ${saida_tipo} -DCAMADAS_TESTS_NA_BIBLIOTECA=OFF
    RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  if(NOT codigo EQUAL 0)
    message(FATAL_ERROR "${tipo}: the fixture tree did not configure:\n${saida}")
  endif()
  foreach(rodada 1 2)
    set(contexto "${tipo}, build ${rodada}")
    execute_process(COMMAND ${NINJA} -C ${saida_tipo} -k 0
      RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
    if(codigo EQUAL 0)
      message(FATAL_ERROR "${contexto}: the fixture tree built, every refused form included:\n${saida}")
    endif()
    foreach(recusado ${recusados_tipo} ${incompletos} ${forcados})
      if(recusado IN_LIST incompletos)
        set(motivo "the (dependency list the compile wrote leaves out the headers read as system headers|compile wrote no dependency list)")
      elseif(recusado IN_LIST forcados)
        set(motivo "(the command forces an include|the compile read platform/base\\.h through a forced include)")
      else()
        set(motivo "the compile read backoffice/tretaguarda\\.h \\(store/ may not include backoffice/")
      endif()
      if(NOT saida MATCHES "store/${recusado}\\.cpp: ${motivo}")
        message(FATAL_ERROR "${contexto}: store/${recusado}.cpp not refused:\n${saida}")
      endif()
      string(REGEX REPLACE "[/.]" "_" alvo "store/${recusado}.cpp")
      if(EXISTS "${saida_tipo}/CMakeFiles/${alvo}.dir/store/${recusado}.cpp.o")
        message(FATAL_ERROR "${contexto}: store/${recusado}.cpp refused, but its object is there")
      endif()
    endforeach()
    foreach(gerado "store/gerado.cpp|store/CMakeFiles/store_biblioteca.dir/gerado.cpp.o"
                   "store/extensao.c++|store/CMakeFiles/store_biblioteca.dir/extensao.c++.o"
                   "store/tests/gerado_tests.cpp|store/tests/CMakeFiles/store_tests_gerado.dir/gerado_tests.cpp.o")
      string(REPLACE "|" ";" gerado "${gerado}")
      list(GET gerado 0 fonte)
      list(GET gerado 1 objeto)
      string(REGEX REPLACE "([.+])" "\\\\\\1" fonte_re "${fonte}")
      if(NOT saida MATCHES "${fonte_re}: the compile read backoffice/tretaguarda\\.h \\(store/ may not include backoffice/"
         OR EXISTS "${saida_tipo}/${objeto}")
        message(FATAL_ERROR "${contexto}: the unit of store/'s code ${fonte} not refused:\n${saida}")
      endif()
    endforeach()
    if(NOT saida MATCHES "store/tests/objetos/expressao\\.cpp: a unit of a tests/ folder compiled into the code of store/"
       OR EXISTS "${saida_tipo}/store/CMakeFiles/store_biblioteca.dir/tests/objetos/expressao.cpp.o")
      message(FATAL_ERROR "${contexto}: the unit of store/tests/ in store/'s library not refused:\n${saida}")
    endif()
    foreach(ponte resources bench fuzz)
      if(NOT saida MATCHES "store/ponte_${ponte}\\.cpp: the compile read ${ponte}/ponte\\.h \\(store/ may not include ${ponte}/")
        message(FATAL_ERROR "${contexto}: store/ponte_${ponte}.cpp read ${ponte}/ unrefused:\n${saida}")
      endif()
    endforeach()
    foreach(aceito ${aceitos_tipo})
      string(REGEX REPLACE "[/.]" "_" alvo "${aceito}")
      if(saida MATCHES "${aceito}: the compile read" OR NOT EXISTS "${saida_tipo}/CMakeFiles/${alvo}.dir/${aceito}.o")
        message(FATAL_ERROR "${contexto}: ${aceito} refused:\n${saida}")
      endif()
    endforeach()
  endforeach()

  # What the folder tests tell of the build.
  foreach(pasta store records)
    execute_process(COMMAND ${CMAKE_COMMAND} -DPASTA=${pasta} -DLISTA=${saida_tipo}/camadas/${pasta}.unidades
                            -P ${MODULOS}/ConfereCamadas.cmake
      RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
    if(pasta STREQUAL "store")
      foreach(recusado ${recusados_tipo} ${incompletos} ${forcados})
        if(codigo EQUAL 0 OR NOT saida MATCHES "store/${recusado}\\.cpp: not compiled, or refused")
          message(FATAL_ERROR "${tipo}: the folder test of store/ does not tell store/${recusado}.cpp refused:\n${saida}")
        endif()
      endforeach()
      if(NOT saida MATCHES "/store/gerado\\.cpp: not compiled, or refused"
         OR NOT saida MATCHES "store/extensao\\.c\\+\\+: not compiled, or refused"
         OR NOT saida MATCHES "/store/tests/gerado_tests\\.cpp: not compiled, or refused")
        message(FATAL_ERROR "${tipo}: the folder test of store/ does not tell store/'s generated and .c++ units refused:\n${saida}")
      endif()
      if(saida MATCHES "store/(permitido|transitivo)\\.cpp:")
        message(FATAL_ERROR "${tipo}: the folder test of store/ tells an accepted unit:\n${saida}")
      endif()
    elseif(NOT codigo EQUAL 0)
      message(FATAL_ERROR "${tipo}: the folder test of ${pasta}/ fails:\n${saida}")
    endif()
  endforeach()
endforeach()
