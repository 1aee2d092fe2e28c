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

# Writes the text to the file only when it changed, so that a new
# configuration alone checks nothing again.
function(pdv_escreve_se_mudou arquivo texto)
  file(WRITE ${arquivo}.novo "${texto}")
  file(COPY_FILE ${arquivo}.novo ${arquivo} ONLY_IF_DIFFERENT)
endfunction()

# Where CMake puts the object of a source of a target (CMake's own rule: the
# source's path from the target's source folder or from its build folder,
# whichever is shorter, ".." as "__"); "" for a source outside both trees.
function(pdv_objeto_da_fonte alvo fonte saida)
  get_target_property(dir_alvo ${alvo} SOURCE_DIR)
  get_target_property(bin_alvo ${alvo} BINARY_DIR)
  set(objeto "")
  foreach(par "${PROJECT_SOURCE_DIR}|${dir_alvo}" "${PROJECT_BINARY_DIR}|${bin_alvo}")
    string(REPLACE "|" ";" par "${par}")
    list(GET par 0 topo)
    list(GET par 1 dir)
    string(FIND "${fonte}/" "${topo}/" pos)
    if(NOT pos EQUAL 0)
      continue()
    endif()
    file(RELATIVE_PATH relativo "${dir}" "${fonte}")
    string(LENGTH "${relativo}" tamanho)
    string(LENGTH "${objeto}" tamanho_atual)
    if(objeto STREQUAL "" OR tamanho LESS tamanho_atual)
      set(objeto "${relativo}")
    endif()
  endforeach()
  if(NOT objeto STREQUAL "")
    string(REPLACE "../" "__/" objeto "${objeto}")
    set(objeto "${bin_alvo}/CMakeFiles/${alvo}.dir/${objeto}.o")
  endif()
  set(${saida} "${objeto}" PARENT_SCOPE)
endfunction()

# The targets a target names: its link items (LINK_LIBRARIES,
# INTERFACE_LINK_LIBRARIES) and the objects among its sources
# ($<TARGET_OBJECTS:...>), generator expressions looked into (any word of
# them that names a target counts), an alias as the target it stands for.
function(pdv_alvos_nomeados alvo saida)
  set(itens)
  foreach(propriedade LINK_LIBRARIES INTERFACE_LINK_LIBRARIES SOURCES INTERFACE_SOURCES)
    get_target_property(valor ${alvo} ${propriedade})
    if(NOT valor)
      continue()
    endif()
    if(propriedade MATCHES "SOURCES$")
      list(FILTER valor INCLUDE REGEX "\\$<")
    endif()
    list(APPEND itens ${valor})
  endforeach()
  string(REGEX MATCHALL "[^$<>:,; ]+(::[^$<>:,; ]+)*" palavras "${itens}")
  set(nomeados)
  foreach(palavra ${palavras})
    if(TARGET ${palavra})
      get_target_property(real ${palavra} ALIASED_TARGET)
      if(real)
        set(palavra ${real})
      endif()
      list(APPEND nomeados ${palavra})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES nomeados)
  set(${saida} ${nomeados} PARENT_SCOPE)
endfunction()

# The path inside the source root of a file a target lists (relative paths
# from the target's folder); "" when generated (in the build folder, which
# may lie in the tree) or outside the tree.
function(pdv_fonte_na_arvore dir_alvo fonte saida saida_absoluta)
  if(NOT IS_ABSOLUTE "${fonte}")
    set(fonte "${dir_alvo}/${fonte}")
  endif()
  set(dentro "")
  string(LENGTH "${PROJECT_SOURCE_DIR}/" tamanho_raiz)
  string(SUBSTRING "${fonte}" 0 ${tamanho_raiz} inicio)
  string(FIND "${fonte}" "${PROJECT_BINARY_DIR}/" no_build)
  if(inicio STREQUAL "${PROJECT_SOURCE_DIR}/" AND NOT no_build EQUAL 0)
    string(SUBSTRING "${fonte}" ${tamanho_raiz} -1 dentro)
  endif()
  set(${saida} "${dentro}" PARENT_SCOPE)
  set(${saida_absoluta} "${fonte}" PARENT_SCOPE)
endfunction()

# pdv_camadas_no_build(): called last by the root CMakeLists.txt, once every
# target exists. Writes the table (<build>/camadas/tabela.txt) and the
# checker's forced includes beside it, builds the checker
# (<build>/camadas/checacamadas, from cmake/checacamadas.cpp) and puts it in
# front of the C++ compiler launcher of every library and program, so that
# an include against the table fails the compile of the unit, and the build
# of whichever target holds it.
#
# A library of a folder of the table (declared by a CMakeLists.txt of the
# folder, outside its tests/) is the folder's code, and so is any library
# linked into it, directly or not, that is not a folder's library itself
# (one declared in a tests/ folder, say): its objects end in the folder's
# library or beside it in every program. A file of a tests/ folder among
# the sources or the interface sources of such code fails the configuration
# (test code would end in the program), and a C++ unit a generator
# expression hides fails its compile. A unit no line of the table covers (generated in
# the build folder, of bench/...) is checked as a unit of the folders whose
# code it is. A unit's object depends on the table and on the checker, so a
# change of either checks every unit again (with ccache, without compiling
# them again). A checked unit is never compiled inside a unity file, where it
# would be read as a file of the build folder. For each folder the test's
# list of its units the build compiles (C++ ones, by CMake's own list of
# extensions or their LANGUAGE), each with the mark its check writes beside
# the object.
function(pdv_camadas_no_build)
  set(dir_camadas ${CMAKE_BINARY_DIR}/camadas)
  file(MAKE_DIRECTORY ${dir_camadas})
  get_property(linhas GLOBAL PROPERTY PDV_TABELA_CAMADAS)
  set(texto "# <folder>=<the folders it may include>; a folder alone: no program code includes it\n")
  foreach(linha ${linhas} ${PDV_PASTAS_FORA_DO_PROGRAMA})
    string(APPEND texto "${linha}\n")
  endforeach()
  set(tabela ${dir_camadas}/tabela.txt)
  pdv_escreve_se_mudou(${tabela} "${texto}")
  # The checker's forced includes: the first file each checked compile
  # reads, whose dependency list must name the header it reads as a system
  # header, and the last one forced in.
  pdv_escreve_se_mudou(${dir_camadas}/camadas_marca.h
    "// Read first by every compile the layer check checks (cmake/checacamadas.cpp).\n#pragma GCC system_header\n#include \"camadas_marca_sistema.h\"\n")
  pdv_escreve_se_mudou(${dir_camadas}/camadas_marca_sistema.h
    "// Read as a system header: only a dependency list that holds those names it.\n")
  pdv_escreve_se_mudou(${dir_camadas}/camadas_marca_fim.h
    "// Forced in last by every compile the layer check checks: the command's own forced includes come before.\n")

  set(fonte_checador ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/checacamadas.cpp)
  set(checador ${dir_camadas}/checacamadas)

  # The folder whose code each library of a folder is.
  string(LENGTH "${PROJECT_SOURCE_DIR}/" tamanho_raiz)
  pdv_alvos_de(${PROJECT_SOURCE_DIR} alvos)
  set(bibliotecas)
  foreach(alvo ${alvos})
    get_target_property(tipo ${alvo} TYPE)
    set(pastas_${alvo} "")
    if(NOT tipo MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      continue()
    endif()
    get_target_property(dir_alvo ${alvo} SOURCE_DIR)
    string(SUBSTRING "${dir_alvo}/" 0 ${tamanho_raiz} inicio)
    if(inicio STREQUAL "${PROJECT_SOURCE_DIR}/")
      string(SUBSTRING "${dir_alvo}/" ${tamanho_raiz} -1 dir_dentro)
      pdv_pasta_da_unidade("${dir_dentro}" pastas_${alvo})
    endif()
    if(NOT pastas_${alvo} STREQUAL "")
      list(APPEND bibliotecas ${alvo})
    endif()
  endforeach()
  # The libraries linked into a folder's library, and those linked into
  # them, up to another folder's library or a program: the folder's code too.
  set(importados)  # the targets from outside the build so reached
  foreach(biblioteca ${bibliotecas})
    set(pasta_biblioteca "${pastas_${biblioteca}}")
    pdv_alvos_nomeados(${biblioteca} pendentes)
    set(vistos ${biblioteca})
    while(pendentes)
      list(POP_FRONT pendentes ligado)
      if(ligado IN_LIST vistos OR ligado IN_LIST bibliotecas)
        continue()
      endif()
      list(APPEND vistos ${ligado})
      get_target_property(tipo ${ligado} TYPE)
      if(tipo STREQUAL "EXECUTABLE")
        continue()
      endif()
      get_target_property(importado ${ligado} IMPORTED)
      if(importado AND NOT ligado IN_LIST importados)
        list(APPEND importados ${ligado})
      endif()
      if(NOT pasta_biblioteca IN_LIST pastas_${ligado})
        list(APPEND pastas_${ligado} ${pasta_biblioteca})
      endif()
      pdv_alvos_nomeados(${ligado} deles)
      list(APPEND pendentes ${deles})
    endwhile()
  endforeach()

  set(recusas "")
  foreach(alvo ${alvos} ${importados})
    get_target_property(tipo ${alvo} TYPE)
    if(NOT tipo MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY|INTERFACE_LIBRARY|UNKNOWN_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir_alvo ${alvo} SOURCE_DIR)
    # A file of tests/ among the sources of a folder's code, or those it
    # hands to its users (all an imported target has).
    set(propriedades SOURCES INTERFACE_SOURCES)
    if(alvo IN_LIST importados)
      set(propriedades INTERFACE_SOURCES)
    endif()
    list(TRANSFORM pastas_${alvo} APPEND "/" OUTPUT_VARIABLE nome_pastas)
    list(JOIN nome_pastas ", " nome_pastas)
    if(alvo IN_LIST bibliotecas)
      set(nome_pastas "the code of ${nome_pastas}")
    else()
      set(nome_pastas "linked into the code of ${nome_pastas}")
    endif()
    foreach(propriedade ${propriedades})
      get_target_property(fontes ${alvo} ${propriedade})
      if(NOT fontes OR "${pastas_${alvo}}" STREQUAL "")
        continue()
      endif()
      set(onde "")
      if(propriedade STREQUAL "INTERFACE_SOURCES")
        set(onde " among the sources it hands to its users")
      endif()
      foreach(fonte ${fontes})
        pdv_fonte_na_arvore("${dir_alvo}" "${fonte}" dentro absoluto)
        if(NOT fonte MATCHES "\\$<" AND dentro MATCHES "(^|/)tests/")
          string(APPEND recusas "  ${alvo} (${nome_pastas}) holds ${dentro}${onde}\n")
        endif()
      endforeach()
    endforeach()
    if(tipo MATCHES "^(INTERFACE|UNKNOWN)_LIBRARY$" OR alvo IN_LIST importados)
      continue()
    endif()

    list(JOIN pastas_${alvo} "," argumento_alvo)
    if(argumento_alvo STREQUAL "")
      set(argumento_alvo "-")
    endif()
    set_property(TARGET ${alvo} PROPERTY CXX_COMPILER_LAUNCHER
      ${checador} ${tabela} ${PROJECT_SOURCE_DIR} ${argumento_alvo} -- ${CMAKE_CXX_COMPILER_LAUNCHER})
    get_target_property(fontes ${alvo} SOURCES)
    if(NOT fontes)
      continue()
    endif()
    foreach(dada ${fontes})
      if(dada MATCHES "\\$<")
        continue()  # its compile is checked; the folder tests do not list it
      endif()
      pdv_fonte_na_arvore("${dir_alvo}" "${dada}" dentro fonte)
      # A C++ unit, as CMake tells one: by its LANGUAGE, or else its extension.
      get_source_file_property(lingua "${dada}" TARGET_DIRECTORY ${alvo} LANGUAGE)
      if(NOT lingua)
        get_filename_component(extensao "${fonte}" LAST_EXT)
        string(REGEX REPLACE "^\\." "" extensao "${extensao}")
        if(extensao IN_LIST CMAKE_CXX_SOURCE_FILE_EXTENSIONS)
          set(lingua CXX)
        endif()
      endif()
      if(NOT lingua STREQUAL "CXX" OR dentro MATCHES "(^|/)tests/")
        continue()
      endif()
      pdv_pasta_da_unidade("${dentro}" pasta)
      if(NOT pasta STREQUAL "" AND NOT pasta IN_LIST PDV_PASTAS_CAMADAS)
        set(pasta "")
      endif()
      set(pastas_unidade ${pasta})
      if(pasta STREQUAL "")
        set(pastas_unidade ${pastas_${alvo}})  # generated, of bench/...: a unit of the target's folders
      endif()
      if(NOT pastas_unidade)
        continue()
      endif()
      set_property(SOURCE ${dada} TARGET_DIRECTORY ${alvo} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      get_property(ja SOURCE ${dada} TARGET_DIRECTORY ${alvo} PROPERTY OBJECT_DEPENDS)
      if(NOT checador IN_LIST ja)
        set_property(SOURCE ${dada} TARGET_DIRECTORY ${alvo} APPEND PROPERTY OBJECT_DEPENDS ${tabela} ${checador})
      endif()
      pdv_objeto_da_fonte(${alvo} "${fonte}" objeto)
      if(objeto STREQUAL "")
        continue()
      endif()
      foreach(pasta ${pastas_unidade})
        string(REPLACE "/" "." nome_pasta "${pasta}")
        set_property(GLOBAL APPEND PROPERTY PDV_UNIDADES_${nome_pasta} "${fonte}|${objeto}.camadas")
      endforeach()
    endforeach()
  endforeach()
  if(recusas)
    message(FATAL_ERROR "files of a tests/ folder in a folder's code, where test code would end in the "
      "program:\n${recusas}"
      "Put them in the folder's test program, or the code in the folder itself.")
  endif()
  # The checker itself, once the configuration stands.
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
  foreach(pasta ${PDV_PASTAS_CAMADAS})
    string(REPLACE "/" "." nome_pasta "${pasta}")
    get_property(unidades GLOBAL PROPERTY PDV_UNIDADES_${nome_pasta})
    list(JOIN unidades "\n" texto)
    pdv_escreve_se_mudou(${dir_camadas}/${nome_pasta}.unidades "${texto}\n")
  endforeach()
endfunction()
