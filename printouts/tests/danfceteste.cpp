/*
 * Builds fixed sale documents, event records and a linked printing setup that receipt tests can
 * compare against known values. Documento starts each sample from teste::NFCeBase, changes it for
 * the chosen case and derives the key last. DocumentoDe990Itens extends the authorised sample, and
 * DefinirCancelamento reads its key and protocol from a new one. Totalizar recomputes the sums
 * from the items, so it has to run after the last item is filled and before payments or change are
 * worked out from vNF. The two Definir methods write into the nfe component that the constructor
 * configures.
 */
#include "printouts/tests/danfceteste.h"

namespace pdv::testes {

const char* NomeDocumento(DocumentoTeste d) {
    switch (d) {
        case DocumentoTeste::autorizado:
            return "autorizado";
        case DocumentoTeste::offline:
            return "offline";
        case DocumentoTeste::homologacao:
            return "homologacao";
    }
    // Reached only when d holds none of the three enumerators, such as a cast integer.
    return "";
}

namespace {

// Year and month are fixed at March 2024, so dia runs from 1 to 31. The result of Encode is
// dereferenced without a check, so callers must pass a valid day and time.
DateTime Data(int dia, int hora, int minuto, int segundo) {
    return *DateTime::Encode(2024, 3, dia, hora, minuto, segundo);
}

// The sums restart from Money() because DocumentoDe990Itens totals a document that Documento has
// already totalled; without the reset the first three items would count twice. Other fields, such
// as vTotTrib, keep their value.
void Totalizar(TNFe& nfe) {
    TICMSTot& t = nfe.total.ICMSTot;
    t.vProd = Money();
    t.vDesc = Money();
    t.vFrete = Money();
    t.vOutro = Money();
    t.vSeg = Money();
    for (int i = 0; i < nfe.det.Count(); ++i) {
        const TProd& p = nfe.det[i].prod;
        t.vProd += p.vProd;
        t.vDesc += p.vDesc;
        t.vFrete += p.vFrete;
        t.vOutro += p.vOutro;
        t.vSeg += p.vSeg;
    }
    // Only the discount is subtracted. A 15.90 item with 1.00 in vOutro, like the third one of the
    // authorised sale, adds 16.90.
    t.vNF = t.vProd - t.vDesc + t.vFrete + t.vOutro + t.vSeg;
}

}  // namespace

TNFe DocumentoDe990Itens() {
    TNFe nfe = Documento(DocumentoTeste::autorizado);
    while (nfe.det.Count() < 990) {
        // The new item's number is the count before insertion plus one, so numbering carries on
        // from the three existing items with 4 and ends at 990.
        TDetCollectionItem& item = teste::NovoItem(nfe, nfe.det.Count() + 1);
        item.prod.xProd = "SABAO EM PO CONCENTRADO PERFUMADO LAVANDERIA PROFISSIONAL EMBALAGEM ECONOMICA 5KG";
        item.infAdProd = "LOTE 42;VAL 12/2025";
    }
    Totalizar(nfe);
    // The card payment stays as it was and cash absorbs the new total. Cash is vNF - 10.00 + 1.00,
    // so both payments less the 1.00 change give vNF again.
    nfe.pag[0].vPag = nfe.total.ICMSTot.vNF - nfe.pag[1].vPag + Money::FromInt(1);
    nfe.pag.vTroco = Money::FromInt(1);
    return nfe;
}

TNFe Documento(DocumentoTeste d) {
    TNFe nfe = teste::NFCeBase();
    nfe.Signature.DigestValue = "Q0FSTkVTRUNBUk5FU0VDQVJORVM=";
    if (d == DocumentoTeste::autorizado) {
        nfe.dest.CNPJCPF = "12345678909";
        nfe.dest.xNome = "MARIA DA SILVA";
        nfe.dest.enderDest.xLgr = "AV PAULISTA";
        nfe.dest.enderDest.nro = "1000";
        nfe.dest.enderDest.xBairro = "BELA VISTA";
        nfe.dest.enderDest.xMun = "SAO PAULO";
        nfe.dest.enderDest.UF = "SP";
        TProd& p1 = nfe.det[0].prod;
        // Raw Money values hold four decimal places, so 10000 is 1.00.
        p1.vDesc = Money::FromRaw(5000);  // 0,50
        TProd& p2 = teste::NovoItem(nfe, 2).prod;
        p2.cEAN = "SEM GTIN";
        p2.cProd = "7001";
        p2.xProd = "BISCOITO RECHEADO DE CHOCOLATE COM AVELA PACOTE FAMILIA 400G EDICAO ESPECIAL";
        p2.qCom = Money::FromRaw(15000);  // 1,5
        p2.uCom = "PCT";
        p2.vUnCom = 6.4;
        p2.vProd = Money::FromRaw(96000);  // 9,60
        p2.vFrete = Money::FromInt(2);
        TProd& p3 = teste::NovoItem(nfe, 3).prod;
        p3.xProd = "CAFE TORRADO 500G";
        p3.qCom = Money::FromInt(1);
        p3.vUnCom = 15.9;
        p3.vProd = Money::FromRaw(159000);
        p3.vOutro = Money::FromInt(1);
        nfe.det[2].infAdProd = "LOTE 42;VAL 12/2025";
        Totalizar(nfe);
        // Totalizar doesn't work this amount out; 58000 raw is 5.80.
        nfe.total.ICMSTot.vTotTrib = Money::FromRaw(58000);
        // Drops the payments of the base document, so that index 0 is the cash and index 1 the
        // card. The change below and DocumentoDe990Itens rely on that order.
        nfe.pag.Clear();
        TpagCollectionItem& dinheiro = nfe.pag.NovoItem();
        dinheiro.tPag = fpDinheiro;
        dinheiro.vPag = Money::FromInt(30);
        TpagCollectionItem& cartao = nfe.pag.NovoItem();
        cartao.tPag = fpCartaoCredito;
        cartao.tBand = bcVisa;
        cartao.cAut = "123456";
        cartao.vPag = Money::FromInt(10);
        // Needs the vNF left by Totalizar: 30.00 + 10.00 less the total of the sale.
        nfe.pag.vTroco = nfe.pag[0].vPag + nfe.pag[1].vPag - nfe.total.ICMSTot.vNF;
        nfe.infAdic.infCpl = "Volte sempre!;Trocas em ate 7 dias";
        nfe.infAdic.obsCont.NovoItem();
        nfe.infAdic.obsCont[0].xCampo = "Operador";
        nfe.infAdic.obsCont[0].xTexto = "CAIXA 01";
        nfe.procNFe.nProt = "135240000123456";
        nfe.procNFe.dhRecbto = Data(5, 14, 7, 15);
        nfe.procNFe.cStat = 100;
    } else if (d == DocumentoTeste::offline) {
        nfe.ide.tpEmis = teOffLine;
        nfe.ide.dhCont = Data(5, 14, 0, 0);
        nfe.ide.xJust = "SEM COMUNICACAO COM A SEFAZ AUTORIZADORA";
        nfe.ide.nNF = 101;
        nfe.infNFeSupl.qrCode.clear();  // built by the fiscal component
    } else {
        // This branch also takes any value that is neither autorizado nor offline.
        nfe.ide.tpAmb = taHomologacao;
        nfe.ide.nNF = 102;
        nfe.dest.CNPJCPF = "11222333000181";
        nfe.dest.xNome = "EMPRESA COMPRADORA LTDA";
        nfe.infAdic.infAdFisco = "ICMS RECOLHIDO POR SUBSTITUICAO;DECRETO 123";
        teste::DefineQRCode(nfe);
        nfe.procNFe.nProt = "135240000123457";
        nfe.procNFe.dhRecbto = Data(5, 14, 8, 0);
        nfe.procNFe.xMsg = "Mensagem da SEFAZ ao contribuinte";
    }
    // Comes after the branches because an access key encodes the document number and emission
    // type, which they change.
    nfe.infNFe.ID = "NFe" + teste::ChaveDe(nfe);
    return nfe;
}

// The links are addresses of members of this same object, so a test should keep it in place and
// pass it by reference. The constructor adds no document or event.
ImpressaoTeste::ImpressaoTeste() {
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.Geral().SetModeloDF(moNFCe);
    c.Geral().VersaoDF = ve400;
    c.Geral().VersaoQRCode = veqr200;
    c.Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF");
    c.Geral().SetIdCSC("000001");
    c.WebServices().SetUF("SP");
    impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    danfce.SetPosPrinter(&impressora);
    nfe.SetDANFE(&danfce);
    danfce.SetTipoDANFE(tiNFCe);
    danfce.ImprimeTributos = trbSeparadamente;
    danfce.SetImprimeEmUmaLinha(true);
    danfce.MostraPreview = false;
    danfce.Sistema = "Belvarin PDV";
    danfce.Site = "www.belvarin.com.br";
}

// Each call appends another event, with sequence number 1 every time. Its times follow the sale:
// authorised at 14:07:15, cancelled at 15:00:00, registered at 15:00:05.
void ImpressaoTeste::DefinirCancelamento() {
    TNFe doc = Documento(DocumentoTeste::autorizado);
    auto& item = nfe.EventoNFe().Evento.NovoItem();
    TInfEvento& inf = item.InfEvento;
    inf.chNFe = teste::ChaveDe(doc);
    inf.CNPJ = "11222333000181";
    inf.tpEvento = teCancelamento;
    inf.nSeqEvento = 1;
    inf.versaoEvento = "1.00";
    inf.dhEvento = Data(5, 15, 0, 0);
    inf.detEvento->nProt = doc.procNFe.nProt;
    inf.detEvento->xJust = "Cliente desistiu da compra";
    TRetInfEvento& ret = item.RetInfEvento;
    ret.tpAmb = taProducao;
    ret.cStat = 135;
    ret.xMotivo = "Evento registrado e vinculado a NF-e";
    ret.nProt = "135240000999999";
    ret.dhRegEvento = Data(5, 15, 0, 5);
}

// Fills a single result record, so a second call replaces the first. Equal arguments void one
// number; the range isn't checked for order.
void ImpressaoTeste::DefinirInutilizacao(int inicial, int final) {
    TRetInutNFe& ret = nfe.InutNFe().RetInutNFe;
    ret.tpAmb = taProducao;
    ret.cUF = 35;
    // Two-digit year, matching the 2024 that Data fixes.
    ret.ano = 24;
    ret.modelo = 65;
    ret.serie = 1;
    ret.nNFIni = inicial;
    ret.nNFFin = final;
    ret.cStat = 102;
    ret.xMotivo = "Inutilizacao de numero homologado";
    ret.nProt = "135240000555555";
    ret.dhRecbto = Data(6, 9, 30, 0);
    ret.xJust = "Numeracao pulada por falha no sistema";
}

}  // namespace pdv::testes
