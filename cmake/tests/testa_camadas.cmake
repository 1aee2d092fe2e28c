# cmake -DARVORE=<fixture tree> -DSAIDA=<scratch build folder> -DGERADOR=<generator> -DNINJA=<ninja>
#       -DCOMPILADOR=<C++ compiler> [-DLANCADOR=<compiler launcher, ccache>] -DMODULOS=<cmake/>
#       -P testa_camadas.cmake
# The layer check on a small tree (cmake/tests/camadas) where store/ may not
# include backoffice/, built as the program is built (a release build, the
# same compiler and launcher, the check in front of every compile). Every way
# for a unit of store/ to read backoffice/ fails the build of that unit:
# quoted, relative (plain and through ".."), angle, through a macro, after a
# comment, on a continued line, #include_next, #import, through a header in
# a tests/ folder or in bench/, fuzz/ or resources/, under NDEBUG or
# __OPTIMIZE__, under a definition set on the file alone, a forced -include,
# after a #line naming a tests/ file or a file outside the tree, and in a
# target compiled in unity files. The allowed forms (below, beside the file,
# through a header of a folder below, the folder's own tests/ headers, system
# headers) and the folder's tests/ build. The build runs twice, the second
# time from the compiler cache when there is one, and the folder tests
# (ConfereCamadas.cmake) tell store/'s refused units and pass records/.
file(REMOVE_RECURSE "${SAIDA}")
set(lancador "")
if(LANCADOR)
  set(lancador "-DCMAKE_CXX_COMPILER_LAUNCHER=${LANCADOR}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${ARVORE} -B ${SAIDA} -G ${GERADOR} -DCMAKE_MAKE_PROGRAM=${NINJA}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${COMPILADOR} ${lancador} -DMODULOS=${MODULOS}
  RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
if(NOT codigo EQUAL 0)
  message(FATAL_ERROR "the fixture tree did not configure:\n${saida}")
endif()

set(recusados aspas relativo angular espacado macro comentario continuacao seguinte importa
              ponte_tests ponte_resources ponte_bench ponte_fuzz ndebug otimizado definicao forcado
              linha_tests linha_fora unidade)
set(aceitos store/permitido.cpp store/transitivo.cpp store/tests/teste.cpp records/registro.cpp)

foreach(rodada 1 2)
  execute_process(COMMAND ${NINJA} -C ${SAIDA} -k 0
    RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  if(codigo EQUAL 0)
    message(FATAL_ERROR "build ${rodada}: the fixture tree built, every refused form included:\n${saida}")
  endif()
  foreach(recusado ${recusados})
    if(NOT saida MATCHES "store/${recusado}\\.cpp: the compile read backoffice/tretaguarda\\.h \\(store/ may not include backoffice/")
      message(FATAL_ERROR "build ${rodada}: store/${recusado}.cpp not refused:\n${saida}")
    endif()
    string(REGEX REPLACE "[/.]" "_" alvo "store/${recusado}.cpp")
    if(EXISTS "${SAIDA}/CMakeFiles/${alvo}.dir/store/${recusado}.cpp.o")
      message(FATAL_ERROR "build ${rodada}: store/${recusado}.cpp refused, but its object is there")
    endif()
  endforeach()
  foreach(ponte resources bench fuzz)
    if(NOT saida MATCHES "store/ponte_${ponte}\\.cpp: the compile read ${ponte}/ponte\\.h \\(store/ may not include ${ponte}/")
      message(FATAL_ERROR "build ${rodada}: store/ponte_${ponte}.cpp read ${ponte}/ unrefused:\n${saida}")
    endif()
  endforeach()
  foreach(aceito ${aceitos})
    string(REGEX REPLACE "[/.]" "_" alvo "${aceito}")
    if(saida MATCHES "${aceito}: the compile read" OR NOT EXISTS "${SAIDA}/CMakeFiles/${alvo}.dir/${aceito}.o")
      message(FATAL_ERROR "build ${rodada}: ${aceito} refused:\n${saida}")
    endif()
  endforeach()
endforeach()

# What the folder tests tell of the build.
foreach(pasta store records)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPASTA=${pasta} -DLISTA=${SAIDA}/camadas/${pasta}.unidades
                          -P ${MODULOS}/ConfereCamadas.cmake
    RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  if(pasta STREQUAL "store")
    foreach(recusado ${recusados})
      if(codigo EQUAL 0 OR NOT saida MATCHES "store/${recusado}\\.cpp: not compiled, or refused")
        message(FATAL_ERROR "the folder test of store/ does not tell store/${recusado}.cpp refused:\n${saida}")
      endif()
    endforeach()
    if(saida MATCHES "store/(permitido|transitivo)\\.cpp:")
      message(FATAL_ERROR "the folder test of store/ tells an accepted unit:\n${saida}")
    endif()
  elseif(NOT codigo EQUAL 0)
    message(FATAL_ERROR "the folder test of ${pasta}/ fails:\n${saida}")
  endif()
endforeach()
