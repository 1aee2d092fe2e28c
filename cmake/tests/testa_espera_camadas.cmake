# cmake -DNINJA=<ninja> -DBUILD=<build folder> -DOBJETO=<object of a unit> -P testa_espera_camadas.cmake
# The object of a unit is made by a compile that runs through the layer
# check, whichever target is built: the command ninja runs for the object
# starts with the checker, and the object depends on the checker and on the
# layer table, so a change of either checks the unit again.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands -s ${OBJETO}
  RESULT_VARIABLE codigo OUTPUT_VARIABLE comando ERROR_VARIABLE comando)
if(NOT codigo EQUAL 0 OR NOT comando MATCHES "^[^ ]*/camadas/checacamadas [^ ]*/camadas/tabela\\.txt [^ ]+ [^ ]+ -- ")
  message(FATAL_ERROR "${OBJETO} is not compiled through the layer check:\n${comando}")
endif()
execute_process(COMMAND ${NINJA} -C ${BUILD} -t query ${OBJETO}
  RESULT_VARIABLE codigo OUTPUT_VARIABLE entradas ERROR_VARIABLE entradas)
foreach(arquivo checacamadas tabela.txt)
  if(NOT codigo EQUAL 0 OR NOT entradas MATCHES "input:[^\n]*\n([ \t]+[^\n]*\n)*[ \t|]+([^\n]*/)?camadas/${arquivo}\n")
    message(FATAL_ERROR "${OBJETO} does not depend on camadas/${arquivo}:\n${entradas}")
  endif()
endforeach()
message(STATUS "${OBJETO} is compiled through the layer check")
