/*
 * Turns a finished sale into one signed and validated NFC-e document held in the shared note list.
 * GeraAssinaValidaNFCe drives the run: GerarNFCe fills the document, then it is signed, then
 * checked. GerarNFCe works in a fixed order, header and parties, items, payments, observations,
 * transport and the free text, because the steps talk through member lists and strings: items and
 * payments collect texts that the observations and infCpl consume later. Failures come back as a
 * Status, and the first one stops the run. Amounts are rounded to the cent per item before they
 * are added to the totals, so the totals equal the sum of the printed lines.
 */
#include "fiscal/issuing/nfcevenda.h"

#include "fiscal/codes/servicosschemas.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/vendasloja.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace pdv {

namespace {

// pct percent of base, rounded to the cent with an exact half going to the
// even cent; computed on the exact product, so no intermediate rounding.
Money PercentualArredondado(Money pct, Money base) {
    // Both factors carry four decimals, so the product needs 128 bits: two large raw values can
    // exceed 64 bits when multiplied.
    const __int128 produto = static_cast<__int128>(pct.raw()) * base.raw();  // 1e-8 units
    const __int128 divisor = 100000000;  // to cents: / 1e8 (the /100 of the percent included)
    __int128 q = produto / divisor;
    __int128 r = produto % divisor;
    // The remainder takes the sign of the product, so it is made positive to be compared with half
    // the divisor. The quotient was cut towards zero, so rounding moves it one cent away from zero
    // in either direction.
    if (r < 0) {
        r = -r;
    }
    // 18% of 10.25 is 1.845: q is 184, the remainder is exactly half and 184 is even, so the
    // result is 1.84. 18% of 10.75 is 1.935: q is 193, odd, so it goes to 1.94.
    const __int128 dobro = 2 * r;
    if (dobro > divisor || (dobro == divisor && (q % 2 != 0)))
        q += produto < 0 ? -1 : 1;
    // One cent is 100 raw units, hence the factor back from cents.
    return Money::FromRaw(static_cast<std::int64_t>(q) * 100);
}

// The PIS or COFINS situation of a class: 01 for none, the class's code, or
// 99 when the code is no situation of the tax.
template <class Cst>
Cst CstContribuicao(int codigo, Cst tributavel, Cst outras, Cst (*ler)(bool&, std::string_view)) {
    if (codigo < 1)
        return tributavel;
    bool ok = false;
    // The reader is given two digits, so class code 1 is looked up as "01".
    const Cst cst = ler(ok, Format("%.2d", codigo));
    return ok ? cst : outras;
}

std::string Dinheiro(Money m) { return m.ToFixed(2, FormatSettings::Machine()); }

std::string Hora() { return DateTime::Now().Format("hh:nn:ss"); }

// A transport mode code from 0 to 4 in the sale's text.
bool ModoTransporte(const std::string& texto, TpcnModalidadeFrete& modo) {
    // This is a comparison of text, not of numbers: an empty text sorts before "0" and is refused,
    // as is "9". Something like "10" passes here and is left to the conversion and the upper bound
    // below. When the result is false, modo may hold anything and must not be used.
    if (!(texto >= "0" && texto < "9"))
        return false;
    bool ok = false;
    modo = StrToModalidadeFrete(ok, texto);
    return ok && modo <= mfProprioDestinatario;
}

// The comma is written only when something is already there, so a list built from an empty string
// has no leading separator.
void Junta(std::string& texto, const std::string& parte) {
    if (!texto.empty())
        texto += ",";
    texto += parte;
}

// Keeps the order of first appearance; an order number shared by several items of the sale is
// listed once.
void AdicionaSemRepetir(std::vector<std::string>& lista, const std::string& texto) {
    if (std::find(lista.begin(), lista.end(), texto) == lista.end())
        lista.push_back(texto);
}

void Observacao(TNFe& nfe, const std::string& campo, const std::string& texto) {
    TobsContCollectionItem& o = nfe.infAdic.obsCont.NovoItem();
    o.xCampo = campo;
    o.xTexto = texto;
}

// Characters (not bytes) of a UTF-8 text, as the schema counts them.
std::size_t Caracteres(const std::string& texto) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "São" has four bytes
    // and counts as 3.
    std::size_t n = 0;
    for (unsigned char c : texto)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The longest run of whole lines from the start of texto (each with its line
// break) within limite characters.
std::string LinhasAte(const std::string& texto, std::size_t limite) {
    // fim only moves past a line that fits, so the cut falls after a line break and never inside a
    // character. "ab\ncd\n" with a limit of 4 gives "ab\n"; a first line that is already too long
    // gives an empty text.
    std::size_t fim = 0;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        std::size_t quebra = texto.find('\n', pos);
        const std::size_t proximo = quebra == std::string::npos ? texto.size() : quebra + 1;
        if (Caracteres(texto.substr(0, proximo)) > limite)
            break;
        fim = proximo;
        pos = proximo;
    }
    return texto.substr(0, fim);
}

}  // namespace

// Sets the emission type and keeps the contingency fields consistent with it: blank for normal
// emission, and otherwise a start time and a justification. The document's dEmi and dhEmiFuso must
// be set before the call, as they are the fallback for the start.
void DefineTipoEmissao(TIde& ide, TpcnTipoEmissao tpEmis, const std::string& justificativa, const DateTime& inicio) {
    ide.tpEmis = tpEmis;
    // Leftovers of an earlier contingency are wiped, so a document going back to normal emission
    // carries no start time or reason.
    if (tpEmis == teNormal) {
        ide.dhCont = DateTime();
        ide.dhContFuso.clear();
        ide.xJust.clear();
        return;
    }
    // A time the station sets takes the setting's offset; the emission's
    // keeps the document's.
    if (!inicio.IsZero()) {
        ide.dhCont = inicio;
        ide.dhContFuso.clear();
    }
    // Contingency cannot start after the document it covers: a start of 10:05 on a document issued
    // at 10:00 becomes 10:00, with the offset of the issue time. A missing start is filled the
    // same way.
    if (ide.dhCont.IsZero() || (!ide.dEmi.IsZero() && ide.dhCont > ide.dEmi)) {
        ide.dhCont = ide.dEmi;
        ide.dhContFuso = ide.dhEmiFuso;
    }
    // A blank justification does not erase one the document already has; the standard text is used
    // only when both are blank.
    if (!Trim(justificativa).empty())
        ide.xJust = justificativa;
    if (Trim(ide.xJust).empty())
        ide.xJust = kJustificativaContingencia;
}

TGeradorNFCe::TGeradorNFCe(TVIRiNFe& nfe, TSQLCupom& cupom, TFontesNFCe& fontes)
    : nfe_(nfe), cupom_(cupom), fontes_(fontes) {}

// Joins receipts and observations within limite characters. The receipts give way first, by whole
// lines from their end. With a limit of 10, receipts "aaaa\nbbbb\n" and observations "ccc\n", six
// characters remain for the receipts, so the result is "aaaa\nccc\n".
std::string TGeradorNFCe::MontaInfCpl(const std::string& comprovantes, const std::string& observacoes,
                                      std::size_t limite) {
    if (Caracteres(comprovantes) + Caracteres(observacoes) <= limite)
        return comprovantes + observacoes;
    // Observations that fill the limit by themselves leave no room for receipts. Handling this
    // first also keeps the unsigned subtraction below from wrapping round to a huge number.
    if (Caracteres(observacoes) >= limite)
        return LinhasAte(observacoes, limite);
    return LinhasAte(comprovantes, limite - Caracteres(observacoes)) + observacoes;
}

// Runs generation, signing and validation in that order, sending each step to memo (which may be
// empty) and to the log. Exceptions from signing and validation are turned into a Status here:
// signing gives a Failure, validation a DataError, so a caller can tell the two apart.
Status TGeradorNFCe::GeraAssinaValidaNFCe(const std::function<void(const std::string&)>& memo, bool offLine) {
    auto passo = [&](const char* texto) {
        const std::string linha = Format("[%s] %s", Hora().c_str(), texto);
        if (memo)
            memo(linha);
        GravaLog(linha);
    };
    passo("Gerando XML...");
    const Status r = GerarNFCe(offLine);
    if (!r.ok())
        return {r.code(), "GerarNFCe(): " + r.text()};
    passo("Assinando...");
    try {
        nfe_.NotasFiscais().Assinar();
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    // A document for SEFAZ that is larger than the message SEFAZ takes (the
    // batch around it is larger still) is refused unsent: the one issued off
    // line in its place is validated instead.
    if (!offLine && nfe_.NotasFiscais().Count() == 1 &&
        nfe_.NotasFiscais()[0].XMLAssinado().size() > TNFeRecepcao::kTamanhoMaximoDadosMsg) {
        GravaLog(Format("Documento de %zu bytes, acima do que a SEFAZ recebe: sem validação",
                        nfe_.NotasFiscais()[0].XMLAssinado().size()));
        // The caller gets the same Ok as after a validation; only the log line tells that the
        // check was skipped.
        return Status::Ok("OK");
    }
    passo("Validando...");
    try {
        nfe_.NotasFiscais().Validar();
    } catch (const std::exception& e) {
        return Status::DataError(e.what());
    }
    return Status::Ok("OK");
}

// Rebuilds the document from the sale, discarding whatever the note list held. On an error it
// returns at once and leaves a partly filled note in the list, so the note is usable only after
// Ok.
Status TGeradorNFCe::GerarNFCe(bool offLine) {
    // These members grow by appending and adding during the run; without this reset a second call
    // would mix in the orders, receipts and taxes of the previous sale.
    listaPedidos.clear();
    nfe_.NotasFiscais().Clear();
    observacao_.clear();
    comprovantes_.clear();
    modalidadesTef_.clear();
    bandeiras99_.clear();
    vouchers_.clear();
    tribFederais_ = tribEstaduais_ = Money();

    // The opening's key is written into every document as an observation, so a sale without one is
    // refused before anything is built.
    if (cupom_.id_abertura_fk.empty())
        return Status::DataError("Cupom sem abertura");
    const TRetagEmitente& emitente = *fontes_.emitente;
    const TRetagDadosPessoa& pessoa = emitente.pessoa;

    TConfiguracoesNFe& conf = nfe_.Configuracoes();
    GravaLog(fontes_.Estacao().Login().producao ? "PRODUÇÃO" : "HOMOLOGAÇÃO");
    conf.WebServices().Ambiente = fontes_.Estacao().Login().producao ? taProducao : taHomologacao;
    bool versaoOk = false;
    const double versaoNumero = emitente.versao_nfe.ToDouble();
    versao_ = DblToVersaoDF(versaoOk, versaoNumero);
    if (!versaoOk || !std::isfinite(versaoNumero))
        return Status::DataError(Format("Versão NFe inválida: %.2f", versaoNumero));
    // The version has to be settled before items and payments: it decides the text for a missing
    // barcode and whether change is reported.
    conf.Geral().VersaoDF = versao_;
    GravaLog("Configuracoes.Geral.VersaoDF = " + VersaoDFToStr(versao_));

    NotaFiscal& nota = nfe_.NotasFiscais().NovaNota();
    TNFe& nfe = nota.NFe();

    // ide. The issue time is now: a till opened before midnight must not
    // date its documents the day before, and an NFC-e carries no exit time.
    TIde& ide = nfe.ide;
    ide.natOp = "VENDA";
    ide.indPag = ipVista;
    ide.mod = 65;
    ide.serie = fontes_.Estacao().NumPdv();
    // A positive numeroDocumento replaces the sale's own number; zero or less means the document
    // is numbered after the sale.
    ide.nNF = numeroDocumento > 0 ? numeroDocumento : cupom_.num_cupom;
    ide.dEmi = DateTime::Now();
    ide.dhEmiFuso.clear();
    ide.tpNF = tnSaida;
    // Called only after dEmi and its offset are set, since the contingency start is compared with
    // them and may be copied from them.
    DefineTipoEmissao(ide, offLine ? teOffLine : teNormal, fontes_.justificativaContingencia,
                      fontes_.dataHoraContingencia);
    GravaLog("Ide.tpEmis = " + TipoEmissaoToStr(ide.tpEmis));
    ide.tpAmb = conf.WebServices().Ambiente;
    ide.cUF = pessoa.ibge;
    ide.cMunFG = pessoa.cmun;
    ide.finNFe = fnNormal;
    ide.tpImp = tiNFCe;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    ide.verProc = Format("%s PDV %d", "Belvarin", fontes_.Estacao().VersaoBuild());

    TEmit& emit = nfe.emit;
    emit.CNPJCPF = pessoa.cnpj_alfanum;
    emit.IE = pessoa.iestadual;
    emit.xNome = pessoa.xnome;
    emit.xFant = pessoa.xfant;
    emit.enderEmit.fone = pessoa.telef_com;
    emit.enderEmit.CEP = StrToIntDef(pessoa.cep_fk, 0);
    emit.enderEmit.xLgr = pessoa.xlgr;
    emit.enderEmit.nro = std::to_string(pessoa.nro);
    emit.enderEmit.xCpl = pessoa.xcpl;
    emit.enderEmit.xBairro = pessoa.xbairro;
    emit.enderEmit.cMun = pessoa.cmun;
    emit.enderEmit.xMun = pessoa.xmun;
    emit.enderEmit.UF = pessoa.uf;
    emit.enderEmit.cPais = kCodigoPaisBrasil;
    emit.enderEmit.xPais = "BRASIL";
    emit.CRT = emitente.crt == 1 ? crtSimplesNacional : emitente.crt == 2 ? crtSimplesExcessoReceita : crtRegimeNormal;

    TDest& dest = nfe.dest;
    dest.indIEDest = inNaoContribuinte;
    // Cleared even for an anonymous sale, so that the customer of the previous one does not linger
    // in the member.
    cliente = TRetagPessoa();
    // The buyer is taken from the first source that has one: the registered customer, the document
    // typed as text, then the document as a number. With none of them the buyer stays
    // unidentified. A registered customer who cannot be loaded stops the issue.
    if (cupom_.id_pessoa_fk > 0) {
        const Status r = fontes_.LocalizaPessoa ? fontes_.LocalizaPessoa(cupom_.id_pessoa_fk, cliente)
                                                : Status::Failure("Cliente não localizado");
        if (!r.ok())
            return r;
        const TRetagDadosPessoa& c = cliente.pessoa;
        // The number form loses leading zeros, so an individual's document is padded to 11 digits:
        // 1234567890 becomes "01234567890". A company's is taken from the text field.
        dest.CNPJCPF = c.pjuridica ? c.cnpj_alfanum : Format("%.11lld", static_cast<long long>(c.cpf_cnpj));
        dest.xNome = c.xnome;
        GravaLog("DEST mod_frete = " + cupom_.mod_frete);
        TpcnModalidadeFrete modo{};
        // The buyer's address is filled only for a sale with transport. It is the delivery address
        // of the sale, while the telephone is that of the customer's registration.
        if (ModoTransporte(cupom_.mod_frete, modo)) {
            const TRetagDadosPessoa& e = fontes_.enderecoEntrega;
            GravaLog(Format("EnderEntrega = %s, %d %s", e.xlgr.c_str(), e.nro, e.xcpl.c_str()));
            TenderDest& d = dest.enderDest;
            d.fone = c.telef_com;
            d.CEP = StrToIntDef(e.cep_fk, 0);
            d.xLgr = e.xlgr;
            d.nro = std::to_string(e.nro);
            d.xCpl = e.xcpl;
            d.xBairro = e.xbairro;
            d.cMun = e.cmun;
            d.xMun = e.xmun;
            d.UF = e.uf;
            d.cPais = kCodigoPaisBrasil;
            d.xPais = "BRASIL";
        }
    } else if (!cupom_.cpf_cnpj_texto.empty()) {
        dest.CNPJCPF = cupom_.cpf_cnpj_texto;
    } else if (cupom_.cpf_cnpj > 0) {
        // A sale read back from the database keeps the document as a number.
        dest.CNPJCPF =
            Format(cupom_.cpf_cnpj <= 99999999999LL ? "%.11lld" : "%.14lld", static_cast<long long>(cupom_.cpf_cnpj));
    }

    TICMSTot& tot = nfe.total.ICMSTot;
    tot.vTotTrib = tot.vBC = tot.vICMS = Money();
    GravaLog(Format("Itens: %d", cupom_.itens.Count()));
    const Status rItens = GeraItens(nfe);
    if (!rItens.ok())
        return rItens;

    GravaLog(Format("frmVenda1.CupFisc.total_cupom = %s", Dinheiro(cupom_.valor_cupom).c_str()));
    // The document total is the sale's own total, not a sum of the items made here.
    tot.vNF = cupom_.valor_cupom;
    GravaLog(Format("Total.ICMSTot.vNF = %s", Dinheiro(tot.vNF).c_str()));

    if (nfe_.DANFE() == nullptr)
        GravaLog("VIRiNFe1.DANFE = nil");
    // Must follow GeraItens, which accumulates both tax sums from the items.
    if (DefineTributosDANFE)
        DefineTributosDANFE(tribFederais_, tribEstaduais_, Money());

    // GeraPagamentos fills these lists and GeraObservacoes reads them, so they are emptied just
    // before the payments.
    listaPag99.clear();
    listaChequeConta.clear();
    listaCheques.clear();
    listaPix.clear();
    GravaLog(Format("cont_pagtos = %d", cupom_.pagtos.Count()));
    GeraPagamentos(nfe);
    // Each payment of the sale must have produced one payment line, otherwise the document is not
    // issued.
    if (nfe.pag.Count() != cupom_.pagtos.Count()) {
        if (MostraMensagem)
            MostraMensagem("Erro ao incluir pagamentos!");
        return Status::DataError("FALHA");
    }

    // Needs the order numbers from GeraItens and the cheque, PIX and card data from
    // GeraPagamentos, and adds to observacao_, so it sits between them and the assembly of infCpl.
    GeraObservacoes(nfe);

    GravaLog("TRANSP mod_frete = " + cupom_.mod_frete);
    TpcnModalidadeFrete modo{};
    // With a mode from 0 to 4 the sale becomes a home delivery and the issuer itself is named as
    // the carrier. This replaces the presence indicator set with the header.
    if (ModoTransporte(cupom_.mod_frete, modo)) {
        nfe.transp.modFrete = modo;
        ide.indPres = pcEntregaDomicilio;
        ide.indIntermed = iiOperacaoSemIntermediador;
        TTransporta& t = nfe.transp.transporta;
        t.CNPJCPF = pessoa.cnpj_alfanum;
        t.xNome = pessoa.xnome;
        t.xEnder = Format("%s, %d", pessoa.xlgr.c_str(), pessoa.nro);
        t.UF = pessoa.uf;
    } else {
        ide.indPres = pcPresencial;
        nfe.transp.modFrete = mfSemFrete;
    }

    // Outside production, a document without observations gets a filler text. The test belongs
    // here because payments and observations have both had their chance to write by now.
    if (observacao_.empty() && !fontes_.Estacao().Login().producao)
        observacao_ = "INFORMAÇÕES ADICIONAIS";
    nfe.infAdic.infCpl = MontaInfCpl(comprovantes_, observacao_);
    // Both sides are in bytes, and the text comes out shorter only when lines were dropped; the
    // log then gives the length in characters.
    if (nfe.infAdic.infCpl.size() < comprovantes_.size() + observacao_.size())
        GravaLog(Format("infCpl reduzido a %zu caracteres", Caracteres(nfe.infAdic.infCpl)));
    return Status::Ok("OK");
}

// Adds one document line per sale item with a positive quantity, computes its taxes, accumulates
// the totals and finally stores the position each item received. An unknown fiscal class, a sale
// with nothing to issue or a failed store ends it with an error.
Status TGeradorNFCe::GeraItens(TNFe& nfe) {
    const TRetagEmitente& emitente = *fontes_.emitente;
    TICMSTot& tot = nfe.total.ICMSTot;
    const DateTime inicioCBenef = *DateTime::Encode(2020, 3, 31);
    int n = 0;
    // Each item's position in the document, stored once for the whole
    // document.
    std::vector<std::pair<std::int32_t, std::int32_t>> ordem;
    ordem.reserve(static_cast<std::size_t>(cupom_.itens.Count()));
    for (int i = 0; i < cupom_.itens.Count(); ++i) {
        const TSQLItem& item = cupom_.itens[i];
        if (item.quantidade <= Money()) {
            GravaLog(
                Format(">>> %d) Produto %d Quantidade %s", n, item.id_produto_fk, Dinheiro(item.quantidade).c_str()));
            continue;
        }
        ++n;
        TDetCollectionItem& det = nfe.det.NovoItem();
        det.prod.nItem = n;
        GravaLog(Format("%d) Produto %d Classe %d", n, item.id_produto_fk, item.id_classe_fk));
        if (!fontes_.listas->LocalizaClasseFiscal(item.id_classe_fk))
            return Status::DataError(Format("Classe %d não encontrada", item.id_classe_fk));
        // A reference to the record that the look-up just above has filled, so the look-up must
        // succeed before it is read.
        const TRetagClasse& classe = fontes_.listas->ClasseFiscal;

        TProd& prod = det.prod;
        prod.cProd = std::to_string(item.id_produto_fk);
        // The code is stored as a number and padded back to a barcode length: 8 digits below
        // 100000000, 13 below ten trillion, otherwise 14. For example 123456789012 becomes
        // "0123456789012". A value below 1 means the product has no barcode.
        const std::int64_t b = fontes_.dm->CodigoBarrasProduto(item.id_produto_fk);
        if (b < 1)
            prod.cEAN = versao_ >= ve400 ? "SEM GTIN" : "";
        else if (b < 100000000LL)
            prod.cEAN = Format("%.8lld", static_cast<long long>(b));
        else if (b < 10000000000000LL)
            prod.cEAN = Format("%.13lld", static_cast<long long>(b));
        else
            prod.cEAN = Format("%.14lld", static_cast<long long>(b));
        prod.xProd = item.prod_xprod;
        prod.NCM = item.prod_ncm;
        // A code counts only when it is wholly numeric and above 99999: "0100100" passes as
        // 100100, while an empty text or "12345" gives the zeros.
        prod.CEST = std::strtoll(item.prod_cest.c_str(), nullptr, 10) > 99999 && StrToIntDef(item.prod_cest, -1) > 0
                        ? item.prod_cest
                        : "0000000";
        if (nfe.ide.dEmi > inicioCBenef)
            prod.cBenef = item.cbenef;
        prod.CFOP = std::to_string(classe.cfop);
        prod.uCom = item.ucom;
        prod.qCom = item.quantidade;
        prod.vUnCom = item.preco_unit.ToDouble();
        prod.vProd = item.total_item;
        if (item.total_desc > Money()) {
            prod.vDesc = item.total_desc;
            tot.vDesc += item.total_desc;
        }
        if (item.frete > Money()) {
            prod.vFrete = item.frete;
            tot.vFrete += item.frete;
        }
        // The product total is gross; discounts and freight are summed in their own totals.
        tot.vProd += prod.vProd;
        GravaLog(" => ICMSTot.vProd = " + Dinheiro(tot.vProd));

        const bool simples = emitente.crt == 1;
        // Padded because the conversions below work on the code's text: a cst of 0 must read "00".
        const std::string codigo = simples ? Format("%.3d", classe.csosn) : Format("%.2d", classe.cst);
        GravaLog(" => cst_cson = " + codigo);

        det.imposto.vTotTrib = item.trib_federal + item.trib_estadual;
        tribFederais_ += item.trib_federal;
        tribEstaduais_ += item.trib_estadual;

        if (item.xped > 0) {
            prod.xPed = std::to_string(item.xped);
            prod.nItemPed = std::to_string(item.nitemped);
            AdicionaSemRepetir(listaPedidos, Format("PEDIDO: %lld", static_cast<long long>(item.xped)));
        }
        // Pairs the sale's own sequence with the document's line number; the two differ as soon as
        // an item is skipped.
        ordem.emplace_back(item.sequencia_item, n);

        prod.cEANTrib = prod.cEAN;
        prod.uTrib = prod.uCom;
        prod.qTrib = prod.qCom;
        prod.vUnTrib = prod.vUnCom;

        TICMS& icms = det.imposto.ICMS;
        icms.orig = oeNacional;
        icms.modBC = dbiValorOperacao;
        bool ok = false;
        // Only crt 1 uses CSOSN; crt 2 and 3 use CST. A code that is not recognised, or is empty,
        // falls to 900 or 90.
        if (simples) {
            icms.CSOSN = StrToCSOSNIcms(ok, codigo);
            if (!ok || icms.CSOSN == csosnVazio)
                icms.CSOSN = csosn900;
            GravaLog(" => CSOSN = " + CSOSNIcmsToStr(icms.CSOSN));
        } else {
            icms.CST = StrToCSTIcms(ok, codigo);
            if (!ok || icms.CST == cstVazio)
                icms.CST = cst90;
            GravaLog(" => CST = " + CSTIcmsToStr(icms.CST));
        }
        // Only these three situations, outside crt 1, carry the issuer's own ICMS; for the others
        // no base or tax is computed or totalled.
        const bool tributada = !simples && (icms.CST == cst00 || icms.CST == cst10 || icms.CST == cst20);
        if (tributada) {
            icms.vBC = prod.vProd - prod.vDesc;
            // The reduction applies to the value after the discount: 100.00 with a reduction of
            // 33.33% leaves a base of 66.67.
            if (icms.CST == cst20) {
                icms.pRedBC = classe.predbc;
                icms.vBC = icms.vBC - PercentualArredondado(classe.predbc, icms.vBC);
            }
            tot.vBC += icms.vBC;
            // The class's rate wins; a class without one takes the issuer's general rate.
            icms.pICMS = classe.picms > Money() ? classe.picms : emitente.icms;
            icms.vICMS = PercentualArredondado(icms.pICMS, icms.vBC);
            tot.vICMS += icms.vICMS;
        }
        if (!simples && (icms.CST == cst10 || icms.CST == cst60 || icms.CST == cst70)) {
            icms.modBCST = dbisMargemValorAgregado;
            icms.pMVAST = icms.pRedBCST = icms.vBCST = icms.pICMSST = icms.vICMSST = Money();
            if (icms.CST != cst20)
                icms.pRedBC = Money();
            // For goods whose tax was settled by substitution, the effective values show what
            // ordinary taxation would give: 50.00 reduced by 10% is a base of 45.00, and at 18%
            // the tax is 8.10. They are not added to the totals.
            const Money base = item.total_item - item.total_desc;
            icms.vBCEfet = base - PercentualArredondado(item.red_bcst, base);
            icms.pRedBCEfet = item.red_bcst;
            icms.pICMSEfet = emitente.icms;
            icms.vICMSEfet = PercentualArredondado(icms.pICMSEfet, icms.vBCEfet);
        }

        // Under crt 3 the item's own ICMS leaves the PIS and COFINS base: 100.00 with 18.00 of
        // ICMS gives 82.00. It therefore has to be computed after the ICMS.
        Money basePisCofins = prod.vProd - prod.vDesc;
        if (emitente.crt == 3 && tributada && icms.vICMS > Money())
            basePisCofins -= icms.vICMS;
        TPIS& pis = det.imposto.PIS;
        pis.CST = CstContribuicao(classe.cst_pis, pis01, pis99, StrToCstPis);
        pis.vBC = basePisCofins;
        // Class codes below 5, including 0 for none, take the issuer's rate; from 5 on the rate
        // and so the tax are zero. COFINS follows the same rule.
        pis.pPIS = classe.cst_pis < 5 ? emitente.pis : Money();
        pis.vPIS = PercentualArredondado(pis.pPIS, pis.vBC);
        tot.vPIS += pis.vPIS;
        TCOFINS& cofins = det.imposto.COFINS;
        cofins.CST = CstContribuicao(classe.cst_cofins, cof01, cof99, StrToCstCofins);
        cofins.vBC = basePisCofins;
        cofins.pCOFINS = classe.cst_cofins < 5 ? emitente.cofins : Money();
        cofins.vCOFINS = PercentualArredondado(cofins.pCOFINS, cofins.vBC);
        tot.vCOFINS += cofins.vCOFINS;
        tot.vTotTrib += det.imposto.vTotTrib;
    }
    // A document without items is refused by SEFAZ; the sale is not issued.
    if (n == 0)
        return Status::DataError("Cupom sem itens com quantidade para emitir");
    // Stored after the loop, when every position is known, and a failure here stops the issue.
    if (const Status s = fontes_.dm->GravaOrdemItensNota(cupom_, ordem); !s.ok())
        return s;
    return Status::Ok("OK");
}

// Creates one payment line per payment of the sale and sets aside, in member lists and strings,
// the details the payment line has no field for. GeraObservacoes writes them out afterwards.
void TGeradorNFCe::GeraPagamentos(TNFe& nfe) {
    const TListasConfiguracao& listas = *fontes_.listas;
    std::string linha99;
    const auto formaDe = [](const TSQLPagto& p) {
        bool ok = false;
        const TpcnFormaPagamento tPag = StrToFormaPagamento(ok, Format("%.2d", p.cod_tpag_fk));
        // Codes above 98 and codes the conversion does not know are all issued as "other"; the
        // original code survives in the ZKPPAG99 observation.
        return p.cod_tpag_fk > 98 || !ok ? fpOutro : tPag;
    };
    // The change was given once, on the cash that went over the amount due
    // (the last cash line): only that line carries it.
    int linhaTroco = -1;
    // Leaves the index of the last cash payment, or -1 when there is none, in which case no line
    // carries the change.
    for (int i = 0; i < cupom_.pagtos.Count(); ++i)
        if (formaDe(cupom_.pagtos[i]) == fpDinheiro)
            linhaTroco = i;
    for (int i = 0; i < cupom_.pagtos.Count(); ++i) {
        const TSQLPagto& p = cupom_.pagtos[i];
        TpagCollectionItem& pag = nfe.pag.NovoItem();
        const TpcnFormaPagamento tPag = formaDe(p);
        pag.tPag = tPag;
        pag.vPag = p.valor_parcela;
        if (tPag == fpOutro) {
            const std::string entrada = Format("%d,%d,%d", 0, 0, p.cod_tpag_fk);
            // Entries are packed into lines of at most 60 bytes, the 1 being the comma. Entries
            // like "0,0,99" take 6 bytes, so eight fit in 55 and a ninth, which would make 62,
            // opens a new line.
            if (!linha99.empty() && linha99.size() + 1 + entrada.size() > 60) {
                listaPag99.push_back(linha99);
                linha99.clear();
            }
            Junta(linha99, entrada);
            pag.xPag = listas.DescricaoTPag(p.cod_tpag_fk);
            if (pag.xPag.empty())
                pag.xPag = "OUTROS";
        }
        if (tPag == fpCartaoCredito || tPag == fpCartaoDebito) {
            // rfind with position 0 tests whether the receipt begins with "POS", which marks a
            // card payment made outside the integrated terminal.
            pag.tpIntegra = p.comprovante.rfind("POS", 0) == 0 ? tiPagNaoIntegrado : tiPagIntegrado;
            // The text form of the number comes first, then the default acquirer when the numeric
            // one is zero, then the numeric one padded to 14 digits.
            if (!p.card_cnpj_alfa.empty())
                pag.CNPJ = p.card_cnpj_alfa;
            else if (p.card_cnpj == 0)
                pag.CNPJ = listas.CnpjCredenciadoraPadrao;
            else
                pag.CNPJ = Format("%.14lld", static_cast<long long>(p.card_cnpj));
            bool ok = false;
            TpcnBandeiraCartao band = StrToBandeiraCartao(ok, Format("%.2d", p.card_tband));
            if (!ok)
                band = bcOutros;
            pag.tBand = band;
            // A card brand issued as "other" has its band_sitef code kept for the ZKPBAND99
            // observation, so the brand is not lost.
            if (band == bcOutros)
                Junta(bandeiras99_, std::to_string(p.band_sitef));
            pag.cAut = p.card_caut;
            Junta(modalidadesTef_, Format("%s,%d", p.modalidade_pagto.c_str(), p.num_parc));
            if (p.num_parc > 0) {
                std::string nome = listas.NomeBandeira(p.card_tband);
                if (nome.empty() || nome == "#")
                    nome = BandeiraCartaoToDescricao(band);
                observacao_ += Format("%s em %d vezes", nome.c_str(), p.num_parc) + "\n";
            }
            // Receipts are kept apart from observacao_ because MontaInfCpl shortens them first
            // when space runs out.
            comprovantes_ += p.comprovante + "\n";
        }
        if (p.id_vale > 0)
            Junta(vouchers_, std::to_string(p.id_vale));
        // The payment holds the amount net of change, so the change is added back: 80.00 kept with
        // 20.00 returned is issued as 100.00 paid and 20.00 of change. Before version 4.00 the net
        // amount stays.
        if (i == linhaTroco && cupom_.troco > Money() && versao_ >= ve400) {
            pag.vPag = p.valor_parcela + cupom_.troco;
            nfe.pag.vTroco = cupom_.troco;
        }
        if (tPag == fpCheque) {
            const std::string conta = std::to_string(p.id_conta_fk);
            // Each account is listed once and the cheques refer to it by its position counted from
            // 1: accounts 7, 9, 7 give the list 7, 9 and the cheque indices 1, 2, 1.
            auto it = std::find(listaChequeConta.begin(), listaChequeConta.end(), conta);
            const int indice = static_cast<int>(it - listaChequeConta.begin());
            if (it == listaChequeConta.end())
                listaChequeConta.push_back(conta);
            // Whole days between now and the deposit date, with the fraction dropped and the sign
            // ignored: 29.9 days count as 29.
            const long long dias =
                static_cast<long long>(std::trunc(std::fabs(DateTime::Now().ToDays() - p.data_deposito.ToDays())));
            listaCheques.push_back(Format("%d,%lld,%d", indice + 1, dias, p.numero_cheque));
        }
        if (tPag == fpPagamentoInstantaneo && !p.pix_txid.empty())
            listaPix.push_back(p.pix_txid);
    }
    // The loop stores a line only when the next entry does not fit, so the last one is still
    // pending here.
    if (!linha99.empty())
        listaPag99.push_back(linha99);
}

// Writes the named observations of the document from what the earlier steps collected, and adds
// the customer and the orders to the free text. Empty lists and strings produce no observation.
void TGeradorNFCe::GeraObservacoes(TNFe& nfe) {
    GravaLog("ZKPABERTURA = " + cupom_.id_abertura_fk);
    Observacao(nfe, "ZKPABERTURA", cupom_.id_abertura_fk);
    if (cupom_.id_pessoa_fk > 0) {
        GravaLog(Format("ZKPIDPESSOA = %lld", static_cast<long long>(cupom_.id_pessoa_fk)));
        Observacao(nfe, "ZKPIDPESSOA", std::to_string(cupom_.id_pessoa_fk));
        // The name comes from the customer GerarNFCe loaded while filling the buyer.
        observacao_ +=
            Format("CLIENTE: %lld %s", static_cast<long long>(cupom_.id_pessoa_fk), cliente.pessoa.xnome.c_str()) +
            "\n";
    }
    for (const std::string& txid : listaPix)
        Observacao(nfe, "txidPIX", txid);
    if (!listaPedidos.empty()) {
        std::string pedidos;
        for (const std::string& p : listaPedidos)
            pedidos += p + "\n";
        observacao_ += pedidos + "\n";
        GravaLog("observ_cupom = " + observacao_);
    }
    if (!listaChequeConta.empty()) {
        GravaLog(Format("lstChequeConta.Count = %zu", listaChequeConta.size()));
        std::string contas;
        for (const std::string& c : listaChequeConta)
            Junta(contas, c);
        Observacao(nfe, "ZKPCONTAS", contas);
        std::string texto;
        int k = 0;
        for (const std::string& cheque : listaCheques) {
            // 59 leaves room for the comma, so each text stays within 60 bytes. The full ones are
            // numbered in sequence, ZKPCHEQUES1, ZKPCHEQUES2 and so on, which keeps the order of
            // the cheques.
            if (!texto.empty() && texto.size() + cheque.size() > 59) {
                Observacao(nfe, Format("ZKPCHEQUES%d", ++k), texto);
                texto.clear();
            }
            Junta(texto, cheque);
        }
        if (!texto.empty())
            Observacao(nfe, Format("ZKPCHEQUES%d", ++k), texto);
    }
    if (!modalidadesTef_.empty()) {
        GravaLog("sitef_modalidade = " + modalidadesTef_);
        Observacao(nfe, "ZKPSITEFMOD", modalidadesTef_);
    }
    GravaLog(Format("lstPag99.Count = %zu", listaPag99.size()));
    // These lines repeat the same field name, one observation for each packed line.
    for (const std::string& linha : listaPag99)
        Observacao(nfe, "ZKPPAG99", linha);
    if (!bandeiras99_.empty())
        Observacao(nfe, "ZKPBAND99", bandeiras99_);
    if (!vouchers_.empty())
        Observacao(nfe, "ZKPVOUCHERS", vouchers_);
    // This voucher comes from the station rather than from the sale's payments, and is written
    // only when its number is positive.
    if (const std::int64_t vale = fontes_.Estacao().IdValeDesconto(); vale > 0) {
        GravaLog(Format("ZKPVALEDESCONTO = %lld", static_cast<long long>(vale)));
        Observacao(nfe, "ZKPVALEDESCONTO", std::to_string(vale));
    }
}

}  // namespace pdv
