#pragma once
// A bench for the NFC-e issuing of a sale: the fiscal component set up as
// after login (test A1, CSC, schemas, XML/ folder per issuer and day, the
// log hook), a real SQLite file with the store's sales, the back-office
// client of the station, the SEFAZ simulator (in this process, or any on a
// port) and stand-ins for the screens, the printer check, the drawer and
// the sale's other receipts. The DANFC-e print-out is the caller's.

#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/tretaguarda.h"
#include "fiscal/issuing/emissaonfce.h"
#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/inicializanfce.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "records/retag_emitente.h"
#include "records/retag_login.h"
#include "simulators/sefaz/sefazsim.h"
#include "store/tdtmpdv.h"
#include "store/tsqlcupom.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/tempfolder.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdv::testes {

inline const std::string kCSCEmissao = "0123456789ABCDEF0123456789ABCDEF";

// The DANFC-e print-out that counts what it printed.
class DANFCeImpressos : public DANFeTeste {
public:
    struct Impresso {
        std::string chave, nProt;
        TpcnTipoEmissao tpEmis = teNormal;
        std::string qrCode;
    };
    std::vector<Impresso> impressos;
    int falhas = 0;  // the next prints that raise, as a printer out of paper does
    void ImprimirDANFE(const TNFe* nfe) override {
        if (falhas > 0) {
            --falhas;
            throw std::runtime_error("Impressora Sem Papel");
        }
        impressos.push_back({nfe->infNFe.ID.size() > 44 ? nfe->infNFe.ID.substr(3) : std::string(), nfe->procNFe.nProt,
                             nfe->ide.tpEmis, nfe->infNFeSupl.qrCode});
    }
};

inline bool Contem(const std::string& texto, const std::string& trecho) {
    return texto.find(trecho) != std::string::npos;
}
// The file's text; empty when it cannot be read.
std::string LerArquivo(const std::string& arquivo);

class TelaEmissao : public IEmissaoTela {
public:
    int tentativas = 1;
    int escolha = 0;  // the button the operator presses; -1: ESC
    int perguntas = 0;
    int esperadoMs = 0;
    std::vector<std::string> abertos;
    std::string ultimaPergunta;
    // Told each question (title, text and buttons as ultimaPergunta) before
    // it is answered with escolha.
    std::function<void(const std::string&)> aoPerguntar;
    int TentativasEmissao() const override { return tentativas; }
    int Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>& botoes) override;
    void Aguarda(int ms) override { esperadoMs += ms; }
    void AbreArquivo(const std::string& arquivo) override { abertos.push_back(arquivo); }
};

class MemoEmissao : public IMemoEmissao {
public:
    std::vector<std::string> linhas;
    void Texto(const std::string& texto) override {
        linhas.clear();
        linhas.push_back(texto);
        historico.push_back(texto);
        if (aoMostrar)
            aoMostrar(texto);
    }
    void Linha(const std::string& linha) override {
        linhas.push_back(linha);
        historico.push_back(linha);
        if (aoMostrar)
            aoMostrar(linha);
    }
    std::vector<std::string> historico;
    // Told each text as it is shown, in the issuing's thread.
    std::function<void(const std::string&)> aoMostrar;
};

class ImpressoraEmissao : public IImpressoraVenda {
public:
    Status resposta = Status::Ok("OK");
    int gavetas = 0;
    // The printer's answers to the state asked before a print again, in
    // order (Ok once they run out), and how many were asked.
    std::vector<Status> estados;
    int consultasEstado = 0;
    // Told when the state is asked.
    std::function<void()> aoConsultarEstado;
    Status VerificaImpressora() override { return resposta; }
    void AbrirGaveta() override { ++gavetas; }
    Status EstadoImpressora() override {
        if (aoConsultarEstado)
            aoConsultarEstado();
        const std::size_t i = static_cast<std::size_t>(consultasEstado++);
        return i < estados.size() ? estados[i] : Status::Ok("OK");
    }
};

// The sale's other receipts until the print-outs give them.
class ComprovantesEmissao : public IComprovantesVenda {
public:
    int chamadas = 0;
    bool falhar = false;  // answers a failure
    bool lancar = false;  // raises
    std::string chNFe;  // of the last call
    Status ImprimeVinculados(const TSQLCupom& cupom, const TRetagDadosPedido& pedido,
                             const std::string& chNFe) override;
};

class SemFabricaDANFCe : public IFabricaDANFCe {
public:
    IVIRiDANFe* DANFCePagina(const TConfigDANFCe&) override { return nullptr; }
    IVIRiDANFe* DANFCeEscPos(const TConfigDANFCe&) override { return nullptr; }
};

// The sale row as the issuing leaves it.
struct LinhaCupom {
    int tentativas = -1, sefaz = -1, enviado = -1;
    std::string chave, status, mensagem;
};

class BancadaEmissao {
public:
    // The database, XML/ and the other files in pasta (a new private folder
    // when empty); the SEFAZ simulator in this process unless semSefaz.
    explicit BancadaEmissao(const std::string& pasta = "", bool semSefaz = false);
    ~BancadaEmissao();

    // The component's SEFAZ addresses on 127.0.0.1:porta, trusting ca.
    void ApontaSefaz(int porta, const std::string& ca);
    // acao runs each time the simulator in this process takes a request of
    // the service ("NfeAutorizacao", "NfeConsultaProtocolo"...), before it
    // answers as it always does (acao may fill the disk, or have the
    // simulator fail this request and the next ones).
    void AoRequisitar(const std::string& servico, std::function<void()> acao);
    // A sale of itens lines of valor each ("10.00") and one cash payment of
    // their total.
    void NovaVenda(int num, const std::string& valor = "10.00", int itens = 1);
    // Loads the sale num as the sale in progress and issues it (or sends
    // the stored file again).
    Status Emitir(int num, const std::string& arquivo = "");

    LinhaCupom Linha(int num);
    // The sources of the operations on a sale after its issuing (the
    // cancellation, the voiding) on this station, its event table made.
    TFontesEventosNFCe FontesEventos();
    // The same with the till opened today (the business date and the
    // opening's time now) and the reason 2/7, "Cliente desistiu da compra",
    // that the cancellations and voidings of the tests give.
    TFontesEventosNFCe FontesEventosDoDia();
    // The files under XML/ (paths relative to it), sorted.
    std::vector<std::string> ArquivosXML() const;
    std::string PastaXML() const { return pasta_ + "XML"; }
    // The stored file of a key under XML/; empty when none.
    std::string ArquivoDaChave(const std::string& chave) const;
    // The files under the station's folder whose name ends in sufixo.
    std::vector<std::string> Arquivos(const std::string& sufixo) const;
    // Every key whose signed document is stored, in XML/ or among the
    // documents that stepped aside, by its number ("%.9d").
    std::map<std::string, std::set<std::string>> ChavesAssinadas() const;
    const std::string& Pasta() const { return pasta_; }

    std::unique_ptr<testing::TempFolder> temporaria;
    std::string pasta_;
    std::unique_ptr<sim::SefazSim> sefaz;
    TVIRiNFe nfe;
    SemFabricaDANFCe fabrica;
    TInicializacaoNFCe fiscal{nfe, fabrica};
    TdtmPdv dm;
    TRetaguarda retaguarda;
    TRetagLogin login;
    TRetagEmitente emitente;
    TRetagBandeirasSitef bandSitef;
    TRetagBandeiras bandeiras;
    TRetagLayout layout;
    TRetagPlanos planos;
    TRetagClassesFiscais classes;
    TRetagMotivos motivos;
    TRetagPermissoes permissoes;
    TListasConfiguracao listas{bandSitef, bandeiras, layout, planos, classes, motivos, permissoes};
    TEstacaoFixa estacao;
    TFontesNFCe fontes;
    TSQLCupom cupom;
    TelaEmissao tela;
    ImpressoraEmissao impressora;
    ComprovantesEmissao comprovantes;
    MemoEmissao memo;
    std::unique_ptr<TEmissaoNFCe> emissao;
};

}  // namespace pdv::testes
