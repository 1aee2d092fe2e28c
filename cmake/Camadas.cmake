# The layer check. Before this file is included, PDV_PASTAS_CAMADAS names the
# folders of the layer table (each gets its line by pdv_checa_camadas) and
# PDV_PASTAS_FORA_DO_PROGRAMA the folders no program code includes. The check
# itself is cmake/checacamadas.cpp: every C++ compile of the build runs
# through it (the compiler launcher, before ccache when there is one), and it
# fails the compile of a unit whose real dependency list (-MD) holds a header
# its folder may not reach.

# pdv_checa_camadas(folder [ABAIXO folder ...] [DE_PROPOSITO folder ...])
#   The folder's line of the layer table: a unit of the folder (its tests/
#   aside) reads the headers of its own folder, of those ABAIXO it in the
#   layer order and of those it reaches across on purpose (DE_PROPOSITO, kept
#   apart so that the exceptions read as such), and of the folders these may
#   include in turn; no header of any other folder of PDV_PASTAS_CAMADAS or
#   PDV_PASTAS_FORA_DO_PROGRAMA. pdv_camadas_no_build makes every compile
#   check it; the test <folder, "/" as ".">.SoIncluiCamadasDeBaixo tells that
#   every unit of the folder the build compiles passed the check on its
#   current text and headers.
function(pdv_checa_camadas pasta)
  cmake_parse_arguments(A "" "" "ABAIXO;DE_PROPOSITO" ${ARGN})
  foreach(outra ${A_ABAIXO} ${A_DE_PROPOSITO})
    if(NOT outra IN_LIST PDV_PASTAS_CAMADAS)
      message(FATAL_ERROR "pdv_checa_camadas(${pasta}): ${outra} is not a folder of the layer table")
    endif()
  endforeach()
  list(JOIN A_ABAIXO "," abaixo)
  list(JOIN A_DE_PROPOSITO "," de_proposito)
  set(permitidas "${abaixo}")
  if(abaixo AND de_proposito)
    string(APPEND permitidas ",")
  endif()
  string(APPEND permitidas "${de_proposito}")
  set_property(GLOBAL APPEND PROPERTY PDV_TABELA_CAMADAS "${pasta}=${permitidas}")
  if(PDV_FUZZ)
    return()  # the fuzzing build compiles a few folders only
  endif()
  string(REPLACE "/" "." nome "${pasta}")
  add_test(NAME ${nome}.SoIncluiCamadasDeBaixo
    COMMAND ${CMAKE_COMMAND} -DPASTA=${pasta} -DLISTA=${CMAKE_BINARY_DIR}/camadas/${nome}.unidades
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ConfereCamadas.cmake)
endfunction()

# The buildable targets of a directory and of those below it.
function(pdv_alvos_de dir saida)
  get_property(alvos DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    pdv_alvos_de(${sub} deles)
    list(APPEND alvos ${deles})
  endforeach()
  set(${saida} ${alvos} PARENT_SCOPE)
endfunction()

# The table's folder of a path inside the source root ("" when none, or when
# it lies in a tests/ folder), the longest that holds it.
function(pdv_pasta_da_unidade dentro saida)
  set(pasta_unidade "")
  if(NOT dentro MATCHES "(^|/)tests/")
    foreach(pasta ${PDV_PASTAS_CAMADAS})
      string(FIND "${dentro}" "${pasta}/" pos)
      string(LENGTH "${pasta}" tamanho)
      string(LENGTH "${pasta_unidade}" tamanho_atual)
      if(pos EQUAL 0 AND tamanho GREATER tamanho_atual)
        set(pasta_unidade "${pasta}")
      endif()
    endforeach()
  endif()
  set(${saida} "${pasta_unidade}" PARENT_SCOPE)
endfunction()

# pdv_camadas_no_build(): called last by the root CMakeLists.txt, once every
# target exists. Writes the table (<build>/camadas/tabela.txt), builds the
# checker (<build>/camadas/checacamadas, from cmake/checacamadas.cpp) and puts
# it in front of the C++ compiler launcher of every library and program, so
# that an include against the table fails the compile of the unit, and the
# build of whichever target holds it. A unit's object depends on the table
# and on the checker, so a change of either checks every unit again (with
# ccache, without compiling them again). A unit of a folder of the table is
# never compiled inside a unity file, where it would be read as a file of
# the build folder. For each folder the test's list of its units the build
# compiles, each with the mark its check writes beside the object.
function(pdv_camadas_no_build)
  set(dir_camadas ${CMAKE_BINARY_DIR}/camadas)
  file(MAKE_DIRECTORY ${dir_camadas})
  get_property(linhas GLOBAL PROPERTY PDV_TABELA_CAMADAS)
  set(texto "# <folder>=<the folders it may include>; a folder alone: no program code includes it\n")
  foreach(linha ${linhas} ${PDV_PASTAS_FORA_DO_PROGRAMA})
    string(APPEND texto "${linha}\n")
  endforeach()
  set(tabela ${dir_camadas}/tabela.txt)
  file(WRITE ${tabela}.novo "${texto}")
  # Written only when it changed, so a new configuration alone checks nothing again.
  file(COPY_FILE ${tabela}.novo ${tabela} ONLY_IF_DIFFERENT)

  set(fonte_checador ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/checacamadas.cpp)
  set(checador ${dir_camadas}/checacamadas)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fonte_checador})
  if(NOT EXISTS ${checador} OR ${fonte_checador} IS_NEWER_THAN ${checador})
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O2 -Wall -Wextra -Werror -o ${checador}.novo ${fonte_checador}
      RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
    if(NOT codigo EQUAL 0)
      message(FATAL_ERROR "the layer checker did not build:\n${saida}")
    endif()
    file(RENAME ${checador}.novo ${checador})
  endif()
  set(lancador ${checador} ${tabela} ${PROJECT_SOURCE_DIR} -- ${CMAKE_CXX_COMPILER_LAUNCHER})

  string(LENGTH "${PROJECT_SOURCE_DIR}/" tamanho_raiz)
  pdv_alvos_de(${PROJECT_SOURCE_DIR} alvos)
  foreach(alvo ${alvos})
    get_target_property(tipo ${alvo} TYPE)
    if(NOT tipo MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      continue()
    endif()
    set_property(TARGET ${alvo} PROPERTY CXX_COMPILER_LAUNCHER ${lancador})
    get_target_property(fontes ${alvo} SOURCES)
    get_target_property(dir_alvo ${alvo} SOURCE_DIR)
    get_target_property(bin_alvo ${alvo} BINARY_DIR)
    foreach(fonte ${fontes})
      if(NOT fonte MATCHES "\\.(cpp|cc)$")
        continue()
      endif()
      set(dada "${fonte}")
      if(NOT IS_ABSOLUTE "${fonte}")
        set(fonte "${dir_alvo}/${fonte}")
      endif()
      string(SUBSTRING "${fonte}" 0 ${tamanho_raiz} inicio)
      if(NOT inicio STREQUAL "${PROJECT_SOURCE_DIR}/")
        continue()  # generated in the build folder
      endif()
      string(SUBSTRING "${fonte}" ${tamanho_raiz} -1 dentro)
      pdv_pasta_da_unidade("${dentro}" pasta)
      if(pasta STREQUAL "")
        continue()
      endif()
      set_property(SOURCE ${dada} TARGET_DIRECTORY ${alvo} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      get_property(ja SOURCE ${dada} TARGET_DIRECTORY ${alvo} PROPERTY OBJECT_DEPENDS)
      if(NOT checador IN_LIST ja)
        set_property(SOURCE ${dada} TARGET_DIRECTORY ${alvo} APPEND PROPERTY OBJECT_DEPENDS ${tabela} ${checador})
      endif()
      # Where CMake puts the object: its path from the target's folder, ".." as "__".
      file(RELATIVE_PATH objeto "${dir_alvo}" "${fonte}")
      string(REPLACE "../" "__/" objeto "${objeto}")
      string(REPLACE "/" "." nome_pasta "${pasta}")
      set_property(GLOBAL APPEND PROPERTY PDV_UNIDADES_${nome_pasta}
        "${fonte}|${bin_alvo}/CMakeFiles/${alvo}.dir/${objeto}.o.camadas")
    endforeach()
  endforeach()
  foreach(pasta ${PDV_PASTAS_CAMADAS})
    string(REPLACE "/" "." nome_pasta "${pasta}")
    get_property(unidades GLOBAL PROPERTY PDV_UNIDADES_${nome_pasta})
    list(JOIN unidades "\n" texto)
    set(lista ${dir_camadas}/${nome_pasta}.unidades)
    file(WRITE ${lista}.novo "${texto}\n")
    file(COPY_FILE ${lista}.novo ${lista} ONLY_IF_DIFFERENT)
  endforeach()
endfunction()
