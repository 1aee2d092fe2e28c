# cmake -DPASTA=<folder> -DLISTA=<build>/camadas/<folder>.unidades -P ConfereCamadas.cmake
# Tells, after a build, that every C++ unit of the folder (its tests/ aside)
# that the build compiles passed the layer check (cmake/checacamadas.cpp, run
# with each compile) on its current text and headers: LISTA names each unit
# with its check's mark ("unit|mark" a line, written at configure time). The
# check writes the mark beside the object when the unit passes (a unit
# refused, or never compiled, has none): the unit and every file of the tree
# its compile read, one a line. The mark must be newer than each of them.
file(STRINGS "${LISTA}" linhas)
set(erros "")
set(vistos 0)
foreach(linha ${linhas})
  if(NOT linha MATCHES "^([^|]+)\\|(.+)$")
    continue()
  endif()
  set(fonte "${CMAKE_MATCH_1}")
  set(marca "${CMAKE_MATCH_2}")
  math(EXPR vistos "${vistos} + 1")
  if(NOT EXISTS "${marca}")
    string(APPEND erros "${fonte}: not compiled, or refused by the layer check (build again to see why)\n")
    continue()
  endif()
  file(STRINGS "${marca}" lidos)
  list(APPEND lidos "${fonte}")
  foreach(lido ${lidos})
    if(EXISTS "${lido}" AND "${lido}" IS_NEWER_THAN "${marca}")
      string(APPEND erros "${fonte}: ${lido} changed after its check (build again)\n")
      break()
    endif()
  endforeach()
endforeach()
if(erros)
  message(NOTICE "${erros}")
  message(FATAL_ERROR "${PASTA}/: units not checked on their current text (above)")
endif()
message(STATUS "${PASTA}/: ${vistos} units checked by the build")
