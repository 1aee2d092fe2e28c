#include "app/registrologin.h"

#include <exception>

#include "backoffice/configestacao.h"
#include "platform/inifile.h"
#include "records/resposta.h"
#include "records/retag_login.h"

namespace pdv {

namespace {

constexpr const char* kSecao = "OFFLINE";

// A login the back office accepted: the only kind the record keeps.
bool LoginOnlineAceito(const TRetagLogin& login) { return login.user_id > 0 && RespostaAceita(login.resp); }

}  // namespace

void LeRegistroLoginOnline(const IniFile& ini, TConfigEstacao& copia) {
    copia.OfflineProducao = ini.ReadBool(kSecao, "Producao", false);
    copia.OfflineGaveta = ini.ReadBool(kSecao, "Gaveta", false);
    copia.OfflinePinpad = ini.ReadBool(kSecao, "Pinpad", false);
    copia.OfflineResposta = ini.ReadString(kSecao, "Resposta", "");
}

void EscreveRegistroLoginOnline(IniFile& ini, const TRetagLogin& login) {
    if (!LoginOnlineAceito(login))
        return;
    ini.WriteBool(kSecao, "Producao", login.producao);
    ini.WriteBool(kSecao, "Gaveta", login.gaveta);
    ini.WriteBool(kSecao, "Pinpad", login.pinpad);
    ini.WriteString(kSecao, "Resposta", login.resp);
}

Status RegistraLoginOnline(const std::string& arquivoIni, const TRetagLogin& login, TConfigEstacao& copia) {
    if (!LoginOnlineAceito(login))
        return Status::Refused("Login sem sucesso na retaguarda não é registrado");
    copia.OfflineResposta = login.resp;
    copia.OfflineProducao = login.producao;
    copia.OfflineGaveta = login.gaveta;
    copia.OfflinePinpad = login.pinpad;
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
