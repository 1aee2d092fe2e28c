// Cancellation, number voiding and reprint of the NFC-e of a sale.

#include "fiscal/issuing/eventosnfce.h"

#include "fiscal/codes/tiposevento.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/webservices.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/teventosefaz.h"

#include <cctype>
#include <cstring>

namespace pdv {

namespace {

constexpr std::size_t kMinimoJustificativa = 15;

// Characters of a UTF-8 text.
std::size_t Caracteres(const std::string& texto) {
    std::size_t n = 0;
    for (const char c : texto)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The event row of a registration answer.
TEventoSefaz EventoDe(const TRetInfEvento& r) {
    TEventoSefaz e;
    e.chNFe = r.chNFe;
    e.nProt = r.nProt;
    e.tpEvento = TpEventoToStr(r.tpEvento);
    e.dhRegEvento = r.dhRegEvento;
    e.nSeqEvento = r.nSeqEvento;
    e.verAplic = r.verAplic;
    e.cOrgao = r.cOrgao;
    e.cStat = r.cStat;
    return e;
}

// Everything the event row holds, so that a row that could not be stored
// can be stored again from the log.
std::string DescreveEvento(const TEventoSefaz& e, std::int32_t motivo, std::int32_t ambiente, std::int32_t autorizador,
                           Money valor) {
    return Format(
        "chave_acesso_fk=%s num_protocolo=%s tp_evento_fk=%s datahora_registro=%s nseq_evento=%d ver_aplic=%s "
        "corgao_fk=%d cstat_fk=%d justif=%d tpamb=%d id_autoriz=%d valor_inut=%s",
        e.chNFe.c_str(), e.nProt.c_str(), e.tpEvento.c_str(), e.dhRegEvento.Format("yyyy-mm-dd hh:nn:ss").c_str(),
        e.nSeqEvento, e.verAplic.c_str(), e.cOrgao, e.cStat, motivo, ambiente, autorizador,
        Format("%.2f", valor.ToDouble()).c_str());
}

// The CNPJ of the issuer as the 14 characters of a key: the text without
// its punctuation, letters in upper case (alphanumeric CNPJs), zeros on
// the left; the number when the text is empty.
std::string CnpjChave(const TRetagDadosPessoa& pessoa) {
    std::string cnpj;
    for (const char c : pessoa.cnpj_alfanum)
        if (std::isalnum(static_cast<unsigned char>(c)))
            cnpj += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cnpj.empty())
        return Format("%.14lld", static_cast<long long>(pessoa.cpf_cnpj));
    if (cnpj.size() < 14)
        cnpj.insert(0, 14 - cnpj.size(), '0');
    return cnpj;
}

}  // namespace

TEventosNFCe::TEventosNFCe(TVIRiNFe& nfe, TFontesEventosNFCe& fontes) : nfe_(nfe), fontes_(fontes) {
    nfe_.AoGravarArquivo = [this](const std::string& arquivo) {
        if (!nfe_.Configuracoes().Arquivos().PathNFe.empty())
            Indice().Registra(arquivo);
    };
}

TEventosNFCe::~TEventosNFCe() { nfe_.AoGravarArquivo = nullptr; }

void TEventosNFCe::Informa(const std::string& texto) {
    GravaLog(texto);
    if (fontes_.AdicionaLog)
        fontes_.AdicionaLog(texto);
}

std::string TEventosNFCe::Justificativa(std::int32_t motivo) const {
    const std::int32_t tipo = motivo / 1000;
    const std::int32_t codigo = motivo % 1000;
    std::string texto = fontes_.listas ? fontes_.listas->TextoJustificativa(tipo, codigo) : std::string();
    if (Caracteres(texto) < kMinimoJustificativa) {
        texto = Trim(texto + Format(" (Tipo = %d, Codigo = %d)", tipo, codigo));
        GravaLog(">>> Corrigida a justificativa");
    }
    GravaLog("justificativa = " + texto);
    return texto;
}

std::string TEventosNFCe::ChaveInutilizacao(std::int32_t numCupom, DateTime data) const {
    const DateTime::Parts d = data.ToParts();
    const TRetagDadosPessoa& pessoa = fontes_.emitente->pessoa;
    return Format("%.2d%.2d%.2d%s65%.3d%.9d0000000000", pessoa.ibge, d.year % 100, d.month, CnpjChave(pessoa).c_str(),
                  fontes_.numPdv, numCupom);
}

std::int32_t TEventosNFCe::PagamentoEletronico(const TSQLCupom& cupom) {
    for (const TSQLPagto& p : cupom.pagtos)
        if (p.cod_tpag_fk == 3 || p.cod_tpag_fk == 4 || p.cod_tpag_fk == 17)
            return p.cod_tpag_fk;
    return 0;
}

std::string TEventosNFCe::DescricaoTPag(std::int32_t tpag) const {
    return fontes_.listas ? fontes_.listas->DescricaoTPag(tpag) : Format("TPAG=%d", tpag);
}

TIndiceXML& TEventosNFCe::Indice() {
    const std::string raiz = IncludeTrailingPathDelimiter(nfe_.Configuracoes().Arquivos().PathNFe);
    if (!indice_ || indice_->Raiz() != raiz)
        indice_ = std::make_unique<TIndiceXML>(raiz, fontes_.arquivoIndiceXML);
    return *indice_;
}

int TEventosNFCe::LocalizaXMLPorNumero(const std::string& mascara, std::int32_t numCupom, std::string& arquivo) {
    return pdv::LocalizaXMLPorNumero(Indice(), mascara, numCupom, arquivo);
}

bool TEventosNFCe::CarregaDocumento(std::int32_t numCupom, const std::string& chave) {
    TNotasFiscais& notas = nfe_.NotasFiscais();
    notas.Clear();
    std::string arquivo;
    if (LocalizaXMLPorNumero(Format("*%s*.xml", chave.c_str()), numCupom, arquivo) < 1)
        return false;
    try {
        return notas.CarregarArquivoXML(arquivo, false) && notas.Count() > 0;
    } catch (const std::exception& e) {
        GravaLog("Documento " + arquivo + " não carregado: " + e.what());
        notas.Clear();
        return false;
    }
}

Status TEventosNFCe::CancelarNFCe(TSQLCupom& cupom, std::int32_t numCupom, std::int32_t motivo,
                                  std::int32_t autorizador) {
    const std::string justificativa = Justificativa(motivo);
    TdtmPdv& dm = *fontes_.dm;
    const std::string chave = dm.ChaveCupom(numCupom);
    if (chave.size() != 44)
        return Status::DataError(Format("Cupom %d não localizado", numCupom));
    const Status carga = cupom.CarregaCupom(dm.conSQLite, numCupom);
    if (!carga.ok())
        return carga;
    if (const std::int32_t tpag = PagamentoEletronico(cupom))
        return Status::Refused(
            Format("ERRO: Cupom com pagamento em \"%s\" não pode ser cancelado", DescricaoTPag(tpag).c_str()));
    if (cupom.status != "V")
        return Status::Refused(Format("ERRO: Cupom no status \"%s\" não pode ser cancelado", cupom.status.c_str()));

    TWebServices& ws = nfe_.WebServices();
    try {
        // The query would store again a document of the key held in the
        // set (in today's folder): the set stays empty until the receipt.
        nfe_.NotasFiscais().Clear();
        TNFeConsulta& consulta = ws.Consulta;
        consulta.cStat = 0;
        consulta.AtribuiChave(chave);
        nfe_.Configuracoes().WebServices().Ambiente = fontes_.producao ? taProducao : taHomologacao;
        if (!nfe_.ExecutarServico(consulta)) {
            const std::string texto = consulta.Msg.empty() ? consulta.XMotivo : consulta.Msg;
            return consulta.cStat == 0 ? Status::Offline(texto) : Status::Refused(texto);
        }
        GravaLog("[WebServices.Consulta] = " + consulta.Msg);
        GravaLog("[CancelarNFCe] Arquivos.PathSchemas = " + nfe_.Configuracoes().Arquivos().PathSchemas());

        nfe_.EventoNFe().Evento.Clear();
        TInfEvento& evento = nfe_.EventoNFe().Evento.NovoItem().InfEvento;
        evento.CNPJ = chave.substr(6, 14);
        evento.cOrgao = StrToIntDef(chave.substr(0, 2), 0);
        evento.dhEvento = DateTime::Now();
        evento.tpEvento = teCancelamento;
        evento.versaoEvento = "1.00";
        evento.tpAmb = nfe_.Configuracoes().WebServices().Ambiente;
        evento.chNFe = chave;
        evento.detEvento->nProt = consulta.Protocolo;
        evento.detEvento->xJust = justificativa;

        GravaLog(Format("[CancelarNFCe] frmVenda1.CupFisc.num_cupom = %d", numCupom));
        TNFeEnvEvento& envio = ws.EnvEvento;
        envio.cStat = 0;
        if (!nfe_.EnviarEvento(numCupom))
            return envio.cStat == 0 ? Status::Offline("ERRO") : Status::Refused("ERRO");
        GravaLog("EnviarEvento = " + envio.RetWS);
        const TRetInfEventoCollection& retornos = envio.EventoRetorno->retEvento;
        if (retornos.Count() == 0)
            return Status::Failure("ERRO");
        const TRetInfEvento& ret = retornos[0].RetInfEvento;
        GravaLog(Format("Evento.cStat = %d", ret.cStat));
        const std::string resposta = Format("ERRO %d: %s", ret.cStat, ret.xMotivo.c_str());
        // 155: registered out of time, but the cancellation stands at SEFAZ
        // like a 135 one; the operator still sees SEFAZ's answer.
        const bool foraDoPrazo = ret.cStat == 155;
        if (ret.cStat != 135 && !foraDoPrazo)
            return Status::Refused(resposta);

        cupom.tipo_evento = "Cancelamento";
        cupom.protocolo_evento = StrToInt64Def(ret.nProt, 0);
        cupom.dthr_evento = ret.dhRegEvento;
        cupom.justificativa_evento = justificativa;
        const TEventoSefaz linha = EventoDe(ret);
        const std::string descricao = DescreveEvento(linha, motivo, Ambiente(), autorizador, Money());
        GravaLog("Evento registrado: " + descricao);
        const Status gravado = dm.GravaEvento(linha, motivo, Ambiente(), autorizador, Money());
        if (!gravado.ok())
            Informa("GravaEvento() = " + gravado.text());
        const Status atualizado = dm.AtualizaCupom(&cupom, nullptr, 'C', -1, -1);
        // The receipt of the cancellation, over the authorised document.
        const bool documento = CarregaDocumento(numCupom, chave);
        if (documento && nfe_.DANFE()) {
            try {
                nfe_.ImprimirEvento();
            } catch (const std::exception& e) {
                Informa(std::string("Comprovante do cancelamento não impresso: ") + e.what());
            }
        } else {
            GravaLog("Comprovante do cancelamento não impresso: " +
                     std::string(documento ? "sem impressão associada" : "XML do cupom não encontrado"));
        }
        // The cancellation stands at SEFAZ: a row that was not stored must
        // not pass for a finished cancellation (its data is in the log above
        // and in the event's file).
        if (!gravado.ok())
            return Status::Failure(
                Format("Cancelamento registrado na SEFAZ (protocolo %s), mas o evento não foi "
                       "gravado: %s",
                       ret.nProt.c_str(), gravado.text().c_str()));
        if (foraDoPrazo && atualizado.ok())
            return Status::Ok(resposta);
        return atualizado;
    } catch (const std::exception& e) {
        const TNFeEnvEvento& envio = ws.EnvEvento;
        GravaLog("xMotivo: " + (envio.EventoRetorno ? envio.EventoRetorno->xMotivo : envio.xMotivo));
        return Status::Failure(std::string("ERRO: ") + e.what());
    }
}

Status TEventosNFCe::InutilizarNFCe(TSQLCupom& cupom, std::int32_t motivo, std::int32_t autorizador) {
    const std::string justificativa = Justificativa(motivo);
    int ano = fontes_.dataAbertura.IsZero() ? 0 : fontes_.dataAbertura.ToParts().year;
    if (ano < 2000)
        ano = DateTime::Now().ToParts().year;
    if (fontes_.Contingencia && fontes_.Contingencia())
        return Status::Offline("Em modo contingência");
    if (const std::int32_t tpag = PagamentoEletronico(cupom))
        return Status::Refused(
            Format("ERRO: Cupom com pagamento em \"%s\" não pode ser inutilizado", DescricaoTPag(tpag).c_str()));

    TNFeInutilizacao& servico = nfe_.WebServices().Inutilizacao;
    const std::int32_t numero = cupom.num_cupom;
    // Nothing of an earlier voiding may pass for this one's answer.
    servico.cStat = 0;
    servico.xMotivo.clear();
    servico.Protocolo.clear();
    servico.RetWS.clear();
    try {
        cupom.tipo_evento = "Inutilizacao";
        nfe_.Configuracoes().WebServices().Ambiente = fontes_.producao ? taProducao : taHomologacao;
        const std::string cnpj = fontes_.emitente->pessoa.cnpj_alfanum;
        GravaLog(Format("WebServices.Inutiliza(%s,\"%s\",%d,%d,%d,%d,%d)", cnpj.c_str(), justificativa.c_str(), ano, 65,
                        fontes_.numPdv, numero, numero));
        nfe_.WebServices().Inutiliza(cnpj, justificativa, ano, 65, fontes_.numPdv, numero, numero);
        Status resultado;
        if (servico.cStat == 102 || servico.cStat == 563) {
            cupom.protocolo_evento = StrToInt64Def(servico.Protocolo, 0);
            cupom.dthr_evento = servico.dhRecbto;
            cupom.justificativa_evento = justificativa;
            TEventoSefaz linha;
            linha.chNFe = ChaveInutilizacao(numero, fontes_.dataMovimento);
            linha.nProt = servico.Protocolo;
            linha.tpEvento = TpEventoToStr(teCancelamento);
            linha.dhRegEvento = servico.dhRecbto;
            linha.nSeqEvento = 1;
            linha.verAplic = servico.verAplic;
            linha.cOrgao = fontes_.emitente->pessoa.ibge;
            linha.cStat = servico.cStat;
            GravaLog("Inutilização registrada: " +
                     DescreveEvento(linha, motivo, Ambiente(), autorizador, cupom.valor_cupom));
            const Status gravado = fontes_.dm->GravaEvento(linha, motivo, Ambiente(), autorizador, cupom.valor_cupom);
            if (!gravado.ok()) {
                Informa("GravaEvento() = " + gravado.text());
                resultado =
                    Status::Failure(Format("Inutilização registrada na SEFAZ (protocolo %s), mas o evento não "
                                           "foi gravado: %s",
                                           servico.Protocolo.c_str(), gravado.text().c_str()));
            }
        } else {
            resultado = Status::Refused(Format("[%d] %s", servico.cStat, servico.xMotivo.c_str()));
            GravaLog(resultado.text());
            cupom.protocolo_evento = 0;
        }
        GravaLog("WebServices.Inutilizacao.RetWS = " + servico.RetWS);
        return resultado;
    } catch (const std::exception& e) {
        GravaLog(std::string("EXCEPTION (Inutiliza) = ") + e.what());
        GravaLog("WebServices.Inutilizacao.RetWS = " + servico.RetWS);
        cupom.protocolo_evento = 0;
        if (servico.cStat > 100)
            return Status::Refused(Format("[%d] %s", servico.cStat, servico.xMotivo.c_str()));
        return Status::Failure(e.what());
    }
}

Status TEventosNFCe::ReimprimirCupom(std::int32_t numCupom) {
    GravaLog("ReimprimirCupom()");
    std::string arquivo;
    int n = LocalizaXMLPorNumero(Format("*%.9d*.xml", numCupom), numCupom, arquivo);
    if (n != 1) {
        const std::string chave = fontes_.dm ? fontes_.dm->ChaveCupom(numCupom) : std::string();
        n = LocalizaXMLPorNumero(Format("*%s*.xml", chave.c_str()), numCupom, arquivo);
    }
    if (n != 1)
        return Status::DataError(Format("Encontrados %d arquivos XML com número %d", n, numCupom));
    GravaLog("  ABRINDO " + arquivo);
    try {
        if (fontes_.VerificaImpressora) {
            const Status impressora = fontes_.VerificaImpressora();
            if (!impressora.ok())
                return impressora;
        }
        TNotasFiscais& notas = nfe_.NotasFiscais();
        notas.Clear();
        if (!notas.CarregarArquivoXML(arquivo, false) || notas.Count() == 0) {
            const std::string texto = "ReimprimirCupom() - Não foi possível carregar o arquivo = " + arquivo;
            GravaLog(texto);
            return Status::DataError(texto);
        }
        NotaFiscal& nota = notas[0];
        if (fontes_.impressora != "PDF") {
            GravaLog("Impressão normal");
            nota.ImprimirDANFE();
        } else {
            GravaLog("Impressão PDF");
            nota.ImprimirDANFEPDF();
            if (fontes_.GeraPDF)
                fontes_.GeraPDF(nota.NFe().infNFe.ID);
        }
        return Status::Ok();
    } catch (const std::exception& e) {
        GravaLog(std::string("ReimprimirCupom() = ") + e.what());
        return Status::Failure(e.what());
    }
}

}  // namespace pdv
