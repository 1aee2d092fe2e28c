// The CSC administration of the NFC-e (admCscNFCe → retAdmCscNFCe): list the
// active codes of a CNPJ root, ask for a new one, revoke one.
#include <openssl/rand.h>

#include <cstdlib>

#include "simulators/sefaz/cscservico.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {
namespace {

// The request's layout (version 1.00), as the NFC-e manual publishes it; the
// NF-e schema package does not carry it.
const char* const kSchema = R"XSD(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="http://www.portalfiscal.inf.br/nfe"
  targetNamespace="http://www.portalfiscal.inf.br/nfe" elementFormDefault="qualified">
  <xs:element name="admCscNFCe">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="tpAmb"><xs:simpleType><xs:restriction base="xs:string">
          <xs:enumeration value="1"/><xs:enumeration value="2"/></xs:restriction></xs:simpleType></xs:element>
        <xs:element name="indOp"><xs:simpleType><xs:restriction base="xs:string">
          <xs:enumeration value="1"/><xs:enumeration value="2"/><xs:enumeration value="3"/>
        </xs:restriction></xs:simpleType></xs:element>
        <xs:element name="raizCNPJ"><xs:simpleType><xs:restriction base="xs:string">
          <xs:pattern value="[0-9]{8}"/></xs:restriction></xs:simpleType></xs:element>
        <xs:element name="dadosCsc" minOccurs="0">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="idCsc"><xs:simpleType><xs:restriction base="xs:string">
                <xs:pattern value="[0-9]{6}"/></xs:restriction></xs:simpleType></xs:element>
              <xs:element name="codigoCsc"><xs:simpleType><xs:restriction base="xs:string">
                <xs:pattern value="[0-9A-Za-z]{16}"/></xs:restriction></xs:simpleType></xs:element>
            </xs:sequence>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
      <xs:attribute name="versao" use="required"><xs:simpleType><xs:restriction base="xs:string">
        <xs:enumeration value="1.00"/></xs:restriction></xs:simpleType></xs:attribute>
    </xs:complexType>
  </xs:element>
</xs:schema>
)XSD";

std::string NovoCodigo() {
    static const char alfabeto[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    std::string codigo;
    for (unsigned char b : bytes)
        codigo += alfabeto[b % 36];
    return codigo;
}

std::string Responder(const SefazChamada& c) {
    const std::string tpAmb = c.Valor({"tpAmb"});
    const std::string indOp = c.Valor({"indOp"});
    const std::string raiz = c.Valor({"raizCNPJ"});
    SefazCscs& cscs = c.sim.Estado<SefazCscs>();
    int cStat = 0;
    std::string xMotivo;
    std::vector<SefazCscs::Csc> dados;
    if (auto t = c.ConferirTamanho()) {
        cStat = t->cStat;
        xMotivo = t->xMotivo;
    } else if (!c.requisicao.schemaValido) {
        cStat = 215;
        xMotivo = "Rejeicao: Falha no schema XML";
    } else if (auto r = c.ConferirAmbiente(tpAmb)) {
        cStat = r->cStat;
        xMotivo = r->xMotivo;
    } else if (indOp == "1") {
        dados = cscs.Ativos(raiz);
        cStat = 150;
        xMotivo = "Consulta de CSC realizada com sucesso";
    } else if (indOp == "2") {
        dados = {cscs.Novo(raiz, NovoCodigo())};
        cStat = 151;
        xMotivo = "Solicitacao de novo CSC realizada com sucesso";
    } else if (cscs.Revogar(raiz, std::atoi(c.Valor({"dadosCsc", "idCsc"}).c_str()),
                            c.Valor({"dadosCsc", "codigoCsc"}))) {
        cStat = 152;
        xMotivo = "Revogacao de CSC realizada com sucesso";
    } else {
        cStat = 464;
        xMotivo = "Rejeicao: CSC informado nao cadastrado para o contribuinte";
    }
    std::string x = "<retAdmCscNFCe xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"1.00\">" +
                    ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("indOp", indOp) +
                    ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo);
    for (const SefazCscs::Csc& csc : dados) {
        char id[16];
        std::snprintf(id, sizeof id, "%06d", csc.id);
        x += "<dadosCsc>" + ElementoXml("idCsc", id) + ElementoXml("codigoCsc", csc.codigo) + "</dadosCsc>";
    }
    return x + "</retAdmCscNFCe>";
}

const bool registrado = RegistrarServicoSefaz({"CscNFCe", "admCscNFCe", "admCscNFCe_v1.00.xsd", Responder, kSchema});

}  // namespace
}  // namespace pdv::sim
