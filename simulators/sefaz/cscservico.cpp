// The CSC administration of the NFC-e (admCscNFCe → retAdmCscNFCe): list the
// active codes of a CNPJ root, ask for a new one, revoke one.
#include <openssl/rand.h>

#include <cstdlib>

#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/base.h"
#include "simulators/sefaz/cscservico.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {

namespace {

// The highest CSC id ever given, kept so that none is given twice.
void UltimoId(sqlite3* db, int id) {
    // MAX keeps the mark from going back: with 5 stored, id 3 leaves 5 and id 9 makes it 9. It
    // runs on the caller's connection, so the mark and the code it belongs to are committed
    // together.
    SefazConsulta q(db,
                    "INSERT INTO meta (nome, valor) VALUES ('csc_id', ?) "
                    "ON CONFLICT (nome) DO UPDATE SET valor = MAX(valor, excluded.valor)");
    q.Inteiro(1, id);
    q.Passo();
}

}  // namespace

SefazCscs::SefazCscs(SefazSim& sim) : base_(sim.Base()) {
    // The test issuer's code, once per memory: revoked, it stays revoked.
    base_.Executar([](sqlite3* db) {
        SefazConsulta q(db, "INSERT OR IGNORE INTO meta (nome, valor) VALUES ('csc_teste', 1)");
        q.Passo();
        // The ignored insert changes no row, which means this memory had the test code before.
        // Marker and code share one transaction, so a failure between them leaves neither and the
        // next start tries again.
        if (sqlite3_changes(db) == 0)
            return;
        SefazConsulta c(db, "INSERT INTO csc (raiz, id, codigo) VALUES (?, ?, ?)");
        // The first 8 digits of a CNPJ are its root, the part under which codes are kept.
        c.Texto(1, std::string(kCnpjEmissorTeste).substr(0, 8)).Inteiro(2, std::atoi(kIdCscTeste)).Texto(3, kCscTeste);
        c.Passo();
        UltimoId(db, std::atoi(kIdCscTeste));
    });
}

// Sets the code of a known root and id, or adds the pair. An update keeps the row's ordem, and
// with it the code's age when Novo looks for the oldest.
void SefazCscs::Registrar(const std::string& raizCnpj, int id, const std::string& codigo) {
    base_.Executar([&](sqlite3* db) {
        SefazConsulta u(db, "UPDATE csc SET codigo = ? WHERE raiz = ? AND id = ?");
        u.Texto(1, codigo).Texto(2, raizCnpj).Inteiro(3, id);
        u.Passo();
        // Must be read right after the UPDATE, as the next change on the connection overwrites the
        // count. No mark is needed on this path, because the id was recorded when its row was
        // inserted.
        if (sqlite3_changes(db) > 0)
            return;
        SefazConsulta c(db, "INSERT INTO csc (raiz, id, codigo) VALUES (?, ?, ?)");
        c.Texto(1, raizCnpj).Inteiro(2, id).Texto(3, codigo);
        c.Passo();
        UltimoId(db, id);
    });
}

// Oldest first, by order of insertion and not by id. The rows are copied out inside the
// transaction, so the caller holds no lock afterwards.
std::vector<SefazCscs::Csc> SefazCscs::Ativos(const std::string& raizCnpj) const {
    std::vector<Csc> r;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT id, codigo FROM csc WHERE raiz = ? ORDER BY ordem");
        q.Texto(1, raizCnpj);
        while (q.Passo())
            r.push_back({static_cast<int>(q.ColunaInteiro(0)), q.Coluna(1)});
    });
    return r;
}

// A revoked id gives nullopt just like one never given, since revoking deletes the row.
std::optional<std::string> SefazCscs::Codigo(const std::string& raizCnpj, int id) const {
    for (const Csc& c : Ativos(raizCnpj))
        if (c.id == id)
            return c.codigo;
    return std::nullopt;
}

// Gives the root a new code, dropping its oldest one when it has two or more already. With ids 4
// and 7 active and 9 the highest ever given, 4 goes and the new code gets 10. Counting, deleting
// and inserting are one transaction, so two requests at once cannot take the same id.
SefazCscs::Csc SefazCscs::Novo(const std::string& raizCnpj, const std::string& codigo) {
    Csc novo;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta conta(db, "SELECT COUNT(*) FROM csc WHERE raiz = ?");
        conta.Texto(1, raizCnpj);
        if (conta.Passo() && conta.ColunaInteiro(0) >= 2) {
            SefazConsulta d(db, "DELETE FROM csc WHERE ordem = (SELECT MIN(ordem) FROM csc WHERE raiz = ?)");
            d.Texto(1, raizCnpj);
            d.Passo();
        }
        // Ids are never given again, across roots and revocations.
        SefazConsulta id(db, "SELECT COALESCE(MAX(valor), 0) + 1 FROM meta WHERE nome = 'csc_id'");
        // An aggregate without GROUP BY gives one row even when nothing matches; COALESCE then
        // makes the first id 1.
        if (id.Passo())
            novo.id = static_cast<int>(id.ColunaInteiro(0));
        // Records the id apart from the csc table, so it stays used after its row is deleted.
        UltimoId(db, novo.id);
        SefazConsulta c(db, "INSERT INTO csc (raiz, id, codigo) VALUES (?, ?, ?)");
        c.Texto(1, raizCnpj).Inteiro(2, novo.id).Texto(3, codigo);
        c.Passo();
    });
    novo.codigo = codigo;
    return novo;
}

// Root, id and code must all match; otherwise nothing is deleted and the result is false. The
// highest id stays as it was, so a revoked id does not come back.
bool SefazCscs::Revogar(const std::string& raizCnpj, int id, const std::string& codigo) {
    bool feito = false;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta d(db, "DELETE FROM csc WHERE raiz = ? AND id = ? AND codigo = ?");
        d.Texto(1, raizCnpj).Inteiro(2, id).Texto(3, codigo);
        d.Passo();
        feito = sqlite3_changes(db) > 0;
    });
    return feito;
}

SefazCscs& Cscs(SefazSim& sim) { return sim.Estado<SefazCscs>(); }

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

// Sixteen digits or capitals, which fits the codigoCsc pattern of the schema above, so a code
// given here can be sent back to revoke it. Each byte picks one character: 47 % 36 is 11, a B.
std::string NovoCodigo() {
    static const char alfabeto[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    std::string codigo;
    for (unsigned char b : bytes)
        codigo += alfabeto[b % 36];
    return codigo;
}

// Size, schema and environment are checked before indOp is looked at, because operations 2 and 3
// change the store. The schema admits only 1, 2 and 3, so what follows the first two is a
// revocation. A new operation needs both an entry in the schema and a branch here.
std::string Responder(const SefazChamada& c) {
    const std::string tpAmb = c.Valor({"tpAmb"});
    const std::string indOp = c.Valor({"indOp"});
    const std::string raiz = c.Valor({"raizCNPJ"});
    SefazCscs& cscs = Cscs(c.sim);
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
        // A root without codes is a success too: 150 with no dadosCsc.
        dados = cscs.Ativos(raiz);
        cStat = 150;
        xMotivo = "Consulta de CSC realizada com sucesso";
    } else if (indOp == "2") {
        // Only the new code is answered, not the one still active beside it nor the one it
        // displaced.
        dados = {cscs.Novo(raiz, NovoCodigo())};
        cStat = 151;
        xMotivo = "Solicitacao de novo CSC realizada com sucesso";
    } else if (cscs.Revogar(raiz, std::atoi(c.Valor({"dadosCsc", "idCsc"}).c_str()),
                            c.Valor({"dadosCsc", "codigoCsc"}))) {
        // The revocation already happened in the condition above. Its atoi drops the leading zeros
        // of idCsc, so 000012 means id 12.
        cStat = 152;
        xMotivo = "Revogacao de CSC realizada com sucesso";
    } else {
        // Nothing was deleted: the id is unknown to this root, was revoked before, or came with
        // another code.
        cStat = 464;
        xMotivo = "Rejeicao: CSC informado nao cadastrado para o contribuinte";
    }
    std::string x = "<retAdmCscNFCe xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"1.00\">" +
                    ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("indOp", indOp) +
                    ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo);
    // Filled only by a listing or a new code; a revocation or a refusal answers without dadosCsc.
    for (const SefazCscs::Csc& csc : dados) {
        char id[16];
        // Puts back the six digits the schema asks of idCsc: 7 becomes 000007.
        std::snprintf(id, sizeof id, "%06d", csc.id);
        x += "<dadosCsc>" + ElementoXml("idCsc", id) + ElementoXml("codigoCsc", csc.codigo) + "</dadosCsc>";
    }
    return x + "</retAdmCscNFCe>";
}

// Passes the schema text along with its file name, since the request's layout is embedded here.
const bool registrado = RegistrarServicoSefaz({"CscNFCe", "admCscNFCe", "admCscNFCe_v1.00.xsd", Responder, kSchema});

}  // namespace
}  // namespace pdv::sim
