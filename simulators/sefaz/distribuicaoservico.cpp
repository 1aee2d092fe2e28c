// The national distribution of documents (distDFeInt → retDistDFeInt): the
// documents of the asking party after the last NSU it received (at most 50
// an answer), one NSU, or those of one access key, each packed with gzip
// and written in Base64 (docZip, with the schema of the document inside);
// 137 when there is none. What it hands out is what the authoriser keeps
// (distribuicao.h). A client gets only what concerns the party its
// certificate stands for: the documents of a CNPJ go to a certificate of
// the same CNPJ root (any establishment of the company), those of a CPF to
// that person's certificate; any other party asked for is refused (593 for
// a CNPJ, 472 for a CPF) before anything of it is read. Asked by key
// (consChNFe), the key's issuer is refused (641: the distribution is for
// the other parties), and so is a party the key does not name (640).
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "simulators/sefaz/assinaturaxmlsec.h"
#include "simulators/sefaz/base.h"
#include "simulators/sefaz/distribuicao.h"
#include "simulators/sefaz/sefazservico.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {

SefazDistribuicao::SefazDistribuicao(SefazSim& sim) : base_(sim.Base()) {}

std::int64_t SefazDistribuicao::Adicionar(const std::string& cnpjCpf, const std::string& schema,
                                          const std::string& chave, const std::string& xml) {
    std::int64_t nsu = 0;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db,
                        "INSERT INTO distribuicao (parte, nsu, schema, chave, xml) SELECT ?1, "
                        "COALESCE(MAX(nsu), 0) + 1, ?2, ?3, ?4 FROM distribuicao WHERE parte = ?1 RETURNING nsu");
        q.Texto(1, cnpjCpf).Texto(2, schema).Texto(3, chave).Texto(4, xml);
        if (q.Passo())
            nsu = q.ColunaInteiro(0);
    });
    return nsu;
}

std::vector<SefazDistribuicao::Documento> SefazDistribuicao::Documentos(const std::string& cnpjCpf) const {
    std::vector<Documento> r;
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT nsu, schema, chave, xml FROM distribuicao WHERE parte = ? ORDER BY nsu");
        q.Texto(1, cnpjCpf);
        while (q.Passo())
            r.push_back({q.ColunaInteiro(0), q.Coluna(1), q.Coluna(2), q.Coluna(3)});
    });
    return r;
}

void SefazDistribuicao::DocumentoAutorizado(const std::string& chave, const std::vector<Interessado>& interessados,
                                            const std::string& procNFe, const std::string& resNFe) {
    base_.Executar([&](sqlite3* db) {
        for (const Interessado& i : interessados) {
            if (i.documento.empty())
                continue;
            // Named twice (recipient and autXML): the whole document once.
            SefazConsulta q(db,
                            "INSERT INTO interessados (chave, parte, completo) VALUES (?, ?, ?) "
                            "ON CONFLICT (chave, parte) DO UPDATE SET completo = MAX(completo, excluded.completo)");
            q.Texto(1, chave).Texto(2, i.documento).Inteiro(3, i.completo ? 1 : 0);
            q.Passo();
        }
        Entregar(chave, {"procNFe_v4.00.xsd", procNFe}, {"resNFe_v1.01.xsd", resNFe});
    });
}

void SefazDistribuicao::EventoRegistrado(const std::string& chave, const std::string& procEventoNFe,
                                         const std::string& resEvento) {
    Entregar(chave, {"procEventoNFe_v1.00.xsd", procEventoNFe}, {"resEvento_v1.01.xsd", resEvento});
}

void SefazDistribuicao::Entregar(const std::string& chave, const std::pair<std::string, std::string>& completo,
                                 const std::pair<std::string, std::string>& resumo) {
    base_.Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT parte, completo FROM interessados WHERE chave = ? ORDER BY parte");
        q.Texto(1, chave);
        while (q.Passo()) {
            const auto& [schema, xml] = q.ColunaInteiro(1) != 0 ? completo : resumo;
            Adicionar(q.Coluna(0), schema, chave, xml);
        }
    });
}

SefazDistribuicao& Distribuicao(SefazSim& sim) { return sim.Estado<SefazDistribuicao>(); }

namespace {

constexpr std::size_t kMaximoPorResposta = 50;

std::string Gzip(const std::string& texto) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip");
    std::string saida(deflateBound(&z, static_cast<uLong>(texto.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    z.avail_in = static_cast<uInt>(texto.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    const int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip");
    saida.resize(z.total_out);
    return saida;
}

std::string Base64(const std::string& dados) {
    std::string saida(4 * ((dados.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                  reinterpret_cast<const unsigned char*>(dados.data()), static_cast<int>(dados.size()));
    saida.resize(static_cast<std::size_t>(n));
    return saida;
}

std::string Nsu(std::int64_t n) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%015lld", static_cast<long long>(n));
    return texto;
}

std::int64_t LerNsu(const std::string& texto) {
    try {
        return texto.empty() ? 0 : std::stoll(texto);
    } catch (const std::exception&) {
        return 0;
    }
}

// The party asked for when it is not the one the client's certificate
// stands for: 593 for a CNPJ of another root, 472 for a CPF other than the
// certificate's (a person's); either for a certificate naming neither.
std::optional<SefazRejeicao> ConferirParte(const std::string& cnpj, const std::string& cpf,
                                           const std::string& doCertificado) {
    if (!cnpj.empty()) {
        if (doCertificado.size() == 14 && cnpj.compare(0, 8, doCertificado, 0, 8) == 0)
            return std::nullopt;
        return SefazRejeicao{593, "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital"};
    }
    if (doCertificado.size() == 11 && cpf == doCertificado)
        return std::nullopt;
    return SefazRejeicao{472, "Rejeicao: CPF consultado difere do CPF do Certificado Digital"};
}

// A query by key (consChNFe) for a party that may not have it: the key's
// issuer (its own document is not distributed to it), or a party the key
// does not name (not its recipient nor one authorised to read its XML).
// A key the authoriser does not know has nothing to refuse (137).
std::optional<SefazRejeicao> ConferirChave(SefazSim& sim, const std::string& chave, const std::string& parte) {
    if (chave.size() == 44 &&
        chave.compare(6, 14, std::string(14 - std::min<std::size_t>(parte.size(), 14), '0') + parte) == 0)
        return SefazRejeicao{641, "Rejeicao: NF-e indisponivel para o emitente"};
    bool conhecida = false, interessada = false;
    sim.Base().Executar([&](sqlite3* db) {
        SefazConsulta n(db, "SELECT 1 FROM notas WHERE chave = ?");
        n.Texto(1, chave);
        conhecida = n.Passo();
        SefazConsulta i(db, "SELECT 1 FROM interessados WHERE chave = ? AND parte = ?");
        i.Texto(1, chave).Texto(2, parte);
        interessada = i.Passo();
    });
    if (conhecida && !interessada)
        return SefazRejeicao{640, "Rejeicao: CNPJ/CPF do interessado nao possui permissao para consultar esta NF-e"};
    return std::nullopt;
}

std::string Responder(const SefazChamada& c) {
    const std::string tpAmb = c.Valor({"tpAmb"});
    const std::string cnpj = c.Valor({"CNPJ"});
    const std::string cpf = c.Valor({"CPF"});
    const std::string parte = cnpj.empty() ? cpf : cnpj;
    const std::string ultNSU = c.Valor({"distNSU", "ultNSU"});
    const std::string nsu = c.Valor({"consNSU", "NSU"});
    const std::string chave = c.Valor({"consChNFe", "chNFe"});

    int cStat = 0;
    std::string xMotivo;
    std::vector<SefazDistribuicao::Documento> enviados;
    std::int64_t maximo = 0;
    std::int64_t ultimo = 0;
    if (auto t = c.ConferirTamanho()) {
        cStat = t->cStat;
        xMotivo = t->xMotivo;
    } else if (!c.requisicao.schemaValido) {
        cStat = 215;
        xMotivo = "Rejeicao: Falha no schema XML";
    } else if (auto r = c.ConferirAmbiente(tpAmb)) {
        cStat = r->cStat;
        xMotivo = r->xMotivo;
    } else if (auto p = ConferirParte(cnpj, cpf, CnpjDoCertificadoPem(c.requisicao.certificadoCliente))) {
        cStat = p->cStat;
        xMotivo = p->xMotivo;
    } else if (auto k = nsu.empty() && !chave.empty() ? ConferirChave(c.sim, chave, parte) : std::nullopt) {
        cStat = k->cStat;
        xMotivo = k->xMotivo;
    } else {
        const std::vector<SefazDistribuicao::Documento> todos = Distribuicao(c.sim).Documentos(parte);
        maximo = todos.empty() ? 0 : todos.back().nsu;
        if (!nsu.empty()) {
            for (const auto& d : todos)
                if (d.nsu == LerNsu(nsu))
                    enviados.push_back(d);
            ultimo = LerNsu(nsu);
        } else if (!chave.empty()) {
            for (const auto& d : todos)
                if (d.chave == chave)
                    enviados.push_back(d);
            ultimo = maximo;
        } else {
            ultimo = LerNsu(ultNSU);
            for (const auto& d : todos)
                if (d.nsu > ultimo && enviados.size() < kMaximoPorResposta)
                    enviados.push_back(d);
            if (!enviados.empty())
                ultimo = enviados.back().nsu;
            else
                ultimo = std::max(ultimo, maximo);
        }
        cStat = enviados.empty() ? 137 : 138;
        xMotivo = enviados.empty() ? "Nenhum documento localizado" : "Documento(s) localizado(s)";
    }
    std::string x = "<retDistDFeInt xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"1.01\">" +
                    ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", "SIMSEFAZ-1.0") +
                    ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo) +
                    ElementoXml("dhResp", SefazSim::DataHoraAgora()) + ElementoXml("ultNSU", Nsu(ultimo)) +
                    ElementoXml("maxNSU", Nsu(maximo));
    if (!enviados.empty()) {
        x += "<loteDistDFeInt>";
        for (const auto& d : enviados)
            x += "<docZip NSU=\"" + Nsu(d.nsu) + "\" schema=\"" + EscaparXml(d.schema) + "\">" + Base64(Gzip(d.xml)) +
                 "</docZip>";
        x += "</loteDistDFeInt>";
    }
    return x + "</retDistDFeInt>";
}

const bool registrado = RegistrarServicoSefaz({"NfeDistribuicaoDFe", "distDFeInt", "distDFeInt_v1.01.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
