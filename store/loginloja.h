#pragma once
// Local login, users and permissions.
#include <cstdint>
#include <string>

#include "platform/status.h"
#include "store/caixaloja.h"

namespace pdv {

class TRetagLogin;
struct TSessaoPdv;
class TSQLAbertura;

// Password digests never reach the log. Built on the till, whose open
// opening a local login loads.
class TLoginLoja : public virtual TCaixaLoja {
public:
    // Logs the session's operator in against the local user table when the
    // back office is out of reach; on success the session and the login
    // reply look as after the last back-office login and aberturaAtual holds
    // the operator's open opening. A station with no successful back-office
    // login recorded (the session's Offline* copy of it) is refused. Each
    // refusal is one sentence for the cashier (below); a failing query is
    // logged and told as kBaseIlegivel. Raises nothing.
    Status LoginLocal(TSessaoPdv& sessao, TRetagLogin& login, TSQLAbertura& aberturaAtual);
    static constexpr const char* kSemLoginOnline =
        "Retaguarda fora do ar e nenhum login on-line foi feito nesta estação: o login só é possível quando a "
        "retaguarda voltar.";
    static constexpr const char* kUsuarioDesconhecido =
        "Retaguarda fora do ar e o usuário digitado não está na base local: confira o nome ou faça o login quando "
        "a retaguarda voltar.";
    static constexpr const char* kSenhaNaoConfere =
        "Retaguarda fora do ar e a senha não confere com a guardada nesta estação: digite a senha novamente.";
    static constexpr const char* kSemBaseLocal =
        "Retaguarda fora do ar e a base local não está aberta: feche e abra o programa ou faça o login quando a "
        "retaguarda voltar.";
    static constexpr const char* kBaseIlegivel =
        "Retaguarda fora do ar e a base local não pôde ser lida (motivo no log): feche e abra o programa e, se "
        "continuar, chame o suporte.";
    // Checks a supervisor's password hash and level. A failing query raises
    // SqlError.
    Status TemPermissaoPara(std::int32_t nivelMinimo, std::int32_t idUsuario, std::int32_t empresa,
                            const std::string& senhaMD5);
    std::int32_t NivelUsuario(std::int32_t idUsuario);  // -1 when unknown
    std::int64_t IdUsuarioPorNome(const std::string& nome);  // -1 when unknown
    // The stored form of a password: the MD5 (lower-case hexadecimal) of the
    // decimal digits of id*1000 + store*10 + level, taken as a wrapping
    // 32-bit signed number, followed by the password hash.
    static std::string DigestSenha(std::int32_t idUsuario, std::int32_t empresa, std::int32_t nivel,
                                   const std::string& senhaMD5);
    std::string NomeUsuario(std::int64_t idUsuario);  // empty when unknown
    // The operator whose card has this number; -1 when none.
    std::int64_t DecodificaCartao(std::int64_t cartao);
};

}  // namespace pdv
