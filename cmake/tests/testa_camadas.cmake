# cmake -DCHECADOR=<ChecaCamadas.cmake> -DCOMPILADOR=<C++ compiler> -DARVORE=<fixture tree>
#       -DSAIDA=<scratch folder> -P testa_camadas.cmake
# The layer check on a small tree where store/ may not include backoffice/:
# each file is checked as the build checks a unit (the compiler's own
# preprocessor). Every way to reach backoffice/ is refused: quoted, relative
# (plain and through ".."), angle, spaced, through a macro, after a comment,
# on a continued line, #include_next and #import; the allowed forms (below,
# beside the file, system headers) and the folder's tests/ are not.
file(REMOVE_RECURSE "${SAIDA}")
file(MAKE_DIRECTORY "${SAIDA}")
set(tabela "${SAIDA}/tabela.txt")
file(WRITE "${tabela}" "platform=backoffice/,records/,store/\nrecords=backoffice/,store/\nbackoffice=store/\nstore=backoffice/\n")

function(checa arquivo saida_var codigo_var)
  string(REPLACE "/" "__" nome "${arquivo}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRAIZ=${ARVORE} -DTABELA=${tabela} -DFONTE=${ARVORE}/${arquivo}
                          -DCOMPILADOR=${COMPILADOR} -DOPCOES=-std=c++20|-I${ARVORE} -DCARIMBO=${SAIDA}/${nome}.ok
                          -P ${CHECADOR}
    RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  set(${saida_var} "${saida}" PARENT_SCOPE)
  set(${codigo_var} "${codigo}" PARENT_SCOPE)
endfunction()

foreach(recusado aspas.cpp relativo.cpp angular.h espacado.h macro.cpp comentario.cpp continuacao.cpp
                 seguinte.h importa.cpp)
  checa(store/${recusado} saida codigo)
  if(codigo EQUAL 0 OR NOT saida MATCHES "store/${recusado}: #[a-z_]+ backoffice/tretaguarda\\.h")
    message(FATAL_ERROR "store/${recusado} not refused:\n${saida}")
  endif()
endforeach()
foreach(aceito store/permitido.cpp store/tests/teste.cpp store/local.h records/registro.h)
  checa(${aceito} saida codigo)
  if(NOT codigo EQUAL 0)
    message(FATAL_ERROR "${aceito} refused:\n${saida}")
  endif()
endforeach()
