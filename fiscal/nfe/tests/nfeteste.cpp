#include "nfeteste.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/pcnauxiliardatas.h"

namespace pdv::teste {

namespace {

#if LIBXML_VERSION >= 21200
void ColetaErro(void* contexto, const xmlError* erro) {
#else
void ColetaErro(void* contexto, xmlErrorPtr erro) {
#endif
    auto* erros = static_cast<std::vector<std::string>*>(contexto);
    std::string msg = erro->message ? erro->message : "?";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) {
        msg.pop_back();
    }
    erros->push_back("linha " + std::to_string(erro->line) + ": " + msg);
}

struct Schema {
    xmlSchemaPtr schema = nullptr;
    explicit Schema(const std::string& arquivo) {
        std::string caminho = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4/" + arquivo;
        xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(caminho.c_str());
        schema = xmlSchemaParse(ctx);
        xmlSchemaFreeParserCtxt(ctx);
        if (schema == nullptr) {
            throw std::runtime_error("schema not loaded: " + caminho);
        }
    }
    ~Schema() { xmlSchemaFree(schema); }
};

}  // namespace

std::vector<std::string> ErrosSchemaNFe(const std::string& xml) { return ErrosSchema(xml, "nfe_v4.00.xsd"); }

std::vector<std::string> ErrosSchema(const std::string& xml, const std::string& arquivoSchema) {
    static std::map<std::string, std::unique_ptr<Schema>> schemas;
    std::unique_ptr<Schema>& s = schemas[arquivoSchema];
    if (!s) {
        s = std::make_unique<Schema>(arquivoSchema);
    }
    Schema& schema = *s;
    std::vector<std::string> erros;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", "UTF-8", XML_PARSE_NONET);
    if (doc == nullptr) {
        const xmlError* e = xmlGetLastError();
        erros.push_back(std::string("malformed XML: ") + (e && e->message ? e->message : "?"));
        return erros;
    }
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema.schema);
    xmlSchemaSetValidStructuredErrors(v, ColetaErro, &erros);
    int r = xmlSchemaValidateDoc(v, doc);
    if (r != 0 && erros.empty()) {
        erros.push_back("validation failed (" + std::to_string(r) + ")");
    }
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    return erros;
}

std::string AssinaturaFicticia::GeraAssinatura(const TSignature& assinatura, bool) {
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
           "<Reference URI=\"" +
           assinatura.URI +
           "\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
           "<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference></SignedInfo>"
           "<SignatureValue>QUJDRA==</SignatureValue>"
           "<KeyInfo><X509Data><X509Certificate>QUJDRA==</X509Certificate></X509Data></KeyInfo></Signature>";
}

DateTime DataEmissao() { return *DateTime::Encode(2024, 3, 5, 14, 7, 9); }

std::string ComDigitoGTIN(const std::string& digitos) {
    int soma = 0;
    int peso = 3;
    for (std::size_t i = digitos.size(); i-- > 0;) {
        soma += (digitos[i] - '0') * peso;
        peso = 4 - peso;
    }
    return digitos + std::to_string((10 - soma % 10) % 10);
}

TDetCollectionItem& NovoItem(TNFe& nfe, int nItem) {
    TDetCollectionItem& item = nfe.det.NovoItem();
    TProd& p = item.prod;
    p.nItem = nItem;
    p.cProd = "P" + std::to_string(nItem);
    p.cEAN = ComDigitoGTIN("789100010010");
    p.xProd = "REFRIGERANTE LATA 350ML";
    p.NCM = "22021000";
    p.DefinirCFOP("5102");
    p.uCom = "UN";
    p.qCom = Money::FromInt(2);
    p.vUnCom = 4.5;
    p.vProd = Money::FromInt(9);
    p.cEANTrib = p.cEAN;
    p.uTrib = "UN";
    p.qTrib = Money::FromInt(2);
    p.vUnTrib = 4.5;
    p.indTot = itSomaTotalNFe;
    TICMS& icms = item.imposto.ICMS;
    icms.orig = oeNacional;
    icms.CST = cst00;
    icms.modBC = dbiValorOperacao;
    icms.vBC = Money::FromInt(9);
    icms.pICMS = Money::FromInt(18);
    icms.vICMS = Money::FromRaw(16200);
    item.imposto.PIS.CST = pis01;
    item.imposto.PIS.vBC = Money::FromInt(9);
    item.imposto.PIS.pPIS = Money::FromRaw(16500);
    item.imposto.PIS.vPIS = Money::FromRaw(1500);
    item.imposto.COFINS.CST = cof01;
    item.imposto.COFINS.vBC = Money::FromInt(9);
    item.imposto.COFINS.pCOFINS = Money::FromRaw(76000);
    item.imposto.COFINS.vCOFINS = Money::FromRaw(6800);
    return item;
}

TNFe NFCeBase() {
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    TIde& ide = nfe.ide;
    ide.cUF = 35;
    ide.cNF = 12345678;
    ide.natOp = "VENDA AO CONSUMIDOR";
    ide.mod = 65;
    ide.serie = 1;
    ide.nNF = 100;
    ide.dEmi = DataEmissao();
    ide.tpNF = tnSaida;
    ide.idDest = doInterna;
    ide.cMunFG = 3550308;
    ide.tpImp = tiNFCe;
    ide.tpEmis = teNormal;
    ide.tpAmb = taProducao;
    ide.finNFe = fnNormal;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    ide.procEmi = peAplicativoContribuinte;
    ide.verProc = "PDV 1.0";
    TEmit& emit = nfe.emit;
    emit.CNPJCPF = "11.222.333/0001-81";
    emit.xNome = "MERCADO EXEMPLO LTDA";
    emit.xFant = "MERCADO EXEMPLO";
    emit.enderEmit.xLgr = "RUA DAS FLORES";
    emit.enderEmit.nro = "100";
    emit.enderEmit.xBairro = "CENTRO";
    emit.enderEmit.cMun = 3550308;
    emit.enderEmit.xMun = "SAO PAULO";
    emit.enderEmit.UF = "SP";
    emit.enderEmit.CEP = 1001000;
    emit.enderEmit.fone = "(11) 3333-4444";
    emit.IE = "111.222.333.444";
    emit.CRT = crtRegimeNormal;
    NovoItem(nfe, 1);
    TICMSTot& t = nfe.total.ICMSTot;
    t.vBC = Money::FromInt(9);
    t.vICMS = Money::FromRaw(16200);
    t.vProd = Money::FromInt(9);
    t.vPIS = Money::FromRaw(1500);
    t.vCOFINS = Money::FromRaw(6800);
    t.vNF = Money::FromInt(9);
    nfe.transp.modFrete = mfSemFrete;
    TpagCollectionItem& pag = nfe.pag.NovoItem();
    pag.tPag = fpDinheiro;
    pag.vPag = Money::FromInt(10);
    nfe.pag.vTroco = Money::FromInt(1);
    nfe.infRespTec.CNPJ = "11222333000181";
    nfe.infRespTec.xContato = "SUPORTE PDV";
    nfe.infRespTec.email = "suporte@exemplo.com.br";
    nfe.infRespTec.fone = "1133334444";
    DefineQRCode(nfe);
    nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
    return nfe;
}

TNFe NFeBase() {
    TNFe nfe = NFCeBase();
    nfe.ide.mod = 55;
    nfe.ide.tpImp = tiRetrato;
    nfe.ide.natOp = "VENDA DE MERCADORIA";
    nfe.ide.indFinal = cfNao;
    nfe.ide.indPres = pcNao;
    nfe.ide.dSaiEnt = *DateTime::Encode(2024, 3, 5, 16, 0, 0);
    nfe.infNFeSupl = TinfNFeSupl{};
    TDest& d = nfe.dest;
    d.CNPJCPF = "11444777000161";
    d.xNome = "COMERCIO DESTINO LTDA";
    d.enderDest.xLgr = "AVENIDA BRASIL";
    d.enderDest.nro = "2000";
    d.enderDest.xBairro = "JARDIM AMERICA";
    d.enderDest.cMun = 3304557;
    d.enderDest.xMun = "RIO DE JANEIRO";
    d.enderDest.UF = "RJ";
    d.enderDest.CEP = 20040002;
    d.indIEDest = inContribuinte;
    d.IE = "12345678";
    nfe.ide.idDest = doInterestadual;
    nfe.det[0].prod.DefinirCFOP("6102");
    nfe.pag[0].tPag = fpBoletoBancario;
    nfe.pag[0].vPag = Money::FromInt(9);
    nfe.pag.vTroco = Money();
    return nfe;
}

std::string ChaveDe(const TNFe& nfe) {
    const std::string& emissor = nfe.avulsa.CNPJ.empty() ? nfe.emit.CNPJCPF : nfe.avulsa.CNPJ;
    return MontarChaveAcesso(nfe.ide.cUF, nfe.ide.dEmi, emissor, nfe.ide.serie, nfe.ide.nNF,
                             std::atoi(TipoEmissaoToStr(nfe.ide.tpEmis).c_str()), nfe.ide.cNF, nfe.ide.mod);
}

void DefineQRCode(TNFe& nfe) {
    nfe.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + ChaveDe(nfe) + "|2|" +
                            (nfe.ide.tpAmb == taHomologacao ? "2" : "1") +
                            "|1|0123456789ABCDEF0123456789ABCDEF01234567";
}

ResultadoEscrita Escreve(TNFe& nfe) {
    AssinaturaFicticia assinatura;
    TNFeW w(nfe);
    w.GeradorAssinatura = &assinatura;
    w.Opcoes.GerarTagAssinatura = taSempre;
    ResultadoEscrita r;
    r.ok = w.GeraXmlNFe();
    r.xml = w.Gerador.ArquivoFormatoXML;
    r.alertas = w.Gerador.ListaDeAlertas;
    // What the writer gives without an alert is a valid document of its layout.
    if (r.ok && r.alertas.empty() && nfe.infNFe.Versao == 4.0) {
        const bool comProtocolo = r.xml.find("<nfeProc") != std::string::npos;
        const std::vector<std::string> erros =
            comProtocolo ? ErrosSchema(r.xml, "procNFe_v4.00.xsd") : ErrosSchemaNFe(r.xml);
        EXPECT_TRUE(erros.empty()) << "written without an alert, but not valid:\n" << Juntar(erros);
    }
    return r;
}

std::string Juntar(const std::vector<std::string>& linhas) {
    std::string s;
    for (const auto& l : linhas) {
        s += l + "\n";
    }
    return s;
}

}  // namespace pdv::teste
