#pragma once
// The NF-e fiscal component: the NF-e configuration, the document set, the
// link to the DANFE print-out, the NFC-e QR-code text and consultation
// address, the schema and service look-ups of the NF-e family and the
// contingency key of documents printed on security paper.

#include "fiscal/codes/servicosschemas.h"
#include "fiscal/issuing/danfenfe.h"
#include "fiscal/sefaz/configuracoesnfe.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/datetime.h"
#include "platform/money.h"

#include <memory>
#include <string>
#include <vector>

namespace pdv {

class TNotasFiscais;

class TVIRiNFe : public TVIRiDFe {
public:
    TVIRiNFe();
    ~TVIRiNFe() override;

    TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(TVIRiDFe::Configuracoes()); }
    TNotasFiscais& NotasFiscais() { return *notasFiscais_; }

    // The linked print-out; linking makes it point back here, unlinking
    // clears its link.
    IVIRiDANFe* DANFE() const { return danfe_; }
    void SetDANFE(IVIRiDANFe* danfe);

    // Answers whose cStat means authorised (confirmed and processed are the
    // same set) and cancelled.
    static bool CStatConfirmado(int cStat);
    static bool CStatProcessado(int cStat);
    static bool CStatCancelado(int cStat);

    // ---- schema names and service look-ups ----
    std::string NomeModeloDFe() override;  // "NFCe" under an NFC-e configuration, else "NFe"
    std::string ObterNameSpaceURI() override;
    // Base name of the request schema of a service; empty for an unknown name.
    std::string NomeSchemaDoServico(const std::string& nomeServico) override;
    // The schema kind of a document, event or voiding text.
    TSchemaNFe IdentificaSchema(const std::string& xml);
    // The schema file of the layout's request in the schema folder; empty
    // when the layout has no schema.
    std::string ObterSchemaDoLayout(TLayOut layout, double versao);
    // Schema folder + kind (+ model for EPEC) + "_v" + version + ".xsd";
    // empty for version 0.
    std::string MontaNomeSchema(TSchemaNFe schema, double versao);
    std::string ObterVersaoServico(TLayOut layout);
    void BuscarServicoPorLayout(TLayOut layout, double& versao, std::string& url, std::string& servico,
                                std::string& soapAction);
    bool UsaLayoutAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int cUF) const;

    // The 36 digits of a document printed on security paper in contingency.
    std::string GerarChaveContingencia(const TNFe& nfe);
    // False unless the text holds exactly 35 digits.
    static bool CalcularDVChaveContingencia(const std::string& chave, int& digito);

    // ---- NFC-e QR code ----
    TpcnVersaoQrCode EscolheVersaoQRCode(TpcnVersaoQrCode configurada, TpcnVersaoDF versaoDF) const;
    std::string ObterURLConsultaNFCe(int cUF, TpcnTipoAmbiente tpAmb, double versao);
    // The QR-code text of an NFC-e. Raises EVIRiNFeException when no CSC or
    // CSC id is configured.
    std::string MontaURLQRCode(int cUF, TpcnTipoAmbiente tpAmb, const std::string& chave,
                               const std::string& destinatario, DateTime dhEmi, Money vNF, Money vICMS,
                               const std::string& digestValue, double versao);

    void EnviarPorEmail(const std::string& para, const std::string& assunto, const std::vector<std::string>& mensagem,
                        const std::vector<std::string>& cc, const std::vector<std::string>& anexos,
                        const std::string* dadosAnexo, const std::string& nomeAnexo,
                        const std::vector<std::string>& cco, const std::vector<std::string>& responderPara) override;

    // The print-out's event and voiding receipts; without a print-out the
    // error routine reports "Componente DANFE não associado.".
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();

protected:
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

private:
    bool DANFEAssociado();

    std::unique_ptr<TNotasFiscais> notasFiscais_;
    IVIRiDANFe* danfe_ = nullptr;
};

}  // namespace pdv
