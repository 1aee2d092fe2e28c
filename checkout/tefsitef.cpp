/*
 * Runs card, PIX and top-up transactions as a conversation with the CliSiTef library.
 * IniciaFuncaoSitef opens one and ContinuaFuncaoSitef repeats the library's continue call, giving
 * received data to TrataCampo and displays or questions to TrataComando. When the operator must
 * answer, the loop returns; SelecionaForma, BotaoSitef or InterrompeSitef later enter it again
 * with the answer. FimDaTransacao stores, prints or reports the result, and FinalizaProcesso tells
 * the library to confirm or undo. Buffer, Comando and InfoSitef carry the state between turns, and
 * the identifier, date and time of the start are kept for the finalisation.
 */
#include "checkout/tefsitef.h"

#include <algorithm>
#include <cstring>

#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/tpontovenda.h"
#include "platform/digest.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/strutils.h"
#include "store/loginloja.h"
#include "store/vendasloja.h"
#include "store/tsqlcupom.h"

namespace pdv {

namespace {

// Answers typed for these fields (passwords, card data) never reach the log.
bool CampoSigiloso(std::int32_t tipoCampo) {
    // These codes match labels in DialogoSitef: 500 is the password, 512 the card number, 513 its
    // expiry and 514 its security code. A new secret field has to be added here, or its answer is
    // logged as an excerpt.
    return tipoCampo == 500 || tipoCampo == 512 || tipoCampo == 513 || tipoCampo == 514;
}

// Always the same number of asterisks: the log shows neither the answer nor
// its length.
std::string Mascara(const std::string& /*texto*/) { return "********"; }

const char* Booleano(bool b) { return b ? "True" : "False"; }

// These functions end on the management path of FimDaTransacao even when modoGerencial_ is off, so
// no payment is stored for them.
bool FuncaoAdministrativa(std::int32_t funcao) {
    return funcao == 112 || funcao == 113 || funcao == 114 || funcao == 200;
}

}  // namespace

// Looks up the permission level of the transaction code and has the store check the supervisor's
// hash against it. An exception becomes a Failure, so BotaoSitef can show it like a refused
// password.
Status TSupervisorTef::VerificaSenha(std::int64_t idSupervisor, const std::string& senhaMD5,
                                     std::int32_t codigoTransacao) {
    try {
        return dm_.TemPermissaoPara(listas_.NivelPermissao(codigoTransacao), static_cast<std::int32_t>(idSupervisor),
                                    empresa_, senhaMD5);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
}

// The collaborators are kept by reference and must outlive this object. listas and senhaSupervisor
// may be null and are tested before use. Buffer gets its full size here because the library is
// told that size on every turn.
TTefSitef::TTefSitef(TCliSiTef& lib, ITefTela& tela, IPagamentoTef& pagamento, ITefSupervisor& supervisor,
                     ITefImpressao& impressao, TVendasLoja& dm, TPontoVenda& pontoVenda, const IEstacao& estacao,
                     const TListasConfiguracao* listas, std::string* senhaSupervisor)
    : Buffer(TCliSiTef::kTamanhoBuffer, '\0'),
      lib_(lib),
      tela_(tela),
      pagamento_(pagamento),
      supervisor_(supervisor),
      impressao_(impressao),
      dm_(dm),
      pontoVenda_(pontoVenda),
      estacao_(estacao),
      listas_(listas),
      senhaSupervisor_(senhaSupervisor) {}

// The minimum is taken as given, but a maximum of 0 or less leaves the earlier one in force.
void TTefSitef::DefineParcelas(Money minima, std::int32_t maximo) {
    parcelaMinima_ = minima;
    if (maximo > 0)
        maxParcelas_ = maximo;
}

// Reads up to the first zero byte and at most one byte less than the buffer, so a missing
// terminator cannot carry the read past its end.
std::string TTefSitef::TextoBuffer() const {
    const std::size_t limite = TCliSiTef::kTamanhoBuffer - 1;
    return std::string(Buffer.data(), strnlen(Buffer.data(), limite));
}

// The whole buffer is zeroed first so that no tail of a longer, earlier text remains. Longer input
// is cut to leave the last byte as terminator.
void TTefSitef::DefineBuffer(const std::string& texto) {
    std::fill(Buffer.begin(), Buffer.end(), '\0');
    std::memcpy(Buffer.data(), texto.data(), std::min<std::size_t>(texto.size(), Buffer.size() - 1));
}

// Joins store, PDV padded to three digits, and moment: store 12, PDV 3 and 240506070809 give
// 12003240506070809. When that exceeds 64 bits the year is left out: store 10000 gives
// 100000030506070809. If neither fits, the result is 0.
std::int64_t TTefSitef::IdRecarga(std::int32_t empresa, std::int32_t numPdv, const DateTime& momento) {
    // Store numbers above 9222 leave no room for the year in 64 bits: the id
    // then repeats only after a year.
    std::int64_t id = 0;
    if (TryStrToInt64(Format("%d%.3d%s", empresa, numPdv, momento.Format("yymmddhhnnss").c_str()), id))
        return id;
    return StrToInt64Def(Format("%d%.3d%s", empresa, numPdv, momento.Format("mmddhhnnss").c_str()), 0);
}

// Picks the permission that BotaoSitef asks for when the library wants the supervisor's password,
// so the mode has to be set before the function starts.
std::int32_t TTefSitef::PermissaoOperacao() const {
    return modoGerencial_ ? kPermissaoMenuGerencial : kPermissaoOperacaoTef;
}

// FimDaTransacao shows this text when a transaction ends in error. Codes without a text of their
// own keep their number: 12 gives "SiTef retornou [12]".
std::string TTefSitef::TextoErro(std::int32_t resultado) {
    switch (resultado) {
        case -1:
            return "Módulo não inicializado";
        case -2:
            return "Operação cancelada pelo operador";
        case -3:
            return "O parâmetro função / modalidade é inválido";
        case -4:
            return "Falta de memória no PDV";
        case -5:
            return "Sem comunicação com o SiTef";
        case -6:
            return "Operação cancelada pelo usuário (no pinpad)";
        case -8:
            return "A CliSiTef provavelmente está desatualizada";
        case -100:
            return "Erro interno do módulo SiTef";
        default:
            return Format("SiTef retornou [%d]", resultado);
    }
}

// Needs config_ filled in beforehand, since the library path and the store data are read from it.
// Each step throws ECliSiTef on a non-zero result, so a failed configuration never reaches the PIN
// pad; a failed PIN-pad message is thrown although the configuration has already passed.
void TTefSitef::ConfiguraSitef(const std::string& mensagem) {
    lib_.Carrega(config_.PathDLL);
    // Item 1 carries the issuer's CNPJ and item 2 the software house's.
    const std::string parametros =
        Format("[ParmsClient=1=%s;2=%s]", config_.CnpjEmitente.c_str(), config_.CnpjSoftwareHouse.c_str());
    tela_.AdicionaLog("** ConfiguraIntSiTefInterativoEx()");
    GravaLog(Format("ConfiguraIntSiTefInterativoEx(\"%s\", \"%s\", \"%s\", 0, \"%s\")", config_.EnderecoIP.c_str(),
                    config_.CodigoLoja.c_str(), config_.NumeroTerminal.c_str(), parametros.c_str()));
    const std::int32_t r = lib_.ConfiguraIntSiTefInterativoEx(config_.EnderecoIP.c_str(), config_.CodigoLoja.c_str(),
                                                              config_.NumeroTerminal.c_str(), 0, parametros.c_str());
    if (r != 0)
        throw ECliSiTef(Format("Erro %d inicializando SiTef", r));
    tela_.AdicionaLog("** EscreveMensagemPermanentePinPad()");
    GravaLog(Format("EscreveMensagemPermanentePinPad(\"%s\")", mensagem.c_str()));
    const std::int32_t m = lib_.EscreveMensagemPermanentePinPad(mensagem.c_str());
    if (m != 0)
        throw ECliSiTef(Format("Erro %d escrevendo mensagem no pinpad", m));
}

std::int32_t TTefSitef::VersaoSitef() {
    char v1[100] = {};
    char v2[100] = {};
    const std::int32_t r = lib_.ObtemVersao(v1, v2);
    // The arrays start zeroed and at most 99 bytes are read, so an array the library leaves alone
    // yields an empty text.
    versao1_.assign(v1, strnlen(v1, 99));
    versao2_.assign(v2, strnlen(v2, 99));
    std::string temp;
    bool primeiro = true;
    for (const char c : versao2_) {
        if (c == '.') {
            if (primeiro)
                temp += ',';
            primeiro = false;
        } else {
            temp += c;
        }
    }
    temp = temp.substr(0, 5);
    GravaLog("temp_string = " + temp);
    versaoSiTefNum_ = Money::ParseOr(temp, FormatSettings::Display(), Money());
    GravaLog(Format("fVersaoSiTefNum = %.2f", versaoSiTefNum_.ToDouble()));
    return r;
}

// The library's result is only logged; the caller gets whatever text was written, which is empty
// if the array was left untouched.
std::string TTefSitef::InformacoesPinPad() {
    char texto[260] = {};
    const std::int32_t r = lib_.ObtemInformacoesPinPad(texto);
    GravaLog(Format("InformacoesPinPad = %d", r));
    return std::string(texto, strnlen(texto, 259));
}

// Asks about the identifier held at the moment, so the answer depends on which transaction was
// started or rebuilt last.
std::int32_t TTefSitef::TransacoesPendentes(const DateTime& data) {
    const std::string dia = data.Format("yyyymmdd");
    GravaLog(Format("ObtemQuantidadeTransacoesPendentes(%s, %s)", dia.c_str(), identificador_.c_str()));
    return lib_.ObtemQuantidadeTransacoesPendentes(dia.c_str(), identificador_.c_str());
}

// Clears what the previous transaction left, fixes the new identifier, date and time, and calls
// the library. Result 10000 means a conversation follows, and its first turns run inside this
// call: on return it may be waiting for the operator or already be over. Result 0 means done at
// once; any other is shown and thrown.
TResultadoSitef TTefSitef::IniciaFuncaoSitef(std::int32_t funcao, Money valor) {
    Mensagem.clear();
    CodigoFuncao = funcao;
    ComprovantesRecebidos = false;
    CancelamentoInformado = false;
    Gravou_Sitef = false;
    // Set before the library is called, because the loop may finish inside this method and clear
    // it; setting it afterwards would mark an ended transaction as running.
    sitefAtivo_ = true;
    ValorTEF = valor;
    FormatSettings valorFmt = FormatSettings::Display();
    const std::string valorTexto = valor.ToFixed(2, valorFmt);
    // One clock reading serves the date, the time and the top-up id, so they cannot disagree
    // around midnight.
    const DateTime agora = DateTime::Now();
    DataSitef = agora.Format("yyyymmdd");
    HoraSitef = agora.Format("hhnnss");
    // Store 12, PDV 3 and coupon text 000000045 give 12003000000045. FinalizaProcesso passes the
    // same text, which ties the confirmation to this start.
    identificador_ = Format("%d%.3d%s", pontoVenda_.Empresa, pontoVenda_.NumPdv, numeroCupom_.c_str());
    InfoSitef.Modalidade.clear();
    InfoSitef.Recarga_Operadora.clear();
    InfoSitef.CodigoAutorizacao.clear();
    InfoSitef.Recarga_Valor = Money();
    InfoSitef.Recarga_Telefone = 0;
    InfoSitef.Recarga_ID = 0;
    if (funcao == kRecargaCelular) {
        // GravaRecarga fills this record bit by bit and keeps old values where nothing new has
        // come, so it must start empty.
        Recarga.Limpa();
        Recarga.comprov_cliente.clear();
        Recarga.comprov_estab.clear();
        const std::int32_t horario = StrToIntDef(HoraSitef, 0);
        GravaLog(Format("==> horario = %.6d", horario));
        // The time of day alone repeats every day: the date goes in as well.
        InfoSitef.Recarga_ID = IdRecarga(pontoVenda_.Empresa, pontoVenda_.NumPdv, agora);
        // A top-up goes by its own id instead of the coupon number. The id is also stored in the
        // record, so FinalizaProcesso can rebuild the identifier from it later.
        identificador_ = std::to_string(InfoSitef.Recarga_ID);
        GravaLog("==> Identificador = " + identificador_);
        GravaLog(Format("==> Recarga_ID = %lld", static_cast<long long>(InfoSitef.Recarga_ID)));
    }
    InfoSitef.Tipo_Meio_Pagto = 0;
    InfoSitef.Recarga_Status = 0;
    // Starts at -1 because 0 is a real value that makes TrataCampo store the top-up.
    InfoSitef.Recarga_Situacao = -1;
    InfoSitef.ComprovanteCliente.clear();
    InfoSitef.ComprovanteEstab.clear();
    NumParcelas = 0;

    tela_.Cursor(true);
    GravaLog(Format("==> IniciaFuncaoSiTefInterativo(%d,\"%s\",\"%s\")", funcao, valorTexto.c_str(),
                    identificador_.c_str()));
    const std::int32_t r =
        lib_.IniciaFuncaoSiTefInterativo(funcao, valorTexto.c_str(), identificador_.c_str(), DataSitef.c_str(),
                                         HoraSitef.c_str(), config_.Operador.c_str(), Restricoes.c_str());
    tela_.Cursor(false);
    tela_.ProcessaEventos();
    if (r == 10000) {
        Comando = 0;
        // Without this, a menu answer left from an earlier transaction would be sent on the first
        // turn.
        RespostaMenu = -1;
        ContinuaFuncaoSitef(0);
        return {TInicioSitef::Interativo, "SITEF Interativo"};
    }
    if (r == 0)
        return {TInicioSitef::Concluido, "OK"};
    const std::string erro = Format("Erro %d iniciando função %d", r, funcao);
    tela_.Mensagem(erro);
    // Cleared before the throw, since no transaction is running after a refused start.
    sitefAtivo_ = false;
    throw ECliSiTef(erro);
}

// Each turn sends Buffer and receives the next command, field and text in its place. The caller
// chooses continua: 0 after an answer, -1 to go back, 1 to interrupt; EntradaDeDados can change it
// for the turns that follow. The loop ends on a final result, or returns early when a question is
// on the screen.
void TTefSitef::ContinuaFuncaoSitef(std::int32_t continua) {
    GravaLog("==== ContinuaFuncaoSiTefInterativo");
    std::int32_t tipoCampo = 0;
    std::int16_t tamMinimo = 0;
    std::int16_t tamMaximo = 0;
    bool aguarda = false;
    std::int32_t ret = 0;
    while (true) {
        // A list choice takes precedence over the buffer's contents and is used once; resetting it
        // keeps the next turn from answering again with the same number.
        if (RespostaMenu >= 1) {
            DefineBuffer(std::to_string(RespostaMenu));
            RespostaMenu = -1;
        }
        // Copied before the call because the library writes its reply into the same buffer.
        const std::string enviado = TextoBuffer();
        const bool sigiloso = CampoSigiloso(campoDigitado_);
        // The mark covers a single answer; later turns are logged normally unless BotaoSitef sets
        // it again.
        campoDigitado_ = 0;
        // A secret answer stays out of the log also when the library leaves
        // it in the buffer.
        auto paraLog = [&](const std::string& texto) {
            return sigiloso && texto == enviado ? Mascara(texto) : LogExcerpt(texto);
        };
        tela_.Cursor(true);
        GravaLog(Format("===>  ContinuaFuncaoSiTefInterativo (Comando=%d  TipoCampo:%d  Buffer=%s  Continua=%d)",
                        Comando, tipoCampo, paraLog(enviado).c_str(), continua));
        ret = lib_.ContinuaFuncaoSiTefInterativo(&Comando, &tipoCampo, &tamMinimo, &tamMaximo, Buffer.data(),
                                                 TCliSiTef::kTamanhoBuffer, continua);
        // Guarantees a terminator whatever the library wrote.
        Buffer.back() = '\0';
        tela_.Cursor(false);
        GravaLog(Format("ret=%d  Comando=%d  TipoCampo=%d  Buffer=%s", ret, Comando, tipoCampo,
                        paraLog(TextoBuffer()).c_str()));
        tela_.ProcessaEventos();
        // An error leaves before the field is looked at, so data from a failed turn is not taken
        // over.
        if (ret < 0 || (ret >= 1 && ret <= 9999))
            break;
        // Done before the test for 10000, so a field delivered with the closing result 0 is still
        // kept.
        if (Comando == 0 && tipoCampo >= 1)
            TrataCampo(tipoCampo, TextoBuffer());
        if (ret != 10000)
            break;
        // True means the operator has to act. Comando and Buffer stay as they are until a button
        // or list choice enters the loop again.
        if (TrataComando(ret, tipoCampo, tamMinimo, tamMaximo, continua)) {
            aguarda = true;
            break;
        }
    }
    if (aguarda) {
        GravaLog(Format("Exit (%d)", Comando));
        return;
    }
    GravaLog(Format("[ret %d]", ret));
    // Runs after the loop and not within it, because the end of a management function may itself
    // start another transaction.
    FimDaTransacao(ret);
}

// Settles the end by result. On 0, a sale's card payment is stored and its coupon marked pending,
// a top-up is confirmed, stored and printed, and other management functions print their receipts
// and return to the menu. On an error the payment screen is restarted and the reason shown.
void TTefSitef::FimDaTransacao(std::int32_t ret) {
    tela_.FimMensagens();
    if (ret == 0) {
        GravaLog("===> Finalizado com sucesso");
        if (!modoGerencial_ && !FuncaoAdministrativa(CodigoFuncao)) {
            TSQLPagto& pagto = pagamento_.Pagamento();
            const bool cartao = pagto.cod_tpag_fk == 3 || pagto.cod_tpag_fk == 4;
            if (cartao) {
                // The payment is stored first; its outcome decides between marking the coupon
                // pending and undoing the transaction.
                Gravou_Sitef = GravaPagtoSitef();
                GravaLog(std::string("Gravou_Sitef = ") + Booleano(Gravou_Sitef));
            }
            if (Gravou_Sitef) {
                // The library has not yet been told to confirm. The coupon stays marked until
                // FinalizaProcesso is called with a confirmation.
                const Status s = MarcaPendente(true);
                if (!s.ok()) {
                    tela_.Mensagem(s.text());
                } else {
                    if (cartao) {
                        pagto.card_caut = InfoSitef.CodigoAutorizacao;
                        pagto.modalidade_pagto = InfoSitef.Modalidade;
                        // A failure here is only logged: GravaPagtoSitef has already stored the
                        // payment, and the sale goes on.
                        const Status a = dm_.AtualizaPagamento(pagamento_.Cupom(), pagto);
                        if (!a.ok())
                            GravaLog("AtualizaPagamento: " + a.text());
                    }
                    pagamento_.AtualizaPagamentos();
                    sitefAtivo_ = false;
                }
            } else if (cartao) {
                // An approved payment that could not be stored must not stay
                // pending at the library, where nothing would ever settle it:
                // it is undone and the operator told so.
                const std::string aviso = "Pagamento não gravado: transação TEF desfeita";
                GravaLog(aviso);
                FinalizaProcesso(0, false);
                sitefAtivo_ = false;
                // Shown last, after FinalizaProcesso has restarted the payment screen.
                tela_.Mensagem(aviso);
            }
            tela_.ProcessaEventos();
            return;
        }
        GravaLog(std::string("ModoGerencial = ") + Booleano(modoGerencial_));
        GravaLog(Format("CodigoFuncao = %d", CodigoFuncao));
        if (InfoSitef.Recarga_Status >= 1) {
            // The library is told first and the record is then rewritten with trans_ok set, so the
            // stored top-up does not claim a confirmation that was never sent.
            if (FinalizaProcesso(1, false)) {
                GravaRecarga(true, false);
                ImprimeRecarga();
            }
            return;
        }
        // Field 110, 121 or 122 arrived during the function, so there is a cancellation or a
        // receipt to put on paper.
        if (CancelamentoInformado || ComprovantesRecebidos) {
            GravaLog("Imprimindo comprovantes...");
            ImprimeComprovantes();
        }
        // Starts a new transaction from within the end of the old one. The operator leaves this
        // cycle when a run ends in an error code, for example -2 for a cancelled menu, which
        // restarts the payment below.
        MenuGerencial(kMenuGerencial);
        return;
    }
    if (ret < 0 || (ret >= 1 && ret <= 9999)) {
        GravaLog(Format("SiTef retornou [%d]", ret));
        // Lost communication and an internal library error are failures of the TEF itself, unlike
        // a cancellation, so the payment screen is told as well.
        if (ret == -5 || ret == -100) {
            falhaSitef_ = true;
            pagamento_.FalhaSitef();
            GravaLog(std::string("Falha_Sitef = ") + Booleano(falhaSitef_));
        }
        sitefAtivo_ = false;
        // The restart comes before the message, so the reason is the last thing written.
        ReiniciaPagamento();
        tela_.Mensagem(TextoErro(ret));
        return;
    }
    tela_.ProcessaEventos();
}

// The mode goes off before the screen restarts, so that the next transaction is checked and ended
// as a sale.
void TTefSitef::ReiniciaPagamento() {
    modoGerencial_ = false;
    pagamento_.IniciaPagamento(false);
}

// Changes the coupon in memory in any case. One without a number has no stored row to update, so
// that counts as success.
Status TTefSitef::MarcaPendente(bool pendente) {
    TSQLCupom& cupom = pagamento_.Cupom();
    cupom.pendente = pendente;
    if (cupom.num_cupom <= 0)
        return Status::Ok();
    return dm_.AtualizaCupom(&cupom, nullptr, '*', cupom.id_pessoa_fk, cupom.cpf_cnpj);
}

// Stores one piece of data by its field code; codes not listed are ignored. Numbers that cannot be
// read take the given default. Top-up data is also written to the store along the way with
// trans_ok false, so a record exists before the transaction is confirmed.
void TTefSitef::TrataCampo(std::int32_t tipoCampo, const std::string& valor) {
    auto inteiro = [&](std::int32_t padrao) { return StrToIntDef(Trim(valor), padrao); };
    auto gravaRecarga = [&] { Gravou_Sitef = GravaRecarga(false, false); };
    if (tipoCampo == 1) {
        tela_.Mensagem(valor);
    } else if (tipoCampo >= 10 && tipoCampo <= 99) {
        // EntradaDeDados later uses this code to choose which instalment limits apply.
        InfoSitef.Tipo_Meio_Pagto = tipoCampo;
    } else {
        switch (tipoCampo) {
            case 100:
            case 110:
                InfoSitef.Modalidade = valor;
                // Both codes carry the modality, but 110 also makes FimDaTransacao print the
                // receipts.
                if (tipoCampo == 110)
                    CancelamentoInformado = true;
                break;
            case 121:
                InfoSitef.ComprovanteCliente = valor;
                ComprovantesRecebidos = true;
                break;
            case 122:
                InfoSitef.ComprovanteEstab = valor;
                ComprovantesRecebidos = true;
                // Compares the receipt type held when the text arrives, so field 123 has to come
                // before 122 for the top-up to be stored here.
                if (InfoSitef.TipoComprovante == 6 && !valor.empty())
                    gravaRecarga();
                break;
            case 123:
                InfoSitef.TipoComprovante = inteiro(0);
                break;
            case 132:
                InfoSitef.CodigoBandeira = StrToInt64Def(Trim(valor), 0);
                break;
            case 135:
                InfoSitef.CodigoAutorizacao = valor;
                break;
            case 171:
                InfoSitef.Estab_Numero_Minimo_Parcelas = inteiro(0);
                break;
            case 172:
                // The station's own maximum caps the library's: 12 against 6 gives 6. An
                // unreadable value gives 0, which EntradaDeDados treats as no limit received.
                InfoSitef.Estab_Numero_Maximo_Parcelas = std::min(inteiro(0), maxParcelas_);
                GravaLog(Format("Estab_Numero_Maximo_Parcelas = %d", InfoSitef.Estab_Numero_Maximo_Parcelas));
                break;
            case 175:
                InfoSitef.Admin_Numero_Minimo_Parcelas = inteiro(0);
                break;
            case 176:
                InfoSitef.Admin_Numero_Maximo_Parcelas = std::min(inteiro(0), maxParcelas_);
                GravaLog(Format("Admin_Numero_Maximo_Parcelas = %d", InfoSitef.Admin_Numero_Maximo_Parcelas));
                break;
            case 590:
                InfoSitef.Recarga_Operadora = valor;
                break;
            case 591:
                // The amount comes in cents: "2000" becomes 20.00.
                InfoSitef.Recarga_Valor = Money::FromInt(StrToInt64Def(Trim(valor), 0)) / 100;
                gravaRecarga();
                break;
            case 599:
                InfoSitef.Recarga_Status = inteiro(0);
                if (InfoSitef.Recarga_Status >= 1)
                    gravaRecarga();
                break;
            case 2010:
                // The default is -1 so that unreadable text is not mistaken for 0, the value that
                // stores the top-up.
                InfoSitef.Recarga_Situacao = inteiro(-1);
                if (InfoSitef.Recarga_Situacao == 0 && InfoSitef.Recarga_Status >= 1)
                    gravaRecarga();
                break;
            default:
                break;
        }
    }
}

// Carries out one library command. False lets the loop continue at once, with Buffer as it stands
// or as filled in here; true stops it until the operator answers. Dialogs and menus stop it, while
// plain displays do not.
bool TTefSitef::TrataComando(std::int32_t ret, std::int32_t tipoCampo, std::int32_t tamMinimo, std::int32_t tamMaximo,
                             std::int32_t& continua) {
    const std::string texto = TextoBuffer();
    switch (Comando) {
        case 0:
            return false;
        case 1:
            tela_.Mensagem(texto);
            return false;
        case 2:
            tela_.SitefCliente(texto);
            return false;
        case 3:
            tela_.SitefOperador(texto);
            tela_.SitefCliente(texto);
            tela_.ProcessaEventos();
            return false;
        case 4:
            tela_.SitefMenu(texto);
            return false;
        case 11:
            tela_.SitefOperador("#");
            return false;
        case 12:
            tela_.SitefCliente("#");
            return false;
        case 13:
            tela_.SitefOperador("#");
            tela_.SitefCliente("#");
            return false;
        case 14:
            tela_.SitefMenu("#");
            return false;
        case 15:
            tela_.RotuloValor(texto);
            return false;
        case 16:
            tela_.RotuloValor("#");
            return false;
        case 20:
            if (tipoCampo == 509) {
                GravaLog("*** Mês fechado (0) ou não (1)");
                // Answered without asking: "1" says that the month is not closed.
                DefineBuffer("1");
                return false;
            }
            // Lengths of -1 mean no limit, so PodeConfirmar accepts even an empty entry.
            DialogoSitef("Confirmação", texto, Comando, tipoCampo, -1, -1);
            return true;
        case 21: {
            GravaLog("Buffer=" + LogExcerpt(texto));
            // The options come separated by semicolons. A closing one yields an empty last item,
            // which is dropped: "1:A;2:B;" gives two rows.
            lista_ = Split(texto, ';');
            if (!lista_.empty() && lista_.back().empty())
                lista_.pop_back();
            // Tag 21 makes SelecionaForma answer with the row number; tag 30 makes it read the
            // number from the row's text.
            tagLista_ = 21;
            tela_.Lista(lista_, tagLista_);
            if (!lista_.empty()) {
                tela_.SitefOperador("Use as setas, depois ENTER");
                tela_.SitefCliente(lista_.front());
            }
            tela_.ProcessaEventos();
            return true;
        }
        case 22:
            DialogoSitef("Informação", texto, Comando, tipoCampo, -1, -1);
            return true;
        case 23:
            tela_.SitefOperador(texto);
            tela_.ProcessaEventos();
            return false;
        case 30:
            return EntradaDeDados(tipoCampo, tamMinimo, tamMaximo, continua);
        case 34:
            DialogoSitef(texto, "Digite a vírgula se necessário", Comando, tipoCampo, -1, -1);
            return true;
        default:
            // An unknown command is shown with its numbers and the loop goes on, since waiting
            // would leave the operator with nothing to answer.
            tela_.SitefMenu(Format("Ret=%d   Cmd=%d", ret, Comando));
            return false;
    }
}

// Answers a request for input. Instalments become a list where limits are known, some fields are
// filled in without asking, and the rest open an entry dialog. The result means the same as in
// TrataComando.
bool TTefSitef::EntradaDeDados(std::int32_t tipoCampo, std::int32_t tamMinimo, std::int32_t tamMaximo,
                               std::int32_t& continua) {
    const std::string texto = TextoBuffer();
    if (tipoCampo == 505) {
        GravaLog(Format("InfoSitef.Tipo_Meio_Pagto = %d", InfoSitef.Tipo_Meio_Pagto));
        std::int32_t minimo = 0;
        std::int32_t maximo = 0;
        switch (InfoSitef.Tipo_Meio_Pagto) {
            case 17:
            case 18:
                // For these two kinds missing limits are replaced: the minimum becomes at least 1
                // and the maximum falls back to the station's.
                minimo = std::max(InfoSitef.Estab_Numero_Minimo_Parcelas, 1);
                maximo =
                    InfoSitef.Estab_Numero_Maximo_Parcelas < 1 ? maxParcelas_ : InfoSitef.Estab_Numero_Maximo_Parcelas;
                break;
            case 27:
                // Kinds 27 and 28 take the received limits as they are; if either is 0, the
                // operator types the number in the dialog below.
                minimo = InfoSitef.Estab_Numero_Minimo_Parcelas;
                maximo = InfoSitef.Estab_Numero_Maximo_Parcelas;
                break;
            case 28:
                minimo = InfoSitef.Admin_Numero_Minimo_Parcelas;
                maximo = InfoSitef.Admin_Numero_Maximo_Parcelas;
                break;
            default:
                break;
        }
        GravaLog(Format("parc_min = %d   parc_max = %d", minimo, maximo));
        if (minimo >= 1 && maximo >= 1) {
            const FormatSettings exibicao = FormatSettings::Display();
            lista_.clear();
            for (std::int32_t n = minimo; n <= maximo; ++n) {
                // Instalments shrink as n grows, so the first one under the minimum ends the list.
                // For 100.00 with a minimum of 30.00, 1, 2 and 3 are offered (3 gives 33.3333),
                // and 4, at 25.00, stops it.
                const Money parcela = (ValorTEF / n).RoundTo(4);
                if (parcela < parcelaMinima_)
                    break;
                lista_.push_back(Format("%.02d X R$ %s", n, parcela.ToFixed(2, exibicao).c_str()));
            }
            if (lista_.empty()) {
                Mensagem = Format("**** Parcela mínima: %.2f ****", parcelaMinima_.ToDouble());
                tela_.Mensagem(Mensagem);
                GravaLog(Mensagem);
                // No row reaches the minimum, so there is nothing to choose. The next turn goes
                // out with 1, the value InterrompeSitef also uses.
                continua = 1;
                return false;
            }
            tagLista_ = 30;
            tela_.Lista(lista_, tagLista_);
            tela_.SitefOperador("Use as setas, depois ENTER");
            tela_.SitefCliente("Escolher Parcelamento");
            return true;
        }
        GravaLog("Parcelas zeradas!!!");
    } else if (tipoCampo == 504) {
        GravaLog("*** Taxa de embarque ou serviço");
        // The fee is sent empty, so the operator is not asked for it.
        DefineBuffer("");
        return false;
    } else if (tipoCampo == 508) {
        GravaLog("*** Intervalo em dias entre parcelas");
        // The interval is fixed at 30 days and sent without asking.
        DefineBuffer("30");
        return false;
    } else if (texto == "Numero do voucher") {
        // This request is recognised by its text and not by a field code; a different wording from
        // the library would open the dialog instead.
        GravaLog("*** " + texto);
        DefineBuffer("");
        return false;
    }
    DialogoSitef(texto, Format("(de %d a %d caracteres)", tamMinimo, tamMaximo), Comando, tipoCampo, tamMinimo,
                 tamMaximo);
    return true;
}

// Builds the dialog for a command, keeps it and shows it. The tags set here decide what BotaoSitef
// writes to Buffer, so the two have to be changed together.
void TTefSitef::DialogoSitef(const std::string& titulo, const std::string& texto, std::int32_t comando,
                             std::int32_t tipoCampo, std::int32_t tamMinimo, std::int32_t tamMaximo) {
    GravaLog(Format("===> DialogoSitef(\"%s\",\"%s\",%d,%d)", titulo.c_str(), texto.c_str(), comando, tipoCampo));
    GravaLog("Exibindo caixa de diálogo");
    TDialogoSitef d;
    d.titulo = titulo;
    d.texto = texto;
    d.comando = comando;
    d.tipoCampo = tipoCampo;
    if (comando == 22) {
        // The message only needs acknowledging: with a tag of -1 BotaoSitef leaves Buffer alone
        // and just continues.
        d.tagSim = -1;
        d.naoVisivel = false;
    } else if (comando == 20) {
        // Yes answers 0 and No answers 1. No is the default, so a careless ENTER does not confirm.
        d.tagSim = 0;
        d.tagNao = 1;
        d.padraoNao = true;
    } else if (comando == 30 || comando == 34) {
        d.entradaVisivel = true;
        d.tamMinimo = tamMinimo;
        d.tamMaximo = tamMaximo;
        std::string rotulo;
        switch (tipoCampo) {
            case 146:
                rotulo = "Valor a ser cancelado";
                break;
            case 500:
                rotulo = "Senha do usuário " + std::to_string(pontoVenda_.IdSupervisor);
                d.entradaMascarada = true;
                break;
            case 504:
                rotulo = "Taxa de Serviço";
                break;
            case 505:
                rotulo = "Número de parcelas";
                break;
            case 506:
                rotulo = "Data do pré-datado";
                // Suggests a date 30 days ahead, written as day, month and year without
                // separators.
                d.textoInicial = DateTime::Now().AddDays(30).Format("ddmmyyyy");
                break;
            case 512:
                rotulo = "Número do Cartão de Crédito";
                break;
            case 513:
                rotulo = "Data de vencimento do Cartão";
                break;
            case 514:
                rotulo = "Código de segurança do Cartão";
                break;
            case 515:
                rotulo = "Data da transação";
                break;
            case 516:
                rotulo = "Número do documento";
                break;
            case 592:
                rotulo = "DDD + Número do celular";
                break;
            default:
                // A field without a label shows its code, so the operator can still answer it.
                rotulo = "TipoCampo = " + std::to_string(tipoCampo);
                break;
        }
        d.rotulo = rotulo + ":";
    }
    // Kept because PodeConfirmar and BotaoSitef read it after the loop has returned.
    dialogo_ = d;
    tela_.Dialogo(dialogo_);
    tela_.ProcessaEventos();
}

bool TTefSitef::PodeConfirmar(const std::string& entrada) const {
    // The size is converted to a signed number: compared as unsigned, a minimum of -1 would become
    // huge and refuse every entry.
    return static_cast<std::int64_t>(entrada.size()) >= dialogo_.tamMinimo;
}

// Takes a row counted from 1 and continues the loop with it. A row outside the list is ignored and
// the question stays open.
void TTefSitef::SelecionaForma(std::int32_t linha) {
    if (linha < 1 || linha > static_cast<std::int32_t>(lista_.size()))
        return;
    if (tagLista_ == 30) {
        const std::string& texto = lista_[static_cast<std::size_t>(linha - 1)];
        // The instalment count is read from the row, since the list need not start at 1: with a
        // minimum of 2, row 1 is "02 X R$ ..." and answers 2. NumParcelas keeps it for the stored
        // payment.
        RespostaMenu = StrToIntDef(Trim(texto.substr(0, texto.find('X'))), 0);
        NumParcelas = RespostaMenu;
    } else {
        RespostaMenu = linha;
    }
    // Emptied before the loop goes on, because the next turn may put up a new list.
    lista_.clear();
    tagLista_ = 0;
    tela_.LimpaLista();
    ContinuaFuncaoSitef(0);
}

// Turns a button press into the library's answer. In an entry dialog a tag of 1 goes back with -1,
// and otherwise the typed text is sent. In the other dialogs the tag itself is the answer. Apart
// from going back or a refused password, the loop then continues with 0.
void TTefSitef::BotaoSitef(bool sim, const std::string& entrada) {
    const TDialogoSitef d = dialogo_;
    std::int32_t resposta = sim ? d.tagSim : d.tagNao;
    const char* nome = sim ? "btnSitefSim" : "btnSitefNao";
    if (d.entradaVisivel) {
        if (resposta == 1) {
            Comando = 0;
            ContinuaFuncaoSitef(-1);
            return;
        }
        if (d.tipoCampo == 500) {
            // The password is checked against the level of the operation in
            // progress, not of another one.
            const std::string senha = MD5Hex(UpperCase(entrada));
            if (senhaSupervisor_)
                *senhaSupervisor_ = senha;
            const Status s = supervisor_.VerificaSenha(pontoVenda_.IdSupervisor, senha, PermissaoOperacao());
            if (!s.ok()) {
                tela_.Mensagem(s.text());
                ContinuaFuncaoSitef(-1);
                tela_.EscondeDialogo();
                return;
            }
        }
        // The phone number is taken from the operator's entry here, because TrataCampo has no case
        // for field 592.
        if (d.tipoCampo == 592)
            InfoSitef.Recarga_Telefone = StrToInt64Def(Trim(entrada), 0);
        DefineBuffer(entrada);
        // Tells the next turn which field Buffer answers, so that a secret entry is masked in the
        // log.
        campoDigitado_ = d.tipoCampo;
        // Keeps the button's tag from overwriting the typed text just placed in Buffer.
        resposta = -1;
    }
    GravaLog(Format("%s = %s (%d)", nome, (CampoSigiloso(d.tipoCampo) ? Mascara(entrada) : LogExcerpt(entrada)).c_str(),
                    resposta));
    if (resposta >= 0)
        DefineBuffer(std::to_string(resposta));
    // Hidden before the loop continues, since the next turn may open another dialog that must stay
    // visible.
    tela_.EscondeDialogo();
    tela_.ProcessaEventos();
    ContinuaFuncaoSitef(0);
}

// Sends 1 to ask the library to stop. The transaction ends when the library returns its final
// result, which FimDaTransacao handles as usual.
void TTefSitef::InterrompeSitef() {
    tela_.EscondeDialogo();
    ContinuaFuncaoSitef(1);
}

// Copies the library's data into a card payment of type 3 or 4 and has the payment screen store
// it. Other types return true with nothing stored.
bool TTefSitef::GravaPagtoSitef() {
    TSQLPagto& pagto = pagamento_.Pagamento();
    if (pagto.cod_tpag_fk != 3 && pagto.cod_tpag_fk != 4)
        return true;
    // Translates the library's brand code into the one used by the lists. Without lists the brand
    // is 99 and the acquirer's CNPJ stays empty.
    const std::int64_t bandeira = listas_ ? listas_->BandeiraPorCodigoSitef(InfoSitef.CodigoBandeira) : 99;
    const std::string cnpj = listas_ ? listas_->CnpjCredenciadora(bandeira) : std::string();
    // The numeric field becomes 0 when the CNPJ is empty or holds letters; the text field keeps it
    // as it is.
    pagto.card_cnpj = StrToInt64Def(cnpj, 0);
    pagto.card_cnpj_alfa = cnpj;
    pagto.card_tband = static_cast<std::int32_t>(bandeira);
    pagto.card_caut = InfoSitef.CodigoAutorizacao;
    pagto.comprovante = InfoSitef.ComprovanteCliente;
    pagto.comprov_estab = InfoSitef.ComprovanteEstab;
    pagto.modalidade_pagto = InfoSitef.Modalidade;
    // This is 0 unless the operator chose a row in the instalment list.
    pagto.num_parc = NumParcelas;
    pagto.band_sitef = static_cast<std::int32_t>(InfoSitef.CodigoBandeira);
    GravaLog("GravaPagtoSitef() => GravaPagamento(0.0, false)");
    const bool gravou = pagamento_.GravaPagamento(Money(), false);
    GravaLog(std::string("GravaPagtoSitef() = ") + Booleano(gravou));
    return gravou;
}

// Confirms the transaction with a value above 0 and undoes it with 0, under the identifier of its
// start. If none is held, one is rebuilt from the coupon number or else from the top-up's id:
// store 12, PDV 3 and coupon 45 give 12003000000045.
bool TTefSitef::FinalizaProcesso(std::int32_t confirma, bool reabrir) {
    TSQLCupom& cupom = pagamento_.Cupom();
    if (identificador_.empty()) {
        if (cupom.num_cupom > 0)
            identificador_ = Format("%d%.3d%.9d", pontoVenda_.Empresa, pontoVenda_.NumPdv, cupom.num_cupom);
        else if (Recarga.id_recarga > 0)
            identificador_ = std::to_string(Recarga.id_recarga);
        DataSitef = DateTime::Now().Format("yyyymmdd");
        HoraSitef = DateTime::Now().Format("hhnnss");
    }
    if (DataSitef.empty() || HoraSitef.empty()) {
        DataSitef = DateTime::Now().Format("yyyymmdd");
        HoraSitef = DateTime::Now().Format("hhnnss");
    }
    // The count is only for the log, and is asked after the identifier is settled because the
    // query uses it.
    GravaLog(Format("TransacoesPendentes: %d", TransacoesPendentes(cupom.data_abertura_fk)));
    GravaLog(Format("FinalizaFuncaoSiTefInterativo(%d, %s, %s, %s)", confirma, identificador_.c_str(),
                    DataSitef.c_str(), HoraSitef.c_str()));
    lib_.FinalizaFuncaoSiTefInterativo(static_cast<std::int16_t>(confirma), identificador_.c_str(), DataSitef.c_str(),
                                       HoraSitef.c_str(), nullptr);
    GravaLog(Format("(confirma=%d)", confirma));
    if (confirma > 0) {
        // The mark is removed after the library has been told; if the program stops between the
        // two, the coupon is still stored as pending.
        const Status s = MarcaPendente(false);
        GravaLog("Removendo pendente => " + s.text());
    } else {
        GravaLog(std::string("reabrir: ") + Booleano(reabrir));
        // An undone sale goes back to choosing a payment. In management mode no sale payment is
        // restarted.
        if (!modoGerencial_) {
            GravaLog("IniciaPagamento()");
            pagamento_.IniciaPagamento(false);
        }
    }
    GravaLog(" => Fim do FinalizaProcesso()");
    return true;
}

// Clears the texts and list of the sale, switches to management mode and starts the function with
// a value of zero. A refused start is thrown to the caller.
void TTefSitef::MenuGerencial(std::int32_t funcao) {
    tela_.Mensagem(funcao == kCancelamento     ? "Cancelamento"
                   : funcao == kRecargaCelular ? "Recarga Celular"
                                               : "Menu Gerencial");
    tela_.TextoValor("#");
    lista_.clear();
    tela_.LimpaLista();
    tela_.ProcessaEventos();
    // Set before the start, because the password question and the end of the function can both
    // occur inside it and depend on the mode.
    modoGerencial_ = true;
    pagamento_.IniciaPagamento(true);
    // The loop shows the function's own steps and ends it; its start's
    // outcome asks nothing more of the menu.
    static_cast<void>(IniciaFuncaoSitef(funcao, Money()));
    tela_.ProcessaEventos();
}

void TTefSitef::ImprimeComprovantes() {
    GravaLog("ImprimeComprovantes()");
    for (const auto& [titulo, texto] :
         {std::pair<const char*, const std::string&>{"COMPROVANTE CLIENTE", InfoSitef.ComprovanteCliente},
          {"COMPROVANTE ESTAB.", InfoSitef.ComprovanteEstab}}) {
        // A slip that fails is reported and the loop goes on, so the store's copy is still tried
        // after the customer's.
        const Status s = impressao_.ImprimeCanhotoAvulso(titulo, texto);
        if (!s.ok())
            tela_.Mensagem(s.text());
    }
}

// Called several times for one top-up as its data arrives, each time with the same id. Only values
// that are present replace the record's, so an early call does not wipe what a later one relies
// on.
bool TTefSitef::GravaRecarga(bool confirmada, bool cancelada) {
    // No phone number means that the record is still new. One loaded by ReabreRecarga has its
    // number, and so keeps its original opening, date and user.
    if (Recarga.numero_telefone == 0) {
        Recarga.id_abertura_fk = estacao_.IdAbertura();
        Recarga.lazarus_date = estacao_.DataMovimento();
        Recarga.data_recarga = estacao_.DataMovimento().Format("yyyy-mm-dd");
        Recarga.id_recarga = InfoSitef.Recarga_ID;
        Recarga.id_usuario_fk = pontoVenda_.IdUsuario;
    }
    if (!InfoSitef.Recarga_Operadora.empty())
        Recarga.nome_operadora = InfoSitef.Recarga_Operadora;
    if (InfoSitef.Recarga_Telefone > 0)
        Recarga.numero_telefone = InfoSitef.Recarga_Telefone;
    if (InfoSitef.Recarga_Valor > Money())
        Recarga.valor_recarga = InfoSitef.Recarga_Valor;
    if (!InfoSitef.Modalidade.empty())
        Recarga.mod_sitef = InfoSitef.Modalidade;
    if (!InfoSitef.ComprovanteCliente.empty())
        Recarga.comprov_cliente = InfoSitef.ComprovanteCliente;
    if (!InfoSitef.ComprovanteEstab.empty())
        Recarga.comprov_estab = InfoSitef.ComprovanteEstab;
    // Set after the modality is copied, so that the cancellation mark wins.
    if (cancelada)
        Recarga.mod_sitef = "CANC";
    // Also true for an undone top-up: the flag says the matter is settled, and "CANC" tells how.
    Recarga.trans_ok = confirmada;
    const Status s = dm_.InsereRecarga(Recarga);
    if (!s.ok()) {
        tela_.Mensagem(s.text());
        tela_.AdicionaLog(s.text());
        return false;
    }
    return true;
}

// Prints slips 0 and 1, reporting a failure without skipping the other. The drawer opens only with
// a printer other than "PDF" and a login that has a drawer, but the drawer wait starts either way.
void TTefSitef::ImprimeRecarga() {
    for (std::int32_t via = 0; via <= 1; ++via) {
        const Status s = impressao_.ImprimeCanhotoRecarga(Recarga, via);
        if (!s.ok())
            tela_.Mensagem(s.text());
    }
    if (UpperCase(pontoVenda_.Impressora) != "PDF" && estacao_.Login().gaveta)
        impressao_.AbrirGaveta();
    pagamento_.IniciaEsperaGaveta();
    tela_.ProcessaEventos();
}

void TTefSitef::ExibeDialogo(const std::string& tipo, const std::string& texto) {
    // Remembered because the answer arrives later, in RespondePergunta, without the question's
    // type.
    tipoPergunta_ = tipo;
    tela_.Pergunta(tipo, texto);
    tela_.ProcessaEventos();
}

// Hides the question and, for RECARGA, settles the pending top-up. Yes confirms it at the library,
// stores it and prints its slips; No undoes it, stores it as cancelled and clears the screen for a
// new sale.
void TTefSitef::RespondePergunta(bool sim) {
    tela_.EscondeDialogo();
    if (tipoPergunta_ != "RECARGA")
        return;
    if (sim) {
        if (FinalizaProcesso(1, false)) {
            GravaRecarga(true, false);
            ImprimeRecarga();
        }
    } else if (FinalizaProcesso(0, false)) {
        // Stored as settled and cancelled, so that both outcomes leave trans_ok set.
        GravaRecarga(true, true);
        pagamento_.PreparaNovaVenda();
    }
}

// Finds the opening's unfinished top-up, loads it and asks whether to confirm it. True means the
// question is on the screen, not that it has been answered; false means none was found or it could
// not be loaded.
bool TTefSitef::ReabreRecarga(const std::string& idAbertura) {
    std::int64_t idRecarga = 0;
    if (!dm_.LocalizaRecargaInacabada(idAbertura, idRecarga))
        return false;
    Recarga.Limpa();
    if (const Status s = Recarga.Carrega(dm_.conSQLite, idAbertura, idRecarga); !s.ok()) {
        tela_.Mensagem(s.text());
        return false;
    }
    // Data from an earlier transaction would overwrite the loaded record in GravaRecarga, so just
    // the id is carried over.
    InfoSitef = TInfoSitef{};
    InfoSitef.Recarga_ID = Recarga.id_recarga;
    // Emptied so that FinalizaProcesso builds the identifier anew and does not settle the
    // transaction started last.
    identificador_.clear();
    DataSitef.clear();
    HoraSitef.clear();
    ExibeDialogo("RECARGA", Format("Recarga de %.2f em %lld está pendente.", Recarga.valor_recarga.ToDouble(),
                                   static_cast<long long>(Recarga.numero_telefone)) +
                                " Confirmar?");
    return true;
}

}  // namespace pdv
