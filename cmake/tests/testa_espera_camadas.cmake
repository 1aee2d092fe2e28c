# cmake -DNINJA=<ninja> -DBUILD=<build folder> -DOBJETO=<object of a unit> -DCARIMBO=<its check's mark>
#       -P testa_espera_camadas.cmake
# The object of a unit waits for the layer check of that unit, whichever
# target is built alone: ninja's graph leads from the object, through its
# target's order dependencies, to the check's mark.
cmake_minimum_required(VERSION 3.25)

function(entradas no saida)
  execute_process(COMMAND ${NINJA} -C ${BUILD} -t query ${no} RESULT_VARIABLE codigo OUTPUT_VARIABLE texto ERROR_VARIABLE texto)
  if(NOT codigo EQUAL 0)
    message(FATAL_ERROR "ninja -t query ${no}:\n${texto}")
  endif()
  string(REGEX MATCH "input:[^\n]*\n(([ \t]+[^\n]*\n)*)" bloco "${texto}")
  string(REGEX REPLACE "outputs:.*" "" bloco "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "[ \t]*\\|\\|?[ \t]*" "" bloco "${bloco}")
  string(REGEX REPLACE "[ \t]*\n[ \t]*" ";" bloco "${bloco}")
  set(${saida} ${bloco} PARENT_SCOPE)
endfunction()

set(fila ${OBJETO})
set(vistos "")
while(fila)
  list(POP_FRONT fila no)
  if(no IN_LIST vistos)
    continue()
  endif()
  list(APPEND vistos ${no})
  if(no STREQUAL CARIMBO)
    message(STATUS "${OBJETO} waits for ${CARIMBO}")
    return()
  endif()
  # Only the phony steps between the object and the marks are followed.
  if(no STREQUAL OBJETO OR no MATCHES "^(cmake_object_order_depends_target_|camadas_)")
    entradas(${no} deles)
    list(APPEND fila ${deles})
  endif()
endwhile()
message(FATAL_ERROR "${OBJETO} does not wait for the layer check ${CARIMBO}; followed: ${vistos}")
