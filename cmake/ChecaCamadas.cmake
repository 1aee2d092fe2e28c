# cmake -DRAIZ=<source root> -DPASTA=<folder> -DPROIBIDAS=<a/,b/> [-DCARIMBO=<file>] -P ChecaCamadas.cmake
# Fails when a source of the folder (its tests/ aside) includes a header of
# one of the forbidden folders: a folder depends on the layers below it only.
# Every include form is read: quoted ("backoffice/x.h"), relative to the
# including file ("../backoffice/x.h", resolved as the compiler does: beside
# the file first, then from the root) and angle (<backoffice/x.h>, from the
# root). pdv_checa_camadas (PdvHelpers.cmake) makes the list from the layer
# order; the build runs it as a step (CARIMBO: the file touched when the
# folder passes) and CTest as a test.
string(REPLACE "," ";" PROIBIDAS "${PROIBIDAS}")
if(NOT RAIZ)
  get_filename_component(RAIZ "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT IS_ABSOLUTE "${PASTA}")
  set(PASTA "${RAIZ}/${PASTA}")
endif()
if(NOT IS_DIRECTORY "${PASTA}")
  message(FATAL_ERROR "no folder ${PASTA}")
endif()
get_filename_component(RAIZ "${RAIZ}" REALPATH)
get_filename_component(PASTA "${PASTA}" REALPATH)

file(GLOB_RECURSE fontes "${PASTA}/*.cpp" "${PASTA}/*.h" "${PASTA}/*.hpp" "${PASTA}/*.cc" "${PASTA}/*.inc")
set(erros "")
foreach(fonte ${fontes})
  file(RELATIVE_PATH relativo "${PASTA}" "${fonte}")
  if(relativo MATCHES "(^|/)tests/")
    continue()
  endif()
  get_filename_component(dir_fonte "${fonte}" DIRECTORY)
  file(STRINGS "${fonte}" linhas REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(linha ${linhas})
    if(NOT linha MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(forma "${CMAKE_MATCH_1}")
    set(incluido "${CMAKE_MATCH_2}")
    # Where the compiler finds it: a quoted name beside the including file
    # when it is there, else (and always for the angle form) from the root.
    set(alvo "")
    if(forma STREQUAL "\"" AND EXISTS "${dir_fonte}/${incluido}")
      get_filename_component(alvo "${dir_fonte}/${incluido}" ABSOLUTE)
    else()
      get_filename_component(alvo "${RAIZ}/${incluido}" ABSOLUTE)
    endif()
    if(EXISTS "${alvo}")
      get_filename_component(alvo "${alvo}" REALPATH)
    endif()
    string(LENGTH "${RAIZ}/" tamanho_raiz)
    string(SUBSTRING "${alvo}" 0 ${tamanho_raiz} inicio)
    if(NOT inicio STREQUAL "${RAIZ}/")
      continue()  # outside the tree: a system or library header
    endif()
    string(SUBSTRING "${alvo}" ${tamanho_raiz} -1 dentro)
    foreach(proibida ${PROIBIDAS})
      string(LENGTH "${proibida}" tamanho)
      string(SUBSTRING "${dentro}" 0 ${tamanho} prefixo)
      if(prefixo STREQUAL proibida)
        string(APPEND erros "${fonte}: ${linha}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(erros)
  message(FATAL_ERROR "includes against the layer rule:\n${erros}")
endif()
if(CARIMBO)
  file(TOUCH "${CARIMBO}")
endif()
