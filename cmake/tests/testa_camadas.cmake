# cmake -DCHECADOR=<ChecaCamadas.cmake> -DARVORE=<fixture tree> -P testa_camadas.cmake
# The layer check on a small tree where store/ may not include backoffice/:
# a quoted, a relative (plain and through "..") and an angle include across the
# layers are each refused; the allowed forms (below, beside the file, system
# headers) and the folder's tests/ are not.
function(checa pasta saida_var codigo_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DRAIZ=${ARVORE} -DPASTA=${ARVORE}/${pasta} -DPROIBIDAS=backoffice/
                          -P ${CHECADOR}
    RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  set(${saida_var} "${saida}" PARENT_SCOPE)
  set(${codigo_var} "${codigo}" PARENT_SCOPE)
endfunction()

checa(store saida codigo)
if(codigo EQUAL 0)
  message(FATAL_ERROR "store/ passed the check:\n${saida}")
endif()
foreach(recusado aspas.cpp relativo.cpp angular.h espacado.h)
  if(NOT saida MATCHES "store/${recusado}: ")
    message(FATAL_ERROR "store/${recusado} not refused:\n${saida}")
  endif()
endforeach()
foreach(aceito permitido.cpp tests/teste.cpp local.h)
  if(saida MATCHES "store/${aceito}: ")
    message(FATAL_ERROR "store/${aceito} refused:\n${saida}")
  endif()
endforeach()

checa(records saida codigo)
if(NOT codigo EQUAL 0)
  message(FATAL_ERROR "records/ refused:\n${saida}")
endif()
