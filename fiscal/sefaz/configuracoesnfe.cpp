/*
 * Implements the NF-e settings: normalizing the CSC and its identifier, choosing the folders of
 * documents, events and voidings, and copying or storing the added fields. Assign, GravarIni and
 * LerIni run the base version first and then handle the fields declared here, so a new setting has
 * to be added to all three. Folder building goes through the inherited MontaPath, with the base
 * folder and level names chosen here. The root's constructor puts the NF-e branches in the tree.
 */
#include "fiscal/sefaz/configuracoesnfe.h"

#include "fiscal/sefaz/virdfe.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

void TGeralConfNFe::SetIdCSC(const std::string& valor) {
    // An unchanged value returns early, so an empty identifier stays empty when empty text is set
    // again.
    if (valor == idCSC_)
        return;
    std::int64_t numero = 0;
    // Text that is not a number counts as 0, so "abc", or empty text over a set identifier, gives
    // "000000".
    if (!TryStrToInt64(Trim(valor), numero))
        numero = 0;
    // Pads to six digits without cutting: " 12 " becomes "000012", while "1234567" keeps its seven
    // digits.
    idCSC_ = Format("%06lld", static_cast<long long>(numero));
}

void TGeralConfNFe::SetCSC(const std::string& valor) {
    if (valor != csc_)
        csc_ = Trim(valor);
}

void TGeralConfNFe::Assign(const TGeralConf& origem) {
    TGeralConf::Assign(origem);
    // A source that is only a TGeralConf has no NF-e fields; its general options are copied and
    // the ones here stay as they were.
    const auto* o = dynamic_cast<const TGeralConfNFe*>(&origem);
    if (!o)
        return;
    SetModeloDF(o->ModeloDF());
    VersaoDF = o->VersaoDF;
    AtualizarXMLCancelado = o->AtualizarXMLCancelado;
    SetIdCSC(o->IdCSC());
    SetCSC(o->CSC());
    VersaoQRCode = o->VersaoQRCode;
    CamposFatObrigatorios = o->CamposFatObrigatorios;
    ForcarGerarTagRejeicao938 = o->ForcarGerarTagRejeicao938;
    ForcarGerarTagRejeicao906 = o->ForcarGerarTagRejeicao906;
}

void TGeralConfNFe::GravarIni(IniFile& ini) const {
    TGeralConf::GravarIni(ini);
    ini.WriteString("NFe", "IdCSC", idCSC_);
    // The CSC itself is never written.
    ini.WriteInteger("NFe", "ModeloDF", modeloDF_);
    // Enumerations are stored by their number, so reordering the enumerators would change the
    // meaning of settings files already written.
    ini.WriteInteger("NFe", "VersaoDF", VersaoDF);
    ini.WriteBool("NFe", "AtualizarXMLCancelado", AtualizarXMLCancelado);
    ini.WriteInteger("NFe", "VersaoQRCode", VersaoQRCode);
    ini.WriteBool("NFe", "CamposFatObrigatorios", CamposFatObrigatorios);
    // The key differs from the field name; LerIni reads the same key, so both must change
    // together.
    ini.WriteInteger("NFe", "TagNT2018005", ForcarGerarTagRejeicao938);
    ini.WriteInteger("NFe", "ForcarGerarTagRejeicao906", ForcarGerarTagRejeicao906);
}

void TGeralConfNFe::LerIni(const IniFile& ini) {
    TGeralConf::LerIni(ini);
    // The current value is passed as the default, so a missing key leaves the setting alone. Going
    // through the setter also pads an identifier typed by hand.
    SetIdCSC(ini.ReadString("NFe", "IdCSC", idCSC_));
    // Although GravarIni leaves this key out, a CSC present in the file is still taken.
    SetCSC(ini.ReadString("NFe", "CSC", csc_));
    SetModeloDF(static_cast<TpcnModeloDF>(ini.ReadInteger("NFe", "ModeloDF", modeloDF_)));
    VersaoDF = static_cast<TpcnVersaoDF>(ini.ReadInteger("NFe", "VersaoDF", VersaoDF));
    AtualizarXMLCancelado = ini.ReadBool("NFe", "AtualizarXMLCancelado", AtualizarXMLCancelado);
    VersaoQRCode = static_cast<TpcnVersaoQrCode>(ini.ReadInteger("NFe", "VersaoQRCode", VersaoQRCode));
    CamposFatObrigatorios = ini.ReadBool("NFe", "CamposFatObrigatorios", CamposFatObrigatorios);
    ForcarGerarTagRejeicao938 =
        static_cast<TForcarGeracaoTag>(ini.ReadInteger("NFe", "TagNT2018005", ForcarGerarTagRejeicao938));
    ForcarGerarTagRejeicao906 =
        static_cast<TForcarGeracaoTag>(ini.ReadInteger("NFe", "ForcarGerarTagRejeicao906", ForcarGerarTagRejeicao906));
}

std::string TArquivosConfNFe::MontaPathNFe(const std::string& cnpj, const std::string& ie, int modelo, DateTime data) {
    std::string descricao;
    // Model 0 means the owner's own model name, or "NFe" in a tree without a component. A model
    // other than 0, 55 or 65 leaves the description empty.
    if (modelo == 0)
        descricao = raiz_.Owner() ? raiz_.Owner()->NomeModeloDFe() : "NFe";
    else if (modelo == 55)
        descricao = "NFe";
    else if (modelo == 65)
        descricao = "NFCe";
    // The description serves twice, as the literal level and as the model level; which of them
    // appear in the path depends on the inherited folder options.
    return MontaPath(PathNFe, descricao, cnpj, ie, data, descricao);
}

std::string TArquivosConfNFe::GetPathEvento(TpcnTpEvento tipo, const std::string& cnpj, const std::string& ie,
                                            DateTime data) {
    std::string p = MontaPath(PathEvento, "Evento", cnpj, ie, data);
    // The event's name becomes one more level below the path MontaPath returned, so that last
    // folder may not exist yet and is created below.
    if (AdicionarLiteral)
        p = IncludeTrailingPathDelimiter(p) + TpEventoToNome(tipo);
    if (!DirectoryExists(p))
        ForceDirectories(p);
    return p;
}

std::string TArquivosConfNFe::GetPathInu(const std::string& cnpj, const std::string& ie) {
    // Voidings come with no date here, so a default DateTime is passed to MontaPath.
    return MontaPath(PathInu, "Inu", cnpj, ie, DateTime());
}

std::vector<std::string> TArquivosConfNFe::PastasDocumentos() const {
    std::vector<std::string> pastas;
    // PathSalvar() is included because it is the fallback for empty folders. Duplicates are kept:
    // a folder set both as PathNFe and PathEvento is listed twice.
    for (const std::string& p : {PathNFe, PathEvento, PathInu, PathSalvar()})
        if (!p.empty())
            pastas.push_back(p);
    return pastas;
}

void TArquivosConfNFe::Assign(const TArquivosConf& origem) {
    TArquivosConf::Assign(origem);
    const auto* o = dynamic_cast<const TArquivosConfNFe*>(&origem);
    if (!o)
        return;
    EmissaoPathNFe = o->EmissaoPathNFe;
    SalvarEvento = o->SalvarEvento;
    SalvarApenasNFeProcessadas = o->SalvarApenasNFeProcessadas;
    NormatizarMunicipios = o->NormatizarMunicipios;
    PathNFe = o->PathNFe;
    PathInu = o->PathInu;
    PathEvento = o->PathEvento;
    PathArquivoMunicipios = o->PathArquivoMunicipios;
}

void TArquivosConfNFe::GravarIni(IniFile& ini) const {
    TArquivosConf::GravarIni(ini);
    ini.WriteBool("NFe", "SalvarEvento", SalvarEvento);
    ini.WriteBool("NFe", "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
    ini.WriteBool("NFe", "EmissaoPathNFe", EmissaoPathNFe);
    ini.WriteBool("NFe", "NormatizarMunicipios", NormatizarMunicipios);
    ini.WriteString("NFe", "PathNFe", PathNFe);
    ini.WriteString("NFe", "PathInu", PathInu);
    ini.WriteString("NFe", "PathEvento", PathEvento);
    ini.WriteString("NFe", "PathArquivoMunicipios", PathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const IniFile& ini) {
    TArquivosConf::LerIni(ini);
    SalvarEvento = ini.ReadBool("NFe", "SalvarEvento", SalvarEvento);
    SalvarApenasNFeProcessadas = ini.ReadBool("NFe", "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
    EmissaoPathNFe = ini.ReadBool("NFe", "EmissaoPathNFe", EmissaoPathNFe);
    NormatizarMunicipios = ini.ReadBool("NFe", "NormatizarMunicipios", NormatizarMunicipios);
    PathNFe = ini.ReadString("NFe", "PathNFe", PathNFe);
    PathInu = ini.ReadString("NFe", "PathInu", PathInu);
    PathEvento = ini.ReadString("NFe", "PathEvento", PathEvento);
    PathArquivoMunicipios = ini.ReadString("NFe", "PathArquivoMunicipios", PathArquivoMunicipios);
}

TConfiguracoesNFe::TConfiguracoesNFe(TVIRiDFe* owner) : TConfiguracoes(owner) {
    // Virtual calls made while the base constructor runs do not reach the overrides of this class,
    // so the branches have to be created from this body.
    Criar();  // again, now with the NF-e branches
    SessaoIni = "NFe";
    // Must follow Criar, so that the name lands on the web services branch the tree ends up with.
    WebServices().NomeRecursoServicos = "VIRiNFeServicos";
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::CriarGeral() { return std::make_unique<TGeralConfNFe>(*this); }

std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CriarArquivos() { return std::make_unique<TArquivosConfNFe>(*this); }

}  // namespace pdv
