// Local login and supervisor permissions against the local user table.
#include <exception>

#include "records/retag_login.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/tsessaopdv.h"
#include "store/tsqlabertura.h"
#include "records/resposta.h"

namespace pdv {

// Checks a user name and password against pdv_usuario so that a login can go on without the
// server, and answers whether a user's level reaches a required minimum. LoginLocal and
// TemPermissaoPara both read the level first, because DigestSenha mixes it into the digest they
// compare with senha_md5. A row's level and its stored digest must therefore change together, or
// the right password stops matching.
std::string TLoginLoja::DigestSenha(std::int32_t idUsuario, std::int32_t empresa, std::int32_t nivel,
                                    const std::string& senhaMD5) {
    // The back office takes the sum as a 32-bit signed number that wraps;
    // unsigned arithmetic gives the same bits without signed overflow.
    const std::uint32_t soma = static_cast<std::uint32_t>(idUsuario) * 1000u +
                               static_cast<std::uint32_t>(empresa) * 10u + static_cast<std::uint32_t>(nivel);
    // User 7, company 3 and level 5 give 7035, so "7035" followed by senhaMD5 is hashed. User
    // 3000000, company 1 and level 5 give 3000000015, which wraps to "-1294967281", minus sign
    // included.
    return MD5Hex(std::to_string(static_cast<std::int32_t>(soma)) + senhaMD5);
}

// The -1 is the fallback result, which LoginLocal reads as an unknown user.
std::int32_t TLoginLoja::NivelUsuario(std::int32_t idUsuario) {
    return static_cast<std::int32_t>(
        ConsultaInteiro(Format("SELECT id_nivel_fk FROM %s WHERE id_usuario = %d", "pdv_usuario", idUsuario), -1));
}

std::int64_t TLoginLoja::IdUsuarioPorNome(const std::string& nome) {
    return ConsultaInteiro(
        Format("SELECT id_usuario FROM %s WHERE nome_usuario = %s LIMIT 1", "pdv_usuario", QuotedStr(nome).c_str()),
        -1);
}

Status TLoginLoja::LoginLocal(TSessaoPdv& sessao, TRetagLogin& login, TSQLAbertura& aberturaAtual) {
    // A local login needs an accepted on-line answer already recorded in the session.
    if (!RespostaAceita(sessao.OfflineResposta)) {
        GravaLog("Login local: nenhum login on-line bem-sucedido registrado");
        return Status::Refused(kSemLoginOnline);
    }
    std::int64_t achado = -1;
    std::string nome;
    try {
        // An unknown name gives id -1, whose level lookup falls back to -1 as well, so the one
        // test on nivel covers both lookups.
        const std::int64_t id = IdUsuarioPorNome(sessao.Usuario);
        const std::int32_t nivel = NivelUsuario(static_cast<std::int32_t>(id));
        if (nivel < 0) {
            GravaLog("Login local: usuário não encontrado na base local");
            return Status::Refused(kUsuarioDesconhecido);
        }
        // The digest is bound, so no statement text or trace ever carries it.
        SqlQuery q(conSQLite, Format("SELECT id_usuario, nome_usuario FROM %s WHERE id_usuario = %d AND senha_md5 = ?",
                                     "pdv_usuario", static_cast<std::int32_t>(id)));
        q.Bind(1, DigestSenha(static_cast<std::int32_t>(id), sessao.Empresa, nivel, sessao.SenhaMD5));
        while (q.Step()) {
            achado = q.AsInt64(0);
            nome = q.AsText(1);
        }
        // With no matching row achado is still -1, which means the digest differs.
        if (achado < 0 || achado != id) {
            GravaLog("Login local: senha não confere");
            return Status::Refused(kSenhaNaoConfere);
        }
    } catch (const std::exception& e) {
        GravaLog(std::string("Login local: [PWD] ") + e.what());
        return Status::Failure(kBaseIlegivel);
    }
    // The session is changed only from here on, so a refused or failed login leaves it as it was.
    // The typed name gives way to the stored one.
    sessao.IdUsuario = achado;
    sessao.Usuario = nome;
    sessao.Logado = true;
    try {
        if (const Status abertura = BuscaAberturaAtual(sessao, aberturaAtual); !abertura.ok())
            GravaLog("BuscaAberturaAtual(): " + abertura.text());
    } catch (const std::exception& e) {
        // The opening is looked up again by the sale screen; the login stands.
        GravaLog(std::string("BuscaAberturaAtual(): ") + e.what());
    }
    login.producao = sessao.OfflineProducao;
    login.gaveta = sessao.OfflineGaveta;
    login.pinpad = sessao.OfflinePinpad;
    return Status::Ok();
}

// The password is checked before the level, so a wrong one is refused without telling the caller
// the user's level. The log line comes before both checks and does not mean that permission was
// given.
Status TLoginLoja::TemPermissaoPara(std::int32_t nivelMinimo, std::int32_t idUsuario, std::int32_t empresa,
                                    const std::string& senhaMD5) {
    const std::int32_t nivel = NivelUsuario(idUsuario);
    GravaLog(Format("TemPermissaoPara(%d,%d)? (Nível Usuário=%d)", nivelMinimo, idUsuario, nivel));
    std::int64_t achado = -1;
    SqlQuery q(conSQLite,
               Format("SELECT id_usuario FROM %s WHERE id_usuario = %d AND senha_md5 = ?", "pdv_usuario", idUsuario));
    q.Bind(1, DigestSenha(idUsuario, empresa, nivel, senhaMD5));
    while (q.Step())
        achado = q.AsInt64(0);
    if (achado < 0)
        return Status::Refused("Autorização incorreta");
    // The minimum is inclusive: level 5 passes a minimum of 5, level 4 does not.
    if (nivel >= nivelMinimo)
        return Status::Ok();
    return Status::Refused(Format("Permissão negada (Nível %d)", nivel));
}

}  // namespace pdv
