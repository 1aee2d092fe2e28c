#pragma once
// The TEF client of the payment screen: configures the TEF library after
// login, starts card payments, administrative functions and mobile top-ups,
// runs the library's interactive loop (messages, menus, questions and data
// input), stores the approved card payment and the top-up, confirms or undoes
// the transaction and prints the TEF receipts. No Qt here: what is shown and
// asked goes through ITefTela, the payment screen's own steps through
// IPagamentoTef, so the loop runs headless in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "checkout/ipagamento.h"
#include "checkout/tefclisitef.h"
#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"
#include "records/iestacao.h"
#include "store/tsqlrecarga.h"

namespace pdv {

class TLoginLoja;
class TVendasLoja;
class TListasConfiguracao;
class TPontoVenda;
class TSQLCupom;
class TSQLPagto;

// The wizard of the TEF tab as the loop wants it shown.
struct TDialogoSitef {
    std::string titulo;
    std::string texto;
    std::int32_t comando = 0;
    std::int32_t tipoCampo = 0;
    bool entradaVisivel = false;  // an input (commands 30 and 34)
    std::string rotulo = " ";  // the input's label, with ":"
    bool entradaMascarada = false;  // typed characters shown as "*"
    std::string textoInicial;
    std::int32_t tamMinimo = 0;  // OK needs at least this many characters
    std::int32_t tamMaximo = 0;  // 0 or less: no limit
    std::int32_t tagSim = 0;  // the answer of "&OK"
    std::int32_t tagNao = 1;  // the answer of "&Cancelar"
    bool naoVisivel = true;  // "&Cancelar" shown
    bool padraoNao = false;  // "&Cancelar" is the default button
};

// What the loop shows on the payment screen and asks of the operator.
class ITefTela {
public:
    virtual ~ITefTela() = default;
    virtual void Mensagem(const std::string& texto) = 0;  // the message line
    // The transaction's loop ended: what it said while it ran goes.
    virtual void FimMensagens() {}
    virtual void SitefCliente(const std::string& /*texto*/) {}
    virtual void SitefOperador(const std::string& /*texto*/) {}
    virtual void SitefMenu(const std::string& /*texto*/) {}  // the title above the list
    virtual void RotuloValor(const std::string& /*texto*/) {}  // label of the amount field
    virtual void TextoValor(const std::string& /*texto*/) {}  // the amount field
    // The list filled with these lines, enabled, the first selected and
    // focused; tag 21 for a menu, 30 for the instalments. The answer comes
    // back through TTefSitef::SelecionaForma.
    virtual void Lista(const std::vector<std::string>& linhas, std::int32_t tag) = 0;
    virtual void LimpaLista() {}
    // The wizard on the TEF tab; the answer comes back through
    // TTefSitef::BotaoSitef (or InterrompeSitef on ESC).
    virtual void Dialogo(const TDialogoSitef& dialogo) = 0;
    virtual void EscondeDialogo() {}
    // A yes/no question on the dialog tab; the answer comes back through
    // TTefSitef::RespondePergunta.
    virtual void Pergunta(const std::string& tipo, const std::string& texto) = 0;
    virtual void ProcessaEventos() {}
    virtual void Cursor(bool /*ocupado*/) {}
    virtual void AdicionaLog(const std::string& /*texto*/) {}  // the settings page's log box
};

// The payment screen as the TEF loop sees it: its own steps that the loop takes.
class IPagamentoTef {
public:
    virtual ~IPagamentoTef() = default;
    // Rebuilds the method list (false) or enters the administrative mode (true).
    virtual void IniciaPagamento(bool gerencial) = 0;
    // Stores Pagamento() (no change, no refresh when atualiza is false);
    // false when it could not be stored (the screen shows why).
    virtual bool GravaPagamento(Money troco, bool atualiza) = 0;
    virtual void AtualizaPagamentos() = 0;
    virtual TSQLPagto& Pagamento() = 0;  // the payment being entered
    virtual TSQLCupom& Cupom() = 0;  // the sale in progress
    virtual void FalhaSitef() {}  // the next card payment offers the card terminal
    virtual void PreparaNovaVenda() {}  // the sale screen reset, till free
    virtual void IniciaEsperaGaveta() {}  // the drawer wait after a top-up
};

// The supervisor check of a password typed at the library's request.
class ITefSupervisor {
public:
    virtual ~ITefSupervisor() = default;
    // Ok when the supervisor's password hash is right and the supervisor's
    // level reaches the one the transaction code asks for.
    virtual Status VerificaSenha(std::int64_t idSupervisor, const std::string& senhaMD5,
                                 std::int32_t codigoTransacao) = 0;
};

// The receipts of the TEF functions and the top-up stub.
class ITefImpressao {
public:
    virtual ~ITefImpressao() = default;
    virtual Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto) = 0;
    // The "RECARGA CELULAR" stub; via 0 the customer's copy, 1 the store's.
    virtual Status ImprimeCanhotoRecarga(const TSQLRecarga& recarga, std::int32_t via) = 0;
    virtual void AbrirGaveta() = 0;
};

// The checks of ITefSupervisor against the local users and the permission
// list: the level of the transaction code, 999 when the code is absent.
class TSupervisorTef : public ITefSupervisor {
public:
    TSupervisorTef(TLoginLoja& dm, const TListasConfiguracao& listas, std::int32_t empresa)
        : dm_(dm), listas_(listas), empresa_(empresa) {}
    Status VerificaSenha(std::int64_t idSupervisor, const std::string& senhaMD5, std::int32_t codigoTransacao) override;

private:
    TLoginLoja& dm_;
    const TListasConfiguracao& listas_;
    std::int32_t empresa_;
};

// The TEF library's set-up after login (TInicializaTef fills it).
struct TConfigSitef {
    std::string PathDLL, EnderecoIP, CodigoLoja, NumeroTerminal, Operador;
    std::string CnpjEmitente;  // "%.14d" of the issuer's CNPJ
    std::string CnpjSoftwareHouse;  // 14 digits, a station setting
};

// Values received from the library during a transaction.
struct TInfoSitef {
    std::int32_t Tipo_Meio_Pagto = 0;
    std::int32_t Estab_Numero_Minimo_Parcelas = 0;
    std::int32_t Estab_Numero_Maximo_Parcelas = 0;
    std::int32_t Admin_Numero_Minimo_Parcelas = 0;
    std::int32_t Admin_Numero_Maximo_Parcelas = 0;
    std::string Modalidade;
    std::string ComprovanteCliente;
    std::string ComprovanteEstab;
    std::int32_t TipoComprovante = 0;
    std::int64_t CodigoBandeira = 0;  // card brand code of the TEF network
    std::string CodigoAutorizacao;
    // Mobile top-up.
    std::string Recarga_Operadora;
    Money Recarga_Valor;
    std::int64_t Recarga_Telefone = 0;
    std::int64_t Recarga_ID = 0;
    std::int32_t Recarga_Status = 0;  // field type 599
    std::int32_t Recarga_Situacao = -1;  // field type 2010
};

class TTefSitef {
public:
    // TEF function codes.
    static constexpr std::int32_t kMenuGerencial = 110;
    static constexpr std::int32_t kReimpressao = 114;
    static constexpr std::int32_t kCancelamento = 200;
    static constexpr std::int32_t kRecargaCelular = 300;
    // Transaction codes of the supervised operations that reach the library.
    static constexpr std::int32_t kPermissaoMenuGerencial = 1100;
    static constexpr std::int32_t kPermissaoOperacaoTef = 1110;

    // estacao: the station's session as each transaction reads it (the
    // current till opening, the business date, the login's drawer flag).
    // listas: brands and acquirers; senhaSupervisor: where the supervisor
    // password hash typed at the library's request is kept for the station.
    // Both may be null.
    TTefSitef(TCliSiTef& lib, ITefTela& tela, IPagamentoTef& pagamento, ITefSupervisor& supervisor,
              ITefImpressao& impressao, TVendasLoja& dm, TPontoVenda& pontoVenda, const IEstacao& estacao,
              const TListasConfiguracao* listas = nullptr, std::string* senhaSupervisor = nullptr);

    // Set up at login before ConfiguraSitef.
    void Configura(const TConfigSitef& config) { config_ = config; }
    const TConfigSitef& Config() const { return config_; }
    // The chosen method's smallest instalment and most instalments (a
    // maximum of 0 or less keeps the one before; 12 at first).
    void DefineParcelas(Money minima, std::int32_t maximo);
    // The sale's coupon number ("%.9d") and the TEF sale id (store, station,
    // coupon), which the start of a card payment or top-up also sets.
    void DefineNumeroCupom(const std::string& numero) { numeroCupom_ = numero; }
    void DefineIdentificador(const std::string& identificador) { identificador_ = identificador; }
    const std::string& Identificador() const { return identificador_; }

    // The library's version, read by ConfiguraSitef.
    const std::string& Versao1() const { return versao1_; }
    const std::string& Versao2() const { return versao2_; }
    Money VersaoSiTefNum() const { return versaoSiTefNum_; }
    // A TEF function's loop is running.
    bool SitefAtivo() const { return sitefAtivo_; }
    // The administrative functions' mode, on from MenuGerencial until a card
    // payment starts.
    bool ModoGerencial() const { return modoGerencial_; }
    void SetModoGerencial(bool gerencial) { modoGerencial_ = gerencial; }
    // The library could not be reached (results -5 and -100) in a loop.
    bool FalhaSitef() const { return falhaSitef_; }

    // Loads and configures the library; ECliSiTef on failure.
    void ConfiguraSitef(const std::string& mensagem);
    std::int32_t VersaoSitef();
    std::string InformacoesPinPad();
    std::int32_t TransacoesPendentes(const DateTime& data);
    // Starts a TEF function: Concluido ("OK") when the library ended it at
    // once, Interativo ("SITEF Interativo") when its loop ran; ECliSiTef when
    // the library refuses it.
    TResultadoSitef IniciaFuncaoSitef(std::int32_t funcao, Money valor);
    void ContinuaFuncaoSitef(std::int32_t continua);
    void DialogoSitef(const std::string& titulo, const std::string& texto, std::int32_t comando, std::int32_t tipoCampo,
                      std::int32_t tamMinimo, std::int32_t tamMaximo);
    // The operator's answers: the line chosen in the list (counted from 1),
    // a button of the TEF wizard with the input's text, ESC on the wizard.
    void SelecionaForma(std::int32_t linha);
    void BotaoSitef(bool sim, const std::string& entrada);
    void InterrompeSitef();
    // Whether "&OK" is enabled for this input text.
    bool PodeConfirmar(const std::string& entrada) const;
    const TDialogoSitef& DialogoAtual() const { return dialogo_; }
    const std::vector<std::string>& LinhasLista() const { return lista_; }

    bool GravaPagtoSitef();
    bool FinalizaProcesso(std::int32_t confirma, bool reabrir);

    // Administrative functions, top-ups and receipts.
    void MenuGerencial(std::int32_t funcao);
    void ImprimeComprovantes();
    bool GravaRecarga(bool confirmada, bool cancelada);
    void ImprimeRecarga();
    void ExibeDialogo(const std::string& tipo, const std::string& texto);
    void RespondePergunta(bool sim);
    // Start-up: an unfinished top-up of the opening is asked about again.
    bool ReabreRecarga(const std::string& idAbertura);

    // The transaction code whose level a password typed for field 500 must
    // reach: the administrative menu's in the administrative mode, the TEF
    // operation's otherwise.
    std::int32_t PermissaoOperacao() const;
    // The coupon id of a top-up started at that moment: store, station, date
    // and time, so no other day's top-up has it (no other one of the year for
    // store numbers above 9222).
    static std::int64_t IdRecarga(std::int32_t empresa, std::int32_t numPdv, const DateTime& momento);
    // The error text of a result that ended the loop.
    static std::string TextoErro(std::int32_t resultado);

private:
    std::string TextoBuffer() const;
    void DefineBuffer(const std::string& texto);
    void TrataCampo(std::int32_t tipoCampo, const std::string& valor);
    // Carries out a command; true when the operator must answer. continua
    // may change for the next pass.
    bool TrataComando(std::int32_t ret, std::int32_t tipoCampo, std::int32_t tamMinimo, std::int32_t tamMaximo,
                      std::int32_t& continua);
    bool EntradaDeDados(std::int32_t tipoCampo, std::int32_t tamMinimo, std::int32_t tamMaximo, std::int32_t& continua);
    void FimDaTransacao(std::int32_t ret);
    void ReiniciaPagamento();
    Status MarcaPendente(bool pendente);

    // State of the transaction.
    std::string DataSitef, HoraSitef;
    std::string Restricoes = "{DevolveStringQRCode=1}";
    std::int32_t CodigoFuncao = -1;
    Money ValorTEF;
    std::int32_t Comando = 0;
    std::vector<char> Buffer;
    std::int32_t RespostaMenu = -1;
    bool Gravou_Sitef = false;
    bool ComprovantesRecebidos = false;
    bool CancelamentoInformado = false;
    std::int32_t NumParcelas = 0;
    bool sitefAtivo_ = false;
    bool modoGerencial_ = false;
    bool falhaSitef_ = false;
    std::string Mensagem;
    TInfoSitef InfoSitef;
    Money versaoSiTefNum_;
    std::string versao1_, versao2_;
    TSQLRecarga Recarga;  // the top-up being sold or reopened

    TCliSiTef& lib_;
    ITefTela& tela_;
    IPagamentoTef& pagamento_;
    ITefSupervisor& supervisor_;
    ITefImpressao& impressao_;
    TVendasLoja& dm_;
    TPontoVenda& pontoVenda_;
    const IEstacao& estacao_;
    const TListasConfiguracao* listas_;
    std::string* senhaSupervisor_;
    TConfigSitef config_;
    Money parcelaMinima_;
    std::int32_t maxParcelas_ = 12;
    std::string numeroCupom_;
    std::string identificador_;
    TDialogoSitef dialogo_;
    std::vector<std::string> lista_;
    std::int32_t tagLista_ = 0;
    std::int32_t campoDigitado_ = 0;  // field type of the answer in Buffer
    std::string tipoPergunta_;
};

}  // namespace pdv
