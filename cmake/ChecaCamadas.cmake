# cmake -DRAIZ=<source root> -DTABELA=<layer table> -DFONTE=<translation unit>
#       -DCOMPILADOR=<C++ compiler> -DOPCOES=<its -I/-D/-std options, "|" between>
#       -DCARIMBO=<file written when the unit passes> -P ChecaCamadas.cmake
# The layer rule on one translation unit as the compiler sees it: the unit is
# run through the compiler's own preprocessor (-E -dI), which writes every
# include directive it meets, in the unit and in every header it reads, after
# macros, comments and line continuations are dealt with (an include through
# a macro, a comment before the "#", a continued line, #include_next and
# #import alike), each under the line marker of the file that holds it. Each
# directive of a file of the tree (tests/ folders aside) is then resolved as
# the compiler does (a quoted name beside the including file first, then the
# include path) and refused when it lands in a folder the including file's
# folder may not include. A header met again behind its include guard still
# has its directive written, so every edge is seen, not only the first.
# TABELA holds a line "<folder>=<forbidden folder/>,..." per folder of the
# layer table (written by pdv_camadas_no_build, PdvHelpers.cmake). The
# preprocessor's dependency list goes to CARIMBO.d, so the check runs again
# when the unit or any header it reads changes; CARIMBO is written (empty)
# when the unit passes and removed when it does not.
foreach(variavel RAIZ TABELA FONTE COMPILADOR CARIMBO)
  if(NOT ${variavel})
    message(FATAL_ERROR "ChecaCamadas.cmake: -D${variavel}=... is missing")
  endif()
endforeach()
set(raiz_dada "${RAIZ}")
get_filename_component(RAIZ "${RAIZ}" REALPATH)
string(REPLACE "|" ";" opcoes "${OPCOES}")

# The table, longest folders first so that fiscal/nfe wins over a shorter one.
file(STRINGS "${TABELA}" linhas_tabela)
set(pastas "")
foreach(linha ${linhas_tabela})
  if(linha MATCHES "^([^=]+)=(.*)$")
    set(pasta "${CMAKE_MATCH_1}")
    string(REPLACE "," ";" "proibidas_${pasta}" "${CMAKE_MATCH_2}")
    list(APPEND pastas "${pasta}")
  endif()
endforeach()
list(SORT pastas COMPARE NATURAL ORDER DESCENDING)
# The same as one expression, the first (longest) folder that matches winning.
set(alternativas "")
foreach(pasta ${pastas})
  string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" escapada "${pasta}")
  list(APPEND alternativas "${escapada}")
endforeach()
list(JOIN alternativas "|" expressao_pastas)

# The include path, for resolving a name the way the compiler does.
set(caminhos "")
foreach(opcao ${opcoes})
  if(opcao MATCHES "^-(I|iquote|isystem)(.+)$")
    list(APPEND caminhos "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(REMOVE_DUPLICATES caminhos)  # as the compiler does, the first one kept

set(linguagem "")
if(FONTE MATCHES "\\.(h|hpp|inc)$")
  set(linguagem -x c++)
endif()
set(pre "${CARIMBO}.i")
execute_process(
  COMMAND "${COMPILADOR}" ${opcoes} ${linguagem} -E -dI -MD -MF "${CARIMBO}.d" -MT "${CARIMBO}" -o "${pre}" "${FONTE}"
  WORKING_DIRECTORY "${RAIZ}"
  RESULT_VARIABLE codigo
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE saida)
if(NOT codigo EQUAL 0)
  file(REMOVE "${pre}")
  message(FATAL_ERROR "${FONTE}: the preprocessor failed, so its includes cannot be checked:\n${saida}")
endif()
# Only the line markers and the include directives matter.
file(STRINGS "${pre}" linhas REGEX "^#")
file(REMOVE "${pre}")

# The folder of the table a file of the tree belongs to ("" when none, or when
# it lies in a tests/ folder, which may include anything).
function(pasta_de caminho saida)
  set(${saida} "" PARENT_SCOPE)
  string(LENGTH "${RAIZ}/" tamanho_raiz)
  string(SUBSTRING "${caminho}" 0 ${tamanho_raiz} inicio)
  if(NOT inicio STREQUAL "${RAIZ}/")
    return()
  endif()
  string(SUBSTRING "${caminho}" ${tamanho_raiz} -1 dentro)
  if(dentro MATCHES "(^|/)tests/")
    return()
  endif()
  if(expressao_pastas AND dentro MATCHES "^(${expressao_pastas})/")
    set(${saida} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()

# The file each directive stands in is the one named by the latest line
# marker; it and its folder are worked out once per marker.
set(incluidor "")
set(pasta_incluidor "")
set(erros "")
foreach(linha ${linhas})
  if(linha MATCHES "^# [0-9]+ \"([^\"]*)\"")
    set(atual "${CMAKE_MATCH_1}")
    set(pasta_incluidor "")
    if(atual MATCHES "^<" OR atual STREQUAL "")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${atual}")
      set(atual "${RAIZ}/${atual}")
    else()
      # Most markers name a system or library header: a path under neither
      # spelling of the root is outside the tree without resolving it.
      string(FIND "${atual}" "${RAIZ}/" em_raiz)
      string(FIND "${atual}" "${raiz_dada}/" em_raiz_dada)
      if(NOT em_raiz EQUAL 0 AND NOT em_raiz_dada EQUAL 0)
        continue()
      endif()
    endif()
    get_filename_component(incluidor "${atual}" REALPATH)
    pasta_de("${incluidor}" pasta_incluidor)
    continue()
  endif()
  if(pasta_incluidor STREQUAL "")
    continue()
  endif()
  if(NOT linha MATCHES "^#[ \t]*(include_next|include|import)[ \t]*([\"<])([^\">]+)[\">]")
    continue()
  endif()
  set(diretiva "${CMAKE_MATCH_1}")
  set(forma "${CMAKE_MATCH_2}")
  set(nome "${CMAKE_MATCH_3}")
  # Where the compiler finds it: a quoted name beside the including file when
  # it is there, then along the include path.
  set(alvo "")
  get_filename_component(dir_incluidor "${incluidor}" DIRECTORY)
  if(forma STREQUAL "\"" AND EXISTS "${dir_incluidor}/${nome}")
    set(alvo "${dir_incluidor}/${nome}")
  else()
    foreach(caminho ${caminhos})
      if(EXISTS "${caminho}/${nome}")
        set(alvo "${caminho}/${nome}")
        break()
      endif()
    endforeach()
  endif()
  if(alvo STREQUAL "")
    continue()  # not found along the path: a header of the system
  endif()
  get_filename_component(alvo "${alvo}" REALPATH)
  string(LENGTH "${RAIZ}/" tamanho_raiz)
  string(SUBSTRING "${alvo}" 0 ${tamanho_raiz} inicio)
  if(NOT inicio STREQUAL "${RAIZ}/")
    continue()  # outside the tree: a system or library header
  endif()
  string(SUBSTRING "${alvo}" ${tamanho_raiz} -1 alvo_dentro)
  file(RELATIVE_PATH incluidor_dentro "${RAIZ}" "${incluidor}")
  foreach(proibida ${proibidas_${pasta_incluidor}})
    string(LENGTH "${proibida}" tamanho)
    string(SUBSTRING "${alvo_dentro}" 0 ${tamanho} prefixo)
    if(prefixo STREQUAL proibida)
      string(APPEND erros "${incluidor_dentro}: #${diretiva} ${alvo_dentro} (${pasta_incluidor}/ may not include ${proibida})\n")
    endif()
  endforeach()
endforeach()
if(erros)
  file(REMOVE "${CARIMBO}")
  message(NOTICE "includes against the layer rule:\n${erros}")
  message(FATAL_ERROR "${FONTE}: includes against the layer rule (above)")
endif()
file(WRITE "${CARIMBO}" "")
