// The number-voiding service (inutNFe → retInutNFe). The signed request is
// checked as a real authoriser does: schema, signature (libxmlsec1, test
// CA), environment and state, the identifier against the fields, the year,
// the range (start above end 224, more than 10,000 numbers 201); a range
// holding a number the authoriser knows as used is refused (241), the same
// range voided again answers 563 with the first protocol, and one holding a
// number voided before 256.
#include "simulators/sefaz/assinaturaxmlsec.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/base.h"
#include "simulators/sefaz/sefazsim.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace pdv::sim {
namespace {

const char* const kVerAplic = "SIMSEFAZ-INUT-1.0";
constexpr long long kMaximoDaFaixa = 10000;

// Whether a number of the range was authorised (the store answers by
// number; a range is walked up to a bound far beyond any real voiding).
bool NumeroUsado(SefazSim& sim, const std::string& cnpj, int modelo, int serie, int nIni, int nFin) {
    const SefazAutorizados& autorizados = Autorizados(sim);
    if (autorizados.Quantidade() == 0)
        return false;
    for (long long n = nIni; n <= nFin && n - nIni < 1000000; ++n)
        if (autorizados.ChaveDoNumero(cnpj, modelo, serie, static_cast<int>(n)))
            return true;
    return false;
}

int Numero(const std::string& t) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(t);
}

std::string Responder(const SefazChamada& c) {
    const std::string tpAmb = c.Valor({"infInut", "tpAmb"});
    const std::string cUF = c.Valor({"infInut", "cUF"});
    const std::string cnpj =
        c.Valor({"infInut", "CNPJ"}).empty() ? c.Valor({"infInut", "CPF"}) : c.Valor({"infInut", "CNPJ"});
    const int ano = Numero(c.Valor({"infInut", "ano"}));
    const int modelo = Numero(c.Valor({"infInut", "mod"}));
    const int serie = Numero(c.Valor({"infInut", "serie"}));
    const int nIni = Numero(c.Valor({"infInut", "nNFIni"}));
    const int nFin = Numero(c.Valor({"infInut", "nNFFin"}));
    const std::string id = c.Atributo("Id", {"infInut"});
    std::string dhRecbto = SefazSim::DataHoraAgora();

    int cStat = 102;
    std::string xMotivo = "Inutilizacao de numero homologado";
    std::string nProt;
    char esperado[64] = {0};
    std::snprintf(esperado, sizeof esperado, "ID%s%02d%s%02d%03d%09d%09d", cUF.c_str(), ano,
                  (cnpj.size() == 11 ? "000" + cnpj : cnpj).c_str(), modelo, serie, nIni, nFin);
    const std::time_t agora = std::time(nullptr) - 3 * 3600;
    std::tm tm{};
    gmtime_r(&agora, &tm);
    const int anoAtual = tm.tm_year % 100;

    auto recusar = [&](int codigo, const char* texto) {
        if (cStat == 102) {
            cStat = codigo;
            xMotivo = texto;
        }
    };
    if (auto t = c.ConferirTamanho()) {
        cStat = t->cStat;
        xMotivo = t->xMotivo;
    }
    if (!c.requisicao.schemaValido)
        recusar(215, "Rejeicao: Falha no schema XML");
    const SefazAssinaturaVerificada assinatura = VerificarAssinatura(c.documento, c.sim.Config().clientCaFile);
    if (!assinatura.certificadoConfiavel)
        recusar(296, "Rejeicao: Certificado Assinatura invalido");
    if (!assinatura.assinaturaValida || c.Atributo("URI", {"Signature", "SignedInfo", "Reference"}) != "#" + id)
        recusar(297, "Rejeicao: Assinatura difere do calculado");
    if (assinatura.cnpjCertificado.substr(0, 8) != cnpj.substr(0, 8))
        recusar(213, "Rejeicao: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");
    if (auto r = c.ConferirAmbiente(tpAmb); r && cStat == 102) {
        cStat = r->cStat;
        xMotivo = r->xMotivo;
    }
    if (auto r = c.ConferirUf(cUF); r && cStat == 102) {
        cStat = r->cStat;
        xMotivo = r->xMotivo;
    }
    if (id != esperado)
        recusar(249, "Rejeicao: Id da inutilizacao difere da concatenacao dos campos correspondentes");
    if (ano > anoAtual)
        recusar(453, "Rejeicao: Ano de inutilizacao nao pode ser superior ao Ano atual");
    if (ano < 6)
        recusar(454, "Rejeicao: Ano de inutilizacao nao pode ser inferior a 2006");
    if (nFin < nIni)
        recusar(224, "Rejeicao: A faixa inicial e maior que a faixa final");
    // nNFFin - nNFIni + 1 numbers: at most 10,000 in one request.
    if (nFin >= nIni && static_cast<long long>(nFin) - nIni + 1 > kMaximoDaFaixa)
        recusar(201, "Rejeicao: O numero maximo de numeracao a inutilizar ultrapassou o limite");
    // Checked against the authoriser's memory and kept in one transaction
    // of it: a number authorised or voided by a request at the same
    // instant is seen, and the range, once answered, is on the disk.
    c.sim.Base().Executar([&](sqlite3*) {
        if (cStat == 102 && NumeroUsado(c.sim, cnpj, modelo, serie, nIni, nFin))
            recusar(241, "Rejeicao: Um numero da faixa ja foi utilizado");

        // The voided ranges are the authoriser's memory: a range voided before
        // a restart answers 563 after it too.
        if (cStat == 102) {
            c.sim.Base().Executar([&](sqlite3* db) {
                SefazConsulta q(db,
                                "SELECT nIni, nFin, nProt, dhRecbto FROM faixas WHERE cnpj = ? AND modelo = ? "
                                "AND serie = ? AND ano = ? AND nIni <= ? AND ? <= nFin ORDER BY ordem");
                q.Texto(1, cnpj).Inteiro(2, modelo).Inteiro(3, serie).Inteiro(4, ano).Inteiro(5, nFin).Inteiro(6, nIni);
                while (cStat == 102 && q.Passo()) {
                    if (q.ColunaInteiro(0) == nIni && q.ColunaInteiro(1) == nFin) {
                        cStat = 563;
                        xMotivo = "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa de inutilizacao";
                        nProt = q.Coluna(2);
                        dhRecbto = q.Coluna(3);
                    } else {
                        cStat = 256;
                        xMotivo = "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ";
                    }
                }
            });
            if (cStat == 102) {
                nProt = Autorizados(c.sim).NovoProtocolo(c.UfResposta(cUF));
                c.sim.Base().Executar([&](sqlite3* db) {
                    SefazConsulta q(db,
                                    "INSERT INTO faixas (cnpj, modelo, serie, ano, nIni, nFin, nProt, dhRecbto) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
                    q.Texto(1, cnpj).Inteiro(2, modelo).Inteiro(3, serie).Inteiro(4, ano).Inteiro(5, nIni);
                    q.Inteiro(6, nFin).Texto(7, nProt).Texto(8, dhRecbto);
                    q.Passo();
                });
            }
        }
    });

    std::string x = "<retInutNFe xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"4.00\"><infInut";
    if (!nProt.empty())
        x += " Id=\"ID" + nProt + "\"";
    x += ">" + ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", kVerAplic) +
         ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo) +
         ElementoXml("cUF", std::to_string(c.UfResposta(cUF)));
    if (cStat == 102 || cStat == 563) {
        char campos[16];
        std::snprintf(campos, sizeof campos, "%02d", ano);
        x += ElementoXml("ano", campos) + ElementoXml(cnpj.size() == 11 ? "CPF" : "CNPJ", cnpj) +
             ElementoXml("mod", std::to_string(modelo)) + ElementoXml("serie", std::to_string(serie)) +
             ElementoXml("nNFIni", std::to_string(nIni)) + ElementoXml("nNFFin", std::to_string(nFin));
    }
    x += ElementoXml("dhRecbto", dhRecbto);
    if (!nProt.empty())
        x += ElementoXml("nProt", nProt);
    return x + "</infInut></retInutNFe>";
}

const bool registrado = RegistrarServicoSefaz({"NfeInutilizacao", "inutNFe", "inutNFe_v4.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
