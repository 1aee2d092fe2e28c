/*
 * Ties the NF-e configuration, document set, SEFAZ services and print-out together. The component
 * owns the set and the services; the print-out is a plain pointer kept in step with its back link.
 * The look-ups turn a service name, layout or XML text into a schema kind, file name or version,
 * with model and version taken from the configuration. The contingency key is built as text from
 * one document and closed by a check digit.
 */
#include "fiscal/issuing/virinfe.h"

#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/nfe/nfew.h"
#include "fiscal/sefaz/nfeservicodocumentos.h"
#include "fiscal/sefaz/nfewebservice.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

TVIRiNFe::TVIRiNFe() {
    Inicializar();
    // The set comes before the services because the TWebServices constructor calls NotasFiscais(),
    // which dereferences this pointer.
    notasFiscais_ = std::make_unique<TNotasFiscais>(this);
    webServices_ = std::make_unique<TWebServices>(*this);
}

TVIRiNFe::~TVIRiNFe() {
    // Unlinking first keeps the print-out from pointing at a destroyed component. The services go
    // before the set they were constructed with.
    SetDANFE(nullptr);
    webServices_.reset();
    notasFiscais_.reset();
}

// Configuracoes() casts down to TConfiguracoesNFe without a check, so the object made here must be
// of that type.
std::unique_ptr<TConfiguracoes> TVIRiNFe::CriarConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

void TVIRiNFe::SetDANFE(IVIRiDANFe* danfe) {
    if (danfe == danfe_)
        return;
    IVIRiDANFe* antigo = danfe_;
    // The field changes before the other side is told, so a call back into SetDANFE finds danfe_
    // equal to its argument and returns at the top instead of looping.
    danfe_ = nullptr;
    if (antigo && antigo->VIRiNFe() == this)
        antigo->SetVIRiNFe(nullptr);
    danfe_ = danfe;
    if (danfe && danfe->VIRiNFe() != this)
        danfe->SetVIRiNFe(this);
}

bool TVIRiNFe::CStatConfirmado(int cStat) { return ::pdv::CStatProcessado(cStat); }

// The qualified name reaches the free function; unqualified, this member would call itself without
// end.
bool TVIRiNFe::CStatProcessado(int cStat) { return ::pdv::CStatProcessado(cStat); }

bool TVIRiNFe::CStatCancelado(int cStat) { return ::pdv::CStatCancelado(cStat); }

// ---- schema names and service look-ups ----

std::string TVIRiNFe::NomeModeloDFe() { return ModeloDFToPrefixo(Configuracoes().Geral().ModeloDF()); }

std::string TVIRiNFe::ObterNameSpaceURI() { return std::string(TNFeW::kNamespace); }

std::string TVIRiNFe::NomeSchemaDoServico(const std::string& nomeServico) {
    bool ok = false;
    const TLayOut layout = StrToLayOut(ok, nomeServico);
    if (!ok)
        return {};
    const TSchemaNFe schema = LayOutToSchemaNFe(layout);
    return schema == schErro ? std::string() : SchemaNFeToStr(schema);
}

// Tags are tried in a fixed order, so a text holding several takes the first kind tested, and one
// holding none counts as an NF-e.
TSchemaNFe TVIRiNFe::IdentificaSchema(const std::string& xml) {
    if (xml.find("<infNFe") != std::string::npos)
        return schNfe;
    if (xml.find("<infCanc") != std::string::npos)
        return schcancNFe;
    if (xml.find("<infInut") != std::string::npos)
        return schInutNFe;
    if (xml.find("<infEvento") != std::string::npos) {
        std::string codigo;
        const std::size_t a = xml.find("<tpEvento>");
        const std::size_t b = xml.find("</tpEvento>");
        // "<tpEvento>" has 10 characters, hence a + 10 below. Missing or reversed tags leave the
        // code empty, which ends in the schEnvCCe fallback.
        if (a != std::string::npos && b != std::string::npos && b > a)
            codigo = Trim(xml.substr(a + 10, b - a - 10));
        if (codigo == "110111")
            return schEnvEventoCancNFe;
        if (codigo == "210200" || codigo == "210210" || codigo == "210220" || codigo == "210240")
            return schEnvConfRecebto;
        if (codigo == "110140")
            return schEnvEPEC;
        return schEnvCCe;
    }
    return schNfe;
}

std::string TVIRiNFe::ObterSchemaDoLayout(TLayOut layout, double versao) {
    const std::string nome = NomeSchemaDoServico(std::string(kTextosLayOut[layout]));
    if (nome.empty())
        return {};
    return LocalizarArquivoSchema(nome, versao);
}

std::string TVIRiNFe::MontaNomeSchema(TSchemaNFe schema, double versao) {
    if (versao == 0)
        return {};
    std::string nome = SchemaNFeToStr(schema);
    if (schema == schEnvEPEC)
        nome += NomeModeloDFe();
    std::string pasta = Configuracoes().Arquivos().PathSchemas();
    // An empty folder stays empty, so the result is then a bare file name.
    if (!pasta.empty())
        pasta = IncludeTrailingPathDelimiter(pasta);
    return pasta + nome + SeparadorVersaoSchema + Format("%.2f", versao) + ".xsd";
}

std::string TVIRiNFe::ObterVersaoServico(TLayOut layout) {
    const TConfiguracoesNFe& c = Configuracoes();
    const double versao = VersaoDoServicoNoIni(NomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente,
                                               std::string(kTextosLayOut[layout]), VersaoDFToDbl(c.Geral().VersaoDF));
    return Format("%.2f", versao);
}

void TVIRiNFe::BuscarServicoPorLayout(TLayOut layout, double& versao, std::string& url, std::string& servico,
                                      std::string& soapAction) {
    BuscarServicoNFePorLayout(*this, Configuracoes(), layout, versao, url, servico, soapAction);
}

bool TVIRiNFe::UsaLayoutAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int cUF) const {
    return ::pdv::UsaLayoutAutorizacao(versao, modelo, cUF);
}

// The 35 digits are region 2, emission type 1, taxpayer 14, value 14, ICMS flag 1, ST flag 1 and
// day 2; the check digit makes 36. These widths must hold, since the digit routine rejects any
// other length.
std::string TVIRiNFe::GerarChaveContingencia(const TNFe& nfe) {
    const bool estrangeiro = nfe.dest.enderDest.UF == "EX";
    std::string chave;
    if (estrangeiro) {
        chave = "99";
    } else {
        // The first two digits of the municipality code are the state: 3550308 gives "35". An
        // outgoing document uses the recipient's code, any other the issuer's.
        const int cMun = nfe.ide.tpNF == tnSaida ? nfe.dest.enderDest.cMun : nfe.emit.enderEmit.cMun;
        chave = PreencherZerosEsquerda(cMun, 7).substr(0, 2);
    }
    switch (nfe.ide.tpEmis) {
        case teContingencia:
        case teFSDA:
        case teSVCAN:
        case teSVCRS:
            chave += TipoEmissaoToStr(nfe.ide.tpEmis);
            break;
        default:
            chave += "0";
    }
    // A foreign recipient becomes fourteen zeros; an eleven-digit CPF gains three zeros on the
    // left.
    const std::string documento = estrangeiro ? std::string("0") : OnlyNumber(nfe.dest.CNPJCPF);
    chave += std::string(documento.size() < 14 ? 14 - documento.size() : 0, '0') + documento;
    chave += PreencherZerosEsquerda(nfe.total.ICMSTot.vNF.RoundTo(2).raw() / 100, 14);
    chave += nfe.total.ICMSTot.vICMS > Money() ? "1" : "2";
    chave += nfe.total.ICMSTot.vST > Money() ? "1" : "2";
    chave += Format("%.2d", nfe.ide.dEmi.DayOfMonth());
    int digito = 0;
    CalcularDVChaveContingencia(chave, digito);
    return chave + std::to_string(digito);
}

// Modulo 11 with weights 2 to 9 repeating from the right. A sum of 25 leaves 3, so the digit is 8;
// remainders 0 and 1 give 0, because 11 or 10 would not fit in one digit. When the result is
// false, digito is 0.
bool TVIRiNFe::CalcularDVChaveContingencia(const std::string& chave, int& digito) {
    static constexpr int kPesos[35] = {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3,
                                       2, 9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    digito = 0;
    if (chave.size() != 35)
        return false;
    int soma = 0;
    for (std::size_t i = 0; i < 35; ++i) {
        if (chave[i] < '0' || chave[i] > '9')
            return false;
        soma += (chave[i] - '0') * kPesos[i];
    }
    const int resto = soma % 11;
    digito = resto < 2 ? 0 : 11 - resto;
    return true;
}

// ---- e-mail and the print-out's receipts ----

void TVIRiNFe::EnviarPorEmail(const std::string& para, const std::string& assunto,
                              const std::vector<std::string>& mensagem, const std::vector<std::string>& cc,
                              const std::vector<std::string>& anexos, const std::string* dadosAnexo,
                              const std::string& nomeAnexo, const std::vector<std::string>& cco,
                              const std::vector<std::string>& responderPara) {
    SetStatus(stNFeEmail);
    try {
        TVIRiDFe::EnviarPorEmail(para, assunto, mensagem, cc, anexos, dadosAnexo, nomeAnexo, cco, responderPara);
    } catch (...) {
        SetStatus(stIdle);
        throw;
    }
    SetStatus(stIdle);
}

bool TVIRiNFe::DANFEAssociado() {
    if (danfe_)
        return true;
    // LancarErro can return when a log hook handles the error, so the false is what keeps callers
    // from using the null pointer.
    LancarErro("Componente DANFE não associado.");
    return false;
}

void TVIRiNFe::ImprimirEvento() {
    if (DANFEAssociado())
        danfe_->ImprimirEVENTO(nullptr);
}

void TVIRiNFe::ImprimirEventoPDF() {
    if (DANFEAssociado())
        danfe_->ImprimirEVENTOPDF(nullptr);
}

void TVIRiNFe::ImprimirInutilizacao() {
    if (DANFEAssociado())
        danfe_->ImprimirINUTILIZACAO(nullptr);
}

void TVIRiNFe::ImprimirInutilizacaoPDF() {
    if (DANFEAssociado())
        danfe_->ImprimirINUTILIZACAOPDF(nullptr);
}

}  // namespace pdv
