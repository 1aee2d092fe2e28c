#include "app/registrologin.h"

#include <exception>
#include <string>
#include <tuple>

#include "backoffice/configestacao.h"
#include "platform/inifile.h"
#include "records/resposta.h"
#include "records/retag_login.h"

namespace pdv {

namespace {

constexpr const char* kSecao = "OFFLINE";

// One field of the record: its key in the section, the login's field it
// keeps and the copy's field it fills.
template <typename T>
struct CampoRegistro {
    const char* chave;
    T TRetagLogin::*login;
    T TConfigEstacao::*copia;
};

// The record's fields, each named here only: writing, reading and taking a
// login as the record go over this table, in its order (the file's).
constexpr std::tuple kCamposRegistro{
    CampoRegistro<bool>{"Producao", &TRetagLogin::producao, &TConfigEstacao::OfflineProducao},
    CampoRegistro<bool>{"Gaveta", &TRetagLogin::gaveta, &TConfigEstacao::OfflineGaveta},
    CampoRegistro<bool>{"Pinpad", &TRetagLogin::pinpad, &TConfigEstacao::OfflinePinpad},
    CampoRegistro<std::string>{"Resposta", &TRetagLogin::resp, &TConfigEstacao::OfflineResposta},
};

template <typename F>
void ParaCadaCampo(F&& f) {
    std::apply([&](const auto&... campo) { (f(campo), ...); }, kCamposRegistro);
}

// A missing key reads as no login recorded.
bool Le(const IniFile& ini, const CampoRegistro<bool>& c) { return ini.ReadBool(kSecao, c.chave, false); }
std::string Le(const IniFile& ini, const CampoRegistro<std::string>& c) { return ini.ReadString(kSecao, c.chave, ""); }
void Escreve(IniFile& ini, const CampoRegistro<bool>& c, bool valor) { ini.WriteBool(kSecao, c.chave, valor); }
void Escreve(IniFile& ini, const CampoRegistro<std::string>& c, const std::string& valor) {
    ini.WriteString(kSecao, c.chave, valor);
}

// A login the back office accepted: the only kind the record keeps.
bool LoginOnlineAceito(const TRetagLogin& login) { return login.user_id > 0 && RespostaAceita(login.resp); }

}  // namespace

void LeRegistroLoginOnline(const IniFile& ini, TConfigEstacao& copia) {
    ParaCadaCampo([&](const auto& c) { copia.*c.copia = Le(ini, c); });
}

void EscreveRegistroLoginOnline(IniFile& ini, const TRetagLogin& login) {
    if (!LoginOnlineAceito(login))
        return;
    ParaCadaCampo([&](const auto& c) { Escreve(ini, c, login.*c.login); });
}

Status RegistraLoginOnline(const std::string& arquivoIni, const TRetagLogin& login, TConfigEstacao& copia) {
    if (!LoginOnlineAceito(login))
        return Status::Refused("Login sem sucesso na retaguarda não é registrado");
    ParaCadaCampo([&](const auto& c) { copia.*c.copia = login.*c.login; });
    if (arquivoIni.empty())
        return Status::Ok();
    try {
        IniFile ini(arquivoIni);
        EscreveRegistroLoginOnline(ini, login);
        // A record unchanged since the last write leaves the file untouched.
        ini.UpdateFile(0600);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

}  // namespace pdv
