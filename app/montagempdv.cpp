/*
 * Builds the parts of the sale station over the window's shared state, wires them to each other
 * and owns them until the window is done. The constructor of Partes makes them in dependency
 * order; where two parts need each other, the later one is reached through a callback, a
 * forwarding object or a pointer filled in afterwards. The synchronisation, the sale, the payment
 * and the issuing thus share one station state, one local store and one printer. InicializaPDV
 * runs the login's synchronisation, and the accessors lend out parts that live as long as the
 * TMontagemPdv.
 */
#include "app/montagempdv.h"

#include <exception>
#include <stdexcept>

#include "app/contextotelas.h"
#include "app/servicosreenvio.h"
#include "app/telalogin.h"
#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/tretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/cadastrotela.h"
#include "checkout/caixatela.h"
#include "checkout/descontosvenda.h"
#include "checkout/emissaovenda.h"
#include "checkout/iautorizacao.h"
#include "checkout/menuvenda.h"
#include "checkout/pagamento.h"
#include "checkout/pedidosvenda.h"
#include "checkout/pesquisatela.h"
#include "checkout/reenvioocioso.h"
#include "checkout/servicoscaixa.h"
#include "checkout/servicoscancelamento.h"
#include "checkout/servicosvenda.h"
#include "checkout/tefclisitef.h"
#include "checkout/tefimpressao.h"
#include "checkout/tefinicializa.h"
#include "checkout/tefpagamento.h"
#include "checkout/tefsitef.h"
#include "checkout/vendatela.h"
#include "fiscal/issuing/emissaonfce.h"
#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/fiscalsinc.h"
#include "fiscal/issuing/inicializanfce.h"
#include "platform/fileutils.h"
#include "platform/inifile.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "printouts/canhotoscaixa.h"
#include "printouts/comprovantes.h"
#include "printouts/danfcefortes.h"
#include "printouts/danfeescpos.h"
#include "printouts/verificaimpressora.h"
#include "store/tdtmpdv.h"
#include "sync/tsincronizacao.h"

namespace pdv {

// ---------------------------------------------------------------------------
// Settings

TConfigVendaPdv TConfigVendaPdv::LeIni(const std::string& arquivo) {
    // Starts from the defaults, so a missing file gives a complete configuration. A read that
    // throws midway is logged and keeps the values already taken.
    TConfigVendaPdv c;
    if (!FileExists(arquivo))
        return c;
    try {
        IniFile ini(arquivo);
        c.CnpjSoftwareHouse = Trim(ini.ReadString("ESTACAO", "CnpjSoftwareHouse", ""));
        c.CnpjCredenciadoraPadrao = Trim(ini.ReadString("ESTACAO", "CnpjCredenciadoraPadrao", ""));
        // Accepts 1 second to 24 hours (86400); 0, -5 or 90000 gives back the default, which is
        // the field's own initial value.
        const auto segundos = [&](const char* chave, int padrao) {
            const int v = ini.ReadInteger("PAGAMENTO", chave, padrao);
            return v > 0 && v <= 24 * 3600 ? v : padrao;
        };
        c.LimiteEsperaGavetaSeg = segundos("LimiteEsperaGavetaSeg", c.LimiteEsperaGavetaSeg);
        c.LimiteCobrancaPixSeg = segundos("LimiteCobrancaPixSeg", c.LimiteCobrancaPixSeg);
    } catch (const std::exception& e) {
        GravaLog(std::string("TConfigVendaPdv::LeIni: ") + e.what());
    }
    // Stands outside the try block, so values from an interrupted read are checked too. The test
    // is on length alone: a CNPJ written with its dots, slash and dash has 18 characters and is
    // cleared. An empty one passes without a log line.
    for (std::string* cnpj : {&c.CnpjSoftwareHouse, &c.CnpjCredenciadoraPadrao})
        if (!cnpj->empty() && cnpj->size() != 14) {
            // Logs the length and not the number itself.
            GravaLog("CNPJ de " + std::to_string(cnpj->size()) + " caracteres ignorado em " + arquivo);
            cnpj->clear();
        }
    return c;
}

namespace {

// ---------------------------------------------------------------------------
// The window's two DANFC-e print-outs with their stored settings, filled by
// the NFC-e set-up after each login.
class FabricaDANFCe : public IFabricaDANFCe {
public:
    // Sets what does not depend on the station's configuration; names, paths, model and port come
    // later through the two factory methods. The printer is kept by reference and must outlive
    // this object.
    explicit FabricaDANFCe(TVIRiPosPrinter& impressora) : impressora_(impressora) {
        escpos.SetPosPrinter(&impressora_);
        escpos.SetTipoDANFE(tiNFCe);
        escpos.ImprimeTributos = trbSeparadamente;
        escpos.SetImprimeEmUmaLinha(true);
        escpos.CasasDecimais.SetqCom(2);
        escpos.CasasDecimais.SetvUnCom(2);
        escpos.CasasDecimais.SetAliquota(2);
        escpos.MargemEsquerda = 0.6;
        escpos.MargemDireita = 0.51;
        escpos.MargemSuperior = 0.8;
        escpos.MargemInferior = 1.5;
        escpos.MostraPreview = false;
        // Stands until DANFCeEscPos receives a printer name that is not empty.
        escpos.Impressora = "RAW:EPSON_TM-T20";
        pagina.SetTipoDANFE(tiNFCe);
        pagina.FonteLinhaItem.Nome = "Lucida Console";
        pagina.FonteLinhaItem.SetPixels(9);
        pagina.MargemEsquerda = 6;
        pagina.MargemDireita = 5.1;
        pagina.MargemSuperior = 8;
        pagina.MargemInferior = 8;
        // The station prints one copy of a DANFC-e, the one handed to the
        // customer: an off-line one, without its protocol, is captioned as
        // the consumer's copy.
        escpos.ViaDoConsumidor = true;
        pagina.ViaDoConsumidor = true;
    }

    // The pointer returned belongs to this factory, so the caller must not delete it; a second
    // call reconfigures the same object.
    IVIRiDANFe* DANFCePagina(const TConfigDANFCe& c) override {
        Comum(pagina, c);
        pagina.SetPathPDF(c.PathPDF);
        return &pagina;
    }
    // Besides the print-out, this sets the model and port of the shared printer, so receipts sent
    // through that printer are affected too. An empty c.Impressora keeps the name already there,
    // which may come from an earlier call.
    IVIRiDANFe* DANFCeEscPos(const TConfigDANFCe& c) override {
        Comum(escpos, c);
        if (!c.Impressora.empty())
            escpos.Impressora = c.Impressora;
        // A model name that matches none of the three, an empty one included, is taken as
        // ppEscPosEpson.
        impressora_.SetModelo(c.Modelo == "ppEscBematech"  ? TVIRiPosPrinterModelo::ppEscBematech
                              : c.Modelo == "ppEscDaruma"  ? TVIRiPosPrinterModelo::ppEscDaruma
                              : c.Modelo == "ppEscPosStar" ? TVIRiPosPrinterModelo::ppEscPosStar
                                                           : TVIRiPosPrinterModelo::ppEscPosEpson);
        impressora_.SetPorta(c.Porta);
        return &escpos;
    }

    // Public because the assembly hands the addresses of both print-outs to the fiscal component
    // and to the printer check.
    TVIRiNFeDANFeESCPOS escpos;
    TVIRiNFeDANFCeFortes pagina;

private:
    // The settings both print-outs share; a new common field belongs here, or one of the two would
    // miss it.
    static void Comum(TVIRiDFeDANFeReport& d, const TConfigDANFCe& c) {
        d.Sistema = c.Sistema;
        d.Site = c.Site;
        d.Usuario = c.Usuario;
        d.TextoFonteTributos = c.TextoFonteTributos;
    }
    TVIRiPosPrinter& impressora_;
};

// The printer check before a DANFC-e and the drawer, on the station's
// printer setting and the login's drawer flag of the moment.
class ImpressoraEstacao : public IImpressoraVenda {
public:
    // Keeps references only, so a change of login or printer is seen at the next check without
    // rebuilding this object.
    ImpressoraEstacao(TEscolhaImpressora& escolha, TClienteRetaguarda& r, const TRetagLogin& login)
        : escolha_(escolha), r_(r), login_(login) {}
    // Copies the printer name and drawer flag into escolha_ before checking, as escolha_ would
    // otherwise work with the values of the previous call.
    Status VerificaImpressora() override {
        escolha_.Impressora = r_.PontoVenda->Impressora;
        escolha_.Gaveta = login_.gaveta;
        return escolha_.VerificaImpressora();
    }
    // Goes through the ESC/POS print-out's printer, so escolha_.DANFCeESCPOS must be set and that
    // print-out bound to a printer before the first call.
    void AbrirGaveta() override { escolha_.DANFCeESCPOS->PosPrinter()->AbrirGaveta(1); }
    // Refreshes the printer name but leaves Gaveta as the last VerificaImpressora set it.
    Status EstadoImpressora() override {
        escolha_.Impressora = r_.PontoVenda->Impressora;
        return escolha_.EstadoImpressora();
    }

private:
    TEscolhaImpressora& escolha_;
    TClienteRetaguarda& r_;
    const TRetagLogin& login_;
};

// The station's state of the moment, read from its owners whenever a part
// asks: the operator, till and open sale from the screens' shared state, the
// station number, printer and business date from the back-office client,
// the version from the program.
class EstacaoPdv : public IEstacao {
public:
    // Copies nothing: the getters read through these references, so the three owners must outlive
    // this object and a value may differ between two calls.
    EstacaoPdv(const TEstadoTelas& estado, const TRetaguarda& r, const TContextoTelas& ctx)
        : estado_(estado), r_(r), ctx_(ctx) {}
    const TRetagLogin& Login() const override { return estado_.Operador.Login; }
    std::string IdAbertura() const override { return estado_.Caixa.AberturaAtual.id_abertura; }
    DateTime DataAbertura() const override { return estado_.Caixa.AberturaAtual.dthr_abert; }
    std::int64_t IdValeDesconto() const override { return estado_.Venda.IdVoucherAtivo; }
    // Needs PontoVenda to be non-null, which the constructor of Partes checks before it builds the
    // parts.
    std::int32_t NumPdv() const override { return r_.PontoVenda->NumPdv; }
    std::string Impressora() const override { return r_.PontoVenda->Impressora; }
    DateTime DataMovimento() const override { return r_.DataMovimento; }
    std::int32_t VersaoMajor() const override { return ctx_.Versao[0]; }
    std::int32_t VersaoMinor() const override { return ctx_.Versao[1]; }
    std::int32_t VersaoBuild() const override { return ctx_.Versao[3]; }

private:
    const TEstadoTelas& estado_;
    const TRetaguarda& r_;
    const TContextoTelas& ctx_;
};

// The payment screen is made before the issuing it hands the paid sale to.
class EntregaAdiada : public IEmissaoVenda {
public:
    // Null until the constructor of Partes sets it, after the sale's issuing exists. The methods
    // below use it without a test, so no payment may be handed over before that.
    IEmissaoVenda* alvo = nullptr;
    Status EmitirNFCe(const std::function<void(const std::string&)>& log) override { return alvo->EmitirNFCe(log); }
    Status EnviaPedido() override { return alvo->EnviaPedido(); }
    void ProcessamentoEntreCupons() override { alvo->ProcessamentoEntreCupons(); }
    bool ProcessandoEntreCupons() override { return alvo->ProcessandoEntreCupons(); }
    Status StatusImpressora(bool leGaveta) override { return alvo->StatusImpressora(leGaveta); }
    void PreparaNovaVenda() override { alvo->PreparaNovaVenda(); }
};

// The supervisor of the TEF operations, checked in the station's store of
// the moment.
class SupervisorTefEstacao : public ITefSupervisor {
public:
    SupervisorTefEstacao(TLoginLoja& dm, const TListasConfiguracao& listas, const TClienteRetaguarda& r)
        : dm_(dm), listas_(listas), r_(r) {}
    Status VerificaSenha(std::int64_t idSupervisor, const std::string& senhaMD5, std::int32_t codigo) override {
        // A new TSupervisorTef is made for each check, so the company is the one PontoVenda holds
        // at that moment.
        return TSupervisorTef(dm_, listas_, r_.PontoVenda->Empresa).VerificaSenha(idSupervisor, senhaMD5, codigo);
    }

private:
    TLoginLoja& dm_;
    const TListasConfiguracao& listas_;
    const TClienteRetaguarda& r_;
};

// The memo of an issuing the synchronisation starts: its lines go to the log.
class MemoLog : public IMemoEmissao {
public:
    void Texto(const std::string& texto) override { GravaLog(texto); }
    void Linha(const std::string& linha) override { GravaLog(linha); }
};

}  // namespace

// ---------------------------------------------------------------------------
// The parts, in the order they are built.

struct TMontagemPdv::Partes {
    Partes(TContextoTelas& contexto, TVIRiNFe& componente, TTelasMontagem t, TConfigVendaPdv c);

    // The synchronisation's screen: the login screen while it runs the
    // synchronisation, the window otherwise.
    class TelaSinc : public ITelaSinc {
    public:
        explicit TelaSinc(Partes& p) : p_(p) {}
        // A caption goes to one place: the login screen while it is attached, otherwise the
        // window. With neither, the text is dropped.
        void Legenda(const std::string& texto) override {
            if (Login)
                Login->Legenda(texto);
            else if (p_.telas.Janela)
                p_.telas.Janela->Legenda(texto);
        }
        void ProcessaEventos() override {
            if (p_.telas.Janela)
                p_.telas.Janela->ProcessaEventos();
        }
        // Without a window the answer is false, so the synchronisation is not told to stop.
        bool Terminando() override { return p_.telas.Janela && p_.telas.Janela->Terminando(); }
        void Cursor(int tipo) override {
            if (p_.telas.Janela)
                p_.telas.Janela->Cursor(tipo);
        }
        // Follows the same choice as Legenda, so the caption and the progress steps appear on the
        // same screen.
        void Passo() override {
            if (Login)
                Login->Passo();
            else if (p_.telas.Janela)
                p_.telas.Janela->Passo();
        }
        void Icone(int imagem) override {
            if (p_.telas.Janela)
                p_.telas.Janela->Icone(imagem);
        }
        // Without a window there is no keyboard to set up, and OK lets the synchronisation carry
        // on.
        Status ConfiguraTeclado() override {
            return p_.telas.Janela ? p_.telas.Janela->ConfiguraTeclado() : Status::Ok("OK");
        }
        void MontaMenuLiberacao() override {
            // menu is made near the end of the constructor, long after this object, hence the
            // test. Its own entries are rebuilt from the current Layout before the window is asked
            // to redraw.
            if (p_.menu)
                p_.menu->MontaMenuLiberarPagamento(p_.sinc->Layout);
            if (p_.telas.Janela)
                p_.telas.Janela->MontaMenuLiberacao();
        }
        void Posiciona(const std::string& rotina) override {
            if (p_.telas.Janela)
                p_.telas.Janela->Posiciona(rotina);
        }
        void AdicionaLog(const std::string& texto) override {
            if (p_.telas.Janela)
                p_.telas.Janela->AdicionaLog(texto);
        }
        // Set for the length of TMontagemPdv::InicializaPDV and null otherwise; not owned.
        TTelaLogin* Login = nullptr;

    private:
        Partes& p_;
    };

    // The TEF set-up of the synchronisation: the TEF client's when the
    // library is there; without it the station sells without TEF.
    class TefSinc : public ITefSinc {
    public:
        explicit TefSinc(Partes& p) : p_(p) {}
        Status InicializaTEF() override {
            // inicializaTef exists only when the library was found. Its absence is logged and
            // reported as OK, so a station without TEF still completes its synchronisation.
            if (!p_.inicializaTef) {
                const std::string texto = "OK: SEM TEF (" + std::string(TCliSiTef::NomeLib) + " ausente)";
                GravaLog(texto);
                return Status::Ok(texto);
            }
            return p_.inicializaTef->InicializaTEF();
        }

    private:
        Partes& p_;
    };

    // Card payments through the TEF client.
    class TefPagamento : public ITefPagamento {
    public:
        // Looks tefDoPagamento up at each call. This object is created together with it, so the
        // pointer is not null here.
        explicit TefPagamento(Partes& p) : p_(p) {}
        TResultadoSitef SitefPagamento(TSQLPagto& pagto, TSQLCupom& cupom) override {
            return p_.tefDoPagamento->SitefPagamento(pagto, cupom);
        }
        bool FinalizaProcesso(int confirma, bool manual) override {
            return p_.tefDoPagamento->FinalizaProcesso(confirma, manual);
        }
        void InterrompeSitef() override { p_.tefDoPagamento->InterrompeSitef(); }
        void ContinuaFuncaoSitef(int continua) override { p_.tefDoPagamento->ContinuaFuncaoSitef(continua); }
        void RespostaMenu(int indice) override { p_.tefDoPagamento->RespostaMenu(indice); }

    private:
        Partes& p_;
    };

    // What the login asks of the sale once it has succeeded. The parts are looked up through p_ at
    // call time, because this member is initialised before the constructor body makes them.
    class AposLogin : public IVendaAposLogin {
    public:
        explicit AposLogin(Partes& p) : p_(p) {}
        void PreparaNovaVenda(bool livre, const std::string& mensagem) override {
            // PIX charges paid after their polling ended, settled on their
            // sales at login.
            p_.pagamento->LiquidaCobrancasEmAberto();
            p_.venda->PreparaNovaVenda(livre, mensagem);
        }
        void MostraPdvUsuario(std::int32_t numPdv, const std::string& usuario) override {
            // The window may leave this callback empty, and calling an empty one would throw.
            if (p_.telas.MostraPdvUsuario)
                p_.telas.MostraPdvUsuario(numPdv, usuario);
        }
        void EscondeAutorizacao() override { p_.autorizacao->Cancela(); }
        void MostraHomologacao(bool visivel) override {
            if (p_.telas.MostraHomologacao)
                p_.telas.MostraHomologacao(visivel);
        }
        bool VerificaPendencias(bool recupera) override { return p_.menu->VerificaPendencias(recupera); }
        // A null product with zero amounts stands for "no item", while the current receipt is
        // still passed for its totals.
        void MostraItemVendaVazio() override {
            p_.telas.Venda->MostraItemVenda(p_.venda->Cupom(), nullptr, Money(), Money(), Money());
        }

    private:
        Partes& p_;
    };

    // Issues on behalf of the synchronisation; the argument decides which of the two issuers does
    // it.
    Status EmiteSinc(const std::string& arquivo);

    // Members are initialised in the order declared here and destroyed in reverse. estado and r
    // must stay above estacaoAtual, which is built from them, and a part should stand below those
    // it refers to, so that it goes first.
    TContextoTelas& ctx;
    TVIRiNFe& nfe;
    TTelasMontagem telas;
    TConfigVendaPdv config;
    TEstadoTelas& estado;
    TdtmPdv& dm;
    TRetaguarda& r;
    TdtmPdv* dados;  // the supervisor check's data module
    EstacaoPdv estacaoAtual;  // what the parts read of the station

    // The synchronisation and the settings lists over its records.
    TelaSinc telaSinc{*this};
    // Like telaSinc, it receives *this while Partes is still being built; that works because its
    // constructor only stores the reference.
    TefSinc tefSinc{*this};
    // Given to eventos while still empty and filled further on in the constructor.
    TFontesEventosNFCe fontesEventos;
    std::unique_ptr<TEventosNFCe> eventos;
    // A receipt of its own for the fiscal synchronisation, so that work does not touch the open
    // sale in estado.Venda.Cupom.
    TSQLCupom cupomInutilizacao;
    std::unique_ptr<TFiscalSincNFCe> fiscalSinc;
    std::unique_ptr<TSincronizacao> sinc;
    std::unique_ptr<TListasConfiguracao> listas;

    // The fiscal set-up, the print-outs and the receipts.
    std::unique_ptr<FabricaDANFCe> fabrica;
    std::unique_ptr<TInicializacaoNFCe> inicializacaoNFCe;
    // Filled in the constructor and then shared by reference with impressoraVenda, which updates
    // its printer and drawer before a check.
    TEscolhaImpressora escolha;
    std::unique_ptr<ImpressoraEstacao> impressoraVenda;
    std::unique_ptr<TComprovantes> comprovantes;
    std::unique_ptr<TCanhotosCaixa> canhotos;
    // Shared by both issuers; its delivery address belongs to the current sale and is cleared when
    // a new one is prepared.
    TFontesNFCe fontesNFCe;

    // The TEF client, when its library is there.
    std::unique_ptr<TCliSiTef> cliSitef;
    // This and the other TEF pointers are set together or stay null together, so testing one of
    // them is enough.
    std::unique_ptr<TTefDoPagamento> tefDoPagamento;
    std::unique_ptr<TefPagamento> tefPagamento;
    std::unique_ptr<SupervisorTefEstacao> supervisorTef;
    std::unique_ptr<TImpressaoTef> impressaoTef;
    std::unique_ptr<TTefSitef> tefSitef;
    std::unique_ptr<TInicializaTef> inicializaTef;

    // The sale road.
    std::unique_ptr<TServicosVenda> servicosVenda;
    std::unique_ptr<TRetaguardaPagamento> retaguardaPagamento;
    // Breaks the circle between pagamento, which needs an issuing when it is made, and
    // emissaoVenda, which is built from parts made after pagamento.
    EntregaAdiada entrega;
    std::unique_ptr<TPagamento> pagamento;
    std::unique_ptr<TPagamentoVenda> pagamentoVenda;
    std::unique_ptr<TVendaTela> venda;
    std::unique_ptr<TPedidosVenda> pedidos;
    std::unique_ptr<TEmissaoNFCe> emissao;
    std::unique_ptr<TEmissaoNFCe> emissaoSinc;  // the synchronisation's record re-issued
    std::unique_ptr<TEmissaoVenda> emissaoVenda;
    std::unique_ptr<TAutorizacaoLocal> supervisor;
    std::unique_ptr<TPainelAutorizacao> autorizacao;
    std::unique_ptr<TServicosCaixa> servicosCaixa;
    std::unique_ptr<TCaixaTela> caixa;
    std::unique_ptr<TServicosCancelamento> servicosCancelamento;
    std::unique_ptr<TDescontosVenda> descontos;
    std::unique_ptr<TMenuVenda> menu;
    std::unique_ptr<TPesquisaTela> pesquisa;
    TRetagPessoa pessoa;  // the customer screen's
    std::unique_ptr<TCadastroTela> cadastro;
    AposLogin aposLogin{*this};
    // Last: its worker is waited for before anything it reaches goes.
    std::unique_ptr<TServicosReenvioEstacao> servicosReenvio;
    std::unique_ptr<TReenvioOcioso> reenvioOcioso;
};

namespace {

// Turns a required pointer into a reference. A null one stops the assembly with an exception that
// names the missing part, before anything is built on it.
template <class T>
T& Exige(T* p, const char* nome) {
    if (!p)
        throw std::invalid_argument(std::string("TMontagemPdv: falta ") + nome);
    return *p;
}

}  // namespace

// Many callbacks below capture this, so a Partes must stay at one address; TMontagemPdv keeps it
// behind a unique_ptr. A callback may name a part that is made further down, because it is looked
// up when the callback runs, but none of those may run before its part exists.
TMontagemPdv::Partes::Partes(TContextoTelas& contexto, TVIRiNFe& componente, TTelasMontagem t, TConfigVendaPdv c)
    : ctx(contexto),
      nfe(componente),
      telas(std::move(t)),
      config(std::move(c)),
      estado(Exige(contexto.Estado, "Estado")),
      dm(Exige(contexto.Dados, "Dados")),
      r(Exige(contexto.Retaguarda, "Retaguarda")),
      dados(contexto.Dados),
      estacaoAtual(estado, r, contexto) {
    // Called for the check alone: r.PontoVenda is dereferenced without a test in the parts that
    // follow.
    Exige(r.PontoVenda.get(), "PontoVenda");
    TVIRiPosPrinter& impTermica = Exige(ctx.Impressora, "Impressora");
    TLibNaoFiscal& lib = Exige(ctx.LibNaoFiscal, "LibNaoFiscal");
    Exige(telas.Venda, "IVisorVenda");
    Exige(telas.Pesquisa, "IVisorPesquisa");
    Exige(telas.Cadastro, "IVisorCadastro");
    IAmbientePagamento& ambiente = Exige(telas.Pagamento, "IAmbientePagamento");
    // A reference to the context's own text, joined below to file names without a separator, so
    // PastaConfig has to end in one.
    const std::string& pasta = ctx.PastaConfig;
    const TRetagLogin& login = estado.Operador.Login;

    // The synchronisation; what it reaches of the fiscal component goes
    // through the events of a sale, made first.
    eventos = std::make_unique<TEventosNFCe>(nfe, fontesEventos);
    fiscalSinc = std::make_unique<TFiscalSincNFCe>(nfe, *eventos, cupomInutilizacao, dm);
    sinc = std::make_unique<TSincronizacao>(r, dm, estacaoAtual, *fiscalSinc, tefSinc, telaSinc);
    sinc->Progresso = ctx.Progresso;
    sinc->Estacao.PastaCache = pasta;
    // Made after sinc because it works over the record lists that sinc holds.
    listas = std::make_unique<TListasConfiguracao>(sinc->BandeirasSitef, sinc->Bandeiras, sinc->Layout, sinc->Planos,
                                                   sinc->Classes, sinc->Motivos, sinc->Permissoes);
    listas->CnpjCredenciadoraPadrao = config.CnpjCredenciadoraPadrao;
    // Asks the local store for each id instead of keeping a list of levels here.
    listas->NivelUsuario = [this](std::int64_t id) { return dm.NivelUsuario(static_cast<std::int32_t>(id)); };

    fontesEventos.dm = &dm;
    fontesEventos.listas = listas.get();
    fontesEventos.emitente = &sinc->Emitente;
    fontesEventos.estacao = &estacaoAtual;
    // Read at the moment of the event, since contingency can start or end while the program runs.
    fontesEventos.Contingencia = [this] { return r.Contingencia; };
    fontesEventos.arquivoIndiceXML = pasta + "indice_xml.db3";
    fontesEventos.AdicionaLog = [this](const std::string& texto) { telaSinc.AdicionaLog(texto); };

    // The DANFC-e print-outs, the fiscal set-up and the receipts.
    fabrica = std::make_unique<FabricaDANFCe>(impTermica);
    // The ESC/POS print-out is the component's starting choice. The component does not belong to
    // this assembly, so the destructor takes the link back.
    nfe.SetDANFE(&fabrica->escpos);
    inicializacaoNFCe = std::make_unique<TInicializacaoNFCe>(nfe, *fabrica);
    inicializacaoNFCe->AdicionaLog = [this](const std::string& texto) { telaSinc.AdicionaLog(texto); };
    // impressoraVenda below and its checks rely on these pointers, so they are set before it is
    // made.
    escolha.VIRiNFe = &nfe;
    escolha.DANFCePagina = &fabrica->pagina;
    escolha.DANFCeESCPOS = &fabrica->escpos;
    escolha.LibNaoFiscal = &lib;
    escolha.PastaConfig = pasta;
    impressoraVenda = std::make_unique<ImpressoraEstacao>(escolha, r, login);
    // A local set of sources handed to both receipt printers. What it points to must outlive them,
    // and does: the objects belong to the context or to members declared before them.
    TAmbienteComprovantes recibos;
    recibos.PosPrinter = &impTermica;
    recibos.Dados = &dm;
    recibos.Fiscal = &dm;
    // The raw address is handed out here, and references to the same object go to the TEF parts.
    // Replacing r.PontoVenda with another object would leave them on the old one; changing its
    // fields is fine.
    recibos.PontoVenda = r.PontoVenda.get();
    recibos.Emitente = &sinc->Emitente;
    recibos.Login = &login;
    recibos.Modelos = &sinc->Comprovantes;
    recibos.Layout = &sinc->Layout;
    recibos.Abertura = &estado.Caixa.AberturaAtual;
    recibos.PastaConfig = pasta;
    recibos.AdicionaLog = [this](const std::string& texto) { telaSinc.AdicionaLog(texto); };
    comprovantes = std::make_unique<TComprovantes>(recibos);
    canhotos = std::make_unique<TCanhotosCaixa>(recibos);
    // Assigned here because impressoraVenda has only now been made; the fields set earlier did not
    // need it.
    fontesEventos.VerificaImpressora = [this] { return impressoraVenda->VerificaImpressora(); };

    fontesNFCe.emitente = &sinc->Emitente;
    fontesNFCe.listas = listas.get();
    fontesNFCe.dm = &dm;
    fontesNFCe.estacao = &estacaoAtual;
    fontesNFCe.LocalizaPessoa = [this](std::int64_t id, TRetagPessoa& p) {
        return r.WS_Pessoa_Get(nullptr, p, id, false);
    };

    // The TEF client, when the library is in the configuration folder.
    const bool comTef = FileExists(TCliSiTef::ArquivoLib(pasta));
    GravaLog(std::string("TEF: ") + TCliSiTef::ArquivoLib(pasta) + (comTef ? "" : " ausente; cartões no POS"));
    if (comTef) {
        // Only the half of the TEF client that the payment needs is made here. The rest needs the
        // payment and the issuing, and follows once both exist.
        cliSitef = std::make_unique<TCliSiTef>();
        tefDoPagamento = std::make_unique<TTefDoPagamento>(estado);
        tefPagamento = std::make_unique<TefPagamento>(*this);
    }

    // The sale road.
    servicosVenda = std::make_unique<TServicosVenda>(lib, r);
    // Captures the printer by reference; it belongs to the context, not to this assembly.
    servicosVenda->DesativarImpressora = [&impTermica] { impTermica.Desativar(); };
    servicosVenda->Eventos = [this] { telaSinc.ProcessaEventos(); };
    servicosVenda->MudaCursor = [this](int tipo) { telaSinc.Cursor(tipo); };
    retaguardaPagamento = std::make_unique<TRetaguardaPagamento>(r);
    // Receives entrega while its target is still null, and a null TEF pointer when the library is
    // absent. Its construction must therefore not issue anything.
    pagamento = std::make_unique<TPagamento>(estado, estacaoAtual, dm, sinc->Layout, sinc->Emitente, *listas,
                                             *retaguardaPagamento, ambiente, entrega, tefPagamento.get());
    TConfigPagamento configPagamento;
    configPagamento.LimiteEsperaGavetaSeg = config.LimiteEsperaGavetaSeg;
    configPagamento.LimiteCobrancaPixSeg = config.LimiteCobrancaPixSeg;
    // Without a configuration folder the file name keeps its default instead of pointing at the
    // current directory.
    if (!ctx.PastaConfig.empty())
        configPagamento.ArquivoPixEmAberto = IncludeTrailingPathDelimiter(ctx.PastaConfig) + "pixemaberto.txt";
    pagamento->Configura(configPagamento);
    pagamentoVenda = std::make_unique<TPagamentoVenda>(*pagamento);
    venda = std::make_unique<TVendaTela>(estado, dm, r, sinc->Emitente, *servicosVenda, *pagamentoVenda, *telas.Venda);
    // A print the printer holds (cover open, off line) is waited for; the
    // cashier reads what to do on the page in front of them.
    impTermica.OnAguardarImpressora = [this, &ambiente](const std::string& aviso, bool&) {
        // The page is asked for when the notice arrives, not when the callback is set. The second
        // parameter has no name and is left as the printer passed it.
        if (ambiente.PaginaPagamento())
            pagamento->AvisoImpressora(aviso);
        else
            venda->MensagemErro(aviso);
    };
    // So is a wait on the printer of more than a moment; its end goes to
    // both pages (each takes back only a notice of its own).
    impTermica.OnEsperaImpressora = [this, &ambiente](const std::string& aviso) {
        // An empty text means the wait is over. It goes to both pages because the cashier may have
        // changed page since the notice appeared, and sending it only to the current page could
        // leave the old notice on the other.
        if (aviso.empty()) {
            pagamento->EsperaImpressora(aviso);
            venda->EsperaImpressora(aviso);
        } else if (ambiente.PaginaPagamento()) {
            pagamento->EsperaImpressora(aviso);
        } else {
            venda->EsperaImpressora(aviso);
        }
    };
    pedidos = std::make_unique<TPedidosVenda>(*venda, dm, r, sinc->Emitente, fontesNFCe.enderecoEntrega);
    pedidos->ImprimeCanhotoAvulso = [this](const std::string& titulo, const std::string& texto, bool cabecalho) {
        return comprovantes->ImprimeCanhotoAvulso(titulo, texto, cabecalho);
    };
    // The order screen knows only busy or not, which is turned into the cursor types 1 and 0.
    pedidos->Cursor = [this](bool ocupado) { telaSinc.Cursor(ocupado ? 1 : 0); };

    // What the sale's issuer works with: its receipt is the open one in the shared state.
    TDependenciasEmissao d{nfe,        *inicializacaoNFCe, dm,           r, login, estado.Venda.Cupom, fontesNFCe,
                           *pagamento, *impressoraVenda,   *comprovantes};
    // Points into pedidos itself. NovaVenda resets that order by assignment, so the address stays
    // valid from sale to sale.
    d.pedido = &pedidos->Pedido.pedido;
    emissao = std::make_unique<TEmissaoNFCe>(d);
    emissao->PathPDF = pasta + "PDF";
    // The same parts with another receipt, the synchronisation's CupFisc, so re-issuing a stored
    // record does not overwrite the sale on screen. No order is attached to this one.
    TDependenciasEmissao ds{nfe,        *inicializacaoNFCe, dm,           r, login, sinc->CupFisc, fontesNFCe,
                            *pagamento, *impressoraVenda,   *comprovantes};
    emissaoSinc = std::make_unique<TEmissaoNFCe>(ds);
    emissaoSinc->PathPDF = emissao->PathPDF;
    fontesEventos.GeraPDF = [this](const std::string& id) { emissao->GeraPDF(id); };
    // Collects the data when the set-up runs and not now, because the certificate, the issuer and
    // the station record are filled in by the synchronisation.
    fiscalSinc->Inicializa = [this] {
        TDadosInicializacaoNFCe dadosNFCe;
        const TPontoVenda& pv = *r.PontoVenda;
        dadosNFCe.certificado = &sinc->Certificado;
        dadosNFCe.emitente = &sinc->Emitente;
        dadosNFCe.empresa = pv.Empresa;
        dadosNFCe.idUsuario = pv.IdUsuario;
        dadosNFCe.nomeUsuario = pv.Usuario;
        dadosNFCe.portaImpressora = pv.PortaImpressora;
        dadosNFCe.modeloImpressora = pv.ModeloImpressora;
        dadosNFCe.rawPrinter = pv.RawPrinter;
        dadosNFCe.consultarStatus = r.ConsultarStatus;
        dadosNFCe.diretorio = ctx.PastaConfig;
        dadosNFCe.arquivoIni = ctx.PastaConfig + "pdv.ini";
        // Needs both the pointer and a value behind it; otherwise the key field is left as it is
        // by default. What is passed is the address of the context's key, not a copy.
        if (ctx.ChaveEstacao && ctx.ChaveEstacao->has_value())
            dadosNFCe.chaveEstacao = &**ctx.ChaveEstacao;
        dadosNFCe.versaoPrograma = Format("PDV %d.%d-%d", ctx.Versao[0], ctx.Versao[1], ctx.Versao[3]);
        const Status resultado =
            inicializacaoNFCe->InicializaNFCe(dadosNFCe, [this](const std::string& texto) { telaSinc.Legenda(texto); });
        // Copied whatever the result was, so the sale screen has the last status even after a
        // failed set-up.
        venda->UltimaRespostaSefaz = inicializacaoNFCe->StatusSefaz;
        // Moves forward only: an older mark from the set-up does not replace a newer one that the
        // back-office client already holds.
        if (inicializacaoNFCe->UltimoConsumoIndevido > r.UltimoConsumoIndevido)
            r.UltimoConsumoIndevido = inicializacaoNFCe->UltimoConsumoIndevido;
        return resultado;
    };
    fiscalSinc->Emite = [this](const std::string& arquivo) { return EmiteSinc(arquivo); };
    fiscalSinc->Autorizador = [this] { return static_cast<std::int32_t>(r.PontoVenda->IdUsuario); };

    emissaoVenda = std::make_unique<TEmissaoVenda>(*emissao, *sinc, *servicosVenda);
    // An MEI issuer's sale goes as an order, its ticket with the item lines.
    emissaoVenda->EnviaPedidoVenda = [this] {
        // EnviaPedido answers with a plain yes or no; on a no, the reason is taken from the
        // message left on the sale screen.
        return pedidos->EnviaPedido(true) ? Status::Ok("OK") : Status::Failure(venda->MsgTexto);
    };
    // The order and the delivery address are emptied before the sale is prepared, so the next
    // customer does not inherit them.
    emissaoVenda->NovaVenda = [this] {
        pedidos->Pedido = TRetagPedido{};
        fontesNFCe.enderecoEntrega = TRetagDadosPessoa{};
        venda->PreparaNovaVenda(true, "CAIXA LIVRE");
    };
    // From here on a paid sale reaches the issuing. This has to stay inside the constructor,
    // before the first payment can start.
    entrega.alvo = emissaoVenda.get();

    supervisor = std::make_unique<TAutorizacaoLocal>(dados);
    autorizacao = std::make_unique<TPainelAutorizacao>(*venda, *supervisor, dm, *listas, sinc->Motivos);
    servicosCaixa = std::make_unique<TServicosCaixa>(*canhotos, *sinc, impTermica, *venda);
    // The window's exit function is optional and is tested when the log-off happens.
    servicosCaixa->Logoff = [this] {
        if (telas.Sair)
            telas.Sair();
    };
    caixa = std::make_unique<TCaixaTela>(*venda, *autorizacao, dm, r, sinc->Layout, *servicosCaixa);
    servicosCancelamento = std::make_unique<TServicosCancelamento>(*eventos, estado.Venda.Cupom);
    // Uses servicosCaixa, made a few lines above, as cancelling and closing the till print through
    // the same service.
    servicosCancelamento->CanhotoCancelamento = [this] { servicosCaixa->ImprimeCanhotoCancelamento(); };
    servicosCancelamento->MudaCursor = [this](bool ocupado) { telaSinc.Cursor(ocupado ? 1 : 0); };
    descontos = std::make_unique<TDescontosVenda>(*venda, *autorizacao, *supervisor, dm, r, *listas, sinc->Motivos,
                                                  sinc->Emitente, *servicosCancelamento);

    // The second half of the TEF client, possible now that the payment, the issuing and the
    // settings lists exist. Without the library this block is skipped and its pointers stay null.
    if (cliSitef) {
        supervisorTef = std::make_unique<SupervisorTefEstacao>(dm, *listas, r);
        impressaoTef = std::make_unique<TImpressaoTef>(impTermica, *r.PontoVenda);
        // tefDoPagamento is passed twice because it fills two separate parameters of the client.
        tefSitef =
            std::make_unique<TTefSitef>(*cliSitef, *tefDoPagamento, *tefDoPagamento, *supervisorTef, *impressaoTef, dm,
                                        *r.PontoVenda, estacaoAtual, listas.get(), &r.SenhaSupervisor);
        inicializaTef = std::make_unique<TInicializaTef>(*tefSitef, r, estacaoAtual, sinc->Emitente, *tefDoPagamento);
        inicializaTef->PastaConfig = pasta;
        inicializaTef->CnpjSoftwareHouse = config.CnpjSoftwareHouse;
        inicializaTef->Legenda = [this](const std::string& texto) { telaSinc.Legenda(texto); };
        inicializaTef->IconePinPad = [this](std::int32_t imagem) {
            // Navigation may be absent; it is read from the context at each change of the pin
            // pad's icon.
            if (ctx.Navegacao)
                ctx.Navegacao->MostraIcone(TIconeStatus::Pinpad, imagem);
        };
        // Closes the circle: tefDoPagamento was made before these four parts and learns of them
        // here. Keep it after their construction.
        tefDoPagamento->Liga(*pagamento, *tefSitef, *inicializaTef, *emissaoVenda);
    }

    // Gathers the menu's services as functions, so the menu does not depend on the parts behind
    // them. They must be set before the struct is moved into TMenuVenda below.
    TServicosMenu servicosMenu;
    servicosMenu.RecriaBaseLocal = [this] { return sinc->RecriaBaseLocal(); };
    servicosMenu.EnviaCuponsParaNuvem = [this] { return sinc->EnviaCuponsParaNuvem(false); };
    // Without the TEF client only the dialogue gets a function, the window's own; MenuGerencial,
    // TransacoesPendentes and DefineIdentificador stay unset.
    if (tefDoPagamento) {
        servicosMenu.MenuGerencial = [this](std::int32_t funcao) {
            // The payment page is brought up before the TEF function starts, so what the function
            // shows there can be seen.
            if (ctx.Navegacao)
                ctx.Navegacao->MostraPagina(Pagina::Pagto);
            tefDoPagamento->MenuGerencial(funcao);
        };
        servicosMenu.ExibeDialogo = [this](const std::string& tipo, const std::string& texto) {
            tefDoPagamento->ExibeDialogo(tipo, texto);
        };
        servicosMenu.TransacoesPendentes = [this](const DateTime& data) {
            return tefDoPagamento->TransacoesPendentes(data);
        };
        servicosMenu.DefineIdentificador = [this](const std::string& identificador) {
            // tefSitef needs no test here: it exists whenever tefDoPagamento does, both depending
            // on the same library check.
            tefSitef->DefineIdentificador(identificador);
        };
    } else {
        servicosMenu.ExibeDialogo = telas.ExibeDialogo;
    }
    servicosMenu.IniciaPagamento = [this](std::int32_t modo) {
        // As with the TEF menu, the page is changed before the payment begins.
        if (ctx.Navegacao)
            ctx.Navegacao->MostraPagina(Pagina::Pagto);
        pagamentoVenda->IniciaPagamento(modo);
    };
    servicosMenu.AbreGaveta = [this] { servicosCaixa->AbreGaveta(); };
    servicosMenu.ImprimeCanhoto = [this](const std::string& tipo) { caixa->ReimprimeCanhoto(tipo); };
    servicosMenu.ReimprimirCupom = [this](std::int32_t numCupom) { return eventos->ReimprimirCupom(numCupom); };
    servicosMenu.Sair = [this] {
        if (telas.Sair)
            telas.Sair();
    };
    servicosMenu.Cursor = [this](bool ocupado) { telaSinc.Cursor(ocupado ? 1 : 0); };
    // servicosMenu is emptied by the move, so a service added after this line would not reach the
    // menu.
    menu = std::make_unique<TMenuVenda>(*venda, *autorizacao, dm, r, std::move(servicosMenu));

    pesquisa = std::make_unique<TPesquisaTela>(dm, estado.Venda.Cupom, sinc->Emitente, sinc->Layout, *telas.Pesquisa);
    cadastro = std::make_unique<TCadastroTela>(r, pessoa, *venda, *telas.Cadastro);
    // The sale is older than the customer screen, so it is told of it by this callback instead of
    // by its constructor.
    venda->AoIdentificarCliente = [this](std::int64_t idPessoa, const std::string& documento) {
        cadastro->MostraPessoa(idPessoa, documento);
    };
    // Passes the address of the context's Navegacao pointer, not its value, so a navigation set or
    // changed later is still seen.
    servicosReenvio = std::make_unique<TServicosReenvioEstacao>(TServicosReenvioEstacao::Partes{
        dm, *sinc, nfe, *venda, *telas.Venda, *autorizacao, *descontos, &ctx.Navegacao, telas.JanelaOcupada});
    reenvioOcioso = std::make_unique<TReenvioOcioso>(estado, *servicosReenvio);
}

Status TMontagemPdv::Partes::EmiteSinc(const std::string& arquivo) {
    MemoLog memo;
    // With no file, the issuer bound to the synchronisation's CupFisc is used; a named file goes
    // to the sale's own issuer. In both cases the progress lines end in the log, as no screen is
    // waiting for them.
    return (arquivo.empty() ? emissaoSinc : emissao)->EmitirNFCe(memo, arquivo);
}

// ---------------------------------------------------------------------------

TMontagemPdv::TMontagemPdv(TContextoTelas& contexto, TVIRiNFe& nfe, TTelasMontagem telas, TConfigVendaPdv config)
    : p_(std::make_unique<Partes>(contexto, nfe, std::move(telas), std::move(config))) {}

// Runs while the parts still exist, which the comparison needs. A print-out that someone else gave
// the component is neither of these two and is left in place.
TMontagemPdv::~TMontagemPdv() {
    // The component outlives the print-outs: it keeps no link to them.
    if (p_->nfe.DANFE() == &p_->fabrica->escpos || p_->nfe.DANFE() == &p_->fabrica->pagina)
        p_->nfe.SetDANFE(nullptr);
    // Nor the printer to the screens it told of a held print.
    if (p_->ctx.Impressora) {
        // Both callbacks capture the Partes about to be destroyed, and the printer lives on in the
        // context, so a later notice would reach freed memory.
        p_->ctx.Impressora->OnAguardarImpressora = nullptr;
        p_->ctx.Impressora->OnEsperaImpressora = nullptr;
    }
}

// Lends the login screen to the synchronisation for one run, so captions and progress steps appear
// on it. The screen is not owned and may be destroyed after this returns.
bool TMontagemPdv::InicializaPDV(TTelaLogin& tela) {
    Partes& p = *p_;
    p.telaSinc.Login = &tela;
    bool ok = false;
    try {
        ok = p.sinc->InicializaPDV();
    } catch (...) {
        // Detached on the failing path too, before the exception goes on; otherwise a later
        // caption would be written to a login screen that may be gone.
        p.telaSinc.Login = nullptr;
        throw;
    }
    p.telaSinc.Login = nullptr;
    return ok;
}

// Returns the synchronisation's own answer, and forcado is passed on unchanged.
bool TMontagemPdv::ProcessamentoEntreCupons(bool forcado) { return p_->sinc->ProcessamentoEntreCupons(forcado); }

IVendaAposLogin& TMontagemPdv::VendaAposLogin() { return p_->aposLogin; }
// Tells whether the library was found when assembling, not whether the TEF set-up succeeded.
bool TMontagemPdv::TemTef() const { return p_->tefSitef != nullptr; }

// The references given out from here on are set once the constructor has succeeded and stay valid
// until this object is destroyed; callers must not keep them longer.
TVendaTela& TMontagemPdv::Venda() { return *p_->venda; }
TPagamento& TMontagemPdv::Pagamento() { return *p_->pagamento; }
TPainelAutorizacao& TMontagemPdv::Autorizacao() { return *p_->autorizacao; }
TCaixaTela& TMontagemPdv::Caixa() { return *p_->caixa; }
TMenuVenda& TMontagemPdv::Menu() { return *p_->menu; }
TDescontosVenda& TMontagemPdv::Descontos() { return *p_->descontos; }
TPedidosVenda& TMontagemPdv::Pedidos() { return *p_->pedidos; }
TPesquisaTela& TMontagemPdv::Pesquisa() { return *p_->pesquisa; }
TCadastroTela& TMontagemPdv::Cadastro() { return *p_->cadastro; }
// This pointer and the two after it are null on a station without the TEF library, so the caller
// has to test them.
TTefDoPagamento* TMontagemPdv::Tef() { return p_->tefDoPagamento.get(); }
TTefSitef* TMontagemPdv::TefSitef() { return p_->tefSitef.get(); }
TInicializaTef* TMontagemPdv::InicializaTef() { return p_->inicializaTef.get(); }
TSincronizacao& TMontagemPdv::Sincronizacao() { return *p_->sinc; }
TEmissaoVenda& TMontagemPdv::EmissaoVenda() { return *p_->emissaoVenda; }
// Works through servicosReenvio, which is declared just above it and so is destroyed after it.
TReenvioOcioso& TMontagemPdv::ReenvioOcioso() { return *p_->reenvioOcioso; }

}  // namespace pdv
