/*
 * Resets the nested pessoa field by field through a reference, so resp and each field without a
 * line here keep their contents.
 */
#include "records/retag_pessoa.h"

namespace pdv {

void TRetagPessoa::Limpa() {
    TRetagDadosPessoa& p = pessoa;
    p.id_pessoa = 0;
    p.xnome.clear();
    p.xfant.clear();
    p.telef_com.clear();
    p.cep_fk.clear();
    p.xlgr.clear();
    p.nro = 0;
    p.xcpl.clear();
    p.xbairro.clear();
    p.cmun = 0;
    p.xmun.clear();
    p.uf.clear();
    p.ibge = 0;
    p.plu_id = 0;
    p.email.clear();
    p.ind_iedest = 0;
}

}  // namespace pdv
