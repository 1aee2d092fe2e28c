// SEFAZ's answers the disk did not take, kept to be written later.

#include "fiscal/issuing/respostasnaogravadas.h"

#include "fiscal/issuing/temtrecho.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// The text of the first element of the name (without a prefix).
std::string TextoDoElemento(const std::string& xml, const std::string& nome) {
    const std::string abre = "<" + nome + ">";
    const std::size_t inicio = xml.find(abre);
    const std::size_t fim = inicio == std::string::npos ? inicio : xml.find("</" + nome + ">", inicio);
    return fim == std::string::npos ? std::string() : xml.substr(inicio + abre.size(), fim - inicio - abre.size());
}

}  // namespace

Status GuardaRespostasNaoGravadas(TVIRiNFe& nfe, TOperacoesPendentes registro, std::string& outras,
                                  const std::string& chaveInutilizacao) {
    outras.clear();
    std::string aviso;
    bool guardadas = true;
    for (const TVIRiDFe::TGravacaoFalha& f : nfe.GravacoesFalhas()) {
        TRespostaPendente r;
        r.arquivo = f.arquivo;
        r.conteudo = f.texto;
        r.dataHora = DateTime::Now();
        if (Tem(f.texto, "<nfeProc") && Tem(f.texto, "<protNFe")) {
            r.tipo = TRespostaPendente::TipoDocumento;
            r.chave = TextoDoElemento(f.texto, "chNFe");
        } else if (Tem(f.texto, "<procEventoNFe")) {
            r.tipo = TRespostaPendente::TipoEvento;
            r.chave = TextoDoElemento(f.texto, "chNFe");
        } else if (Tem(f.texto, "<ProcInutNFe")) {
            r.tipo = TRespostaPendente::TipoInutilizacao;
            r.chave = chaveInutilizacao;
        } else {
            const std::string texto = f.Texto();
            if (outras.empty())
                outras = texto;
            continue;
        }
        const Status s = registro.RegistraResposta(r);
        GravaLog(Format("Resposta da SEFAZ não gravada em %s (%s): guardada para gravar depois: %s", f.arquivo.c_str(),
                        f.motivo.c_str(), s.text().c_str()));
        guardadas = guardadas && s.ok();
        // One short line for the till's status line, the first file's, in
        // the words of any file of its kind the disk did not take (its kind
        // and the cause); the rest (the key, the path, the record's own
        // failure) in the log.
        if (aviso.empty())
            aviso = f.Texto();
    }
    if (aviso.empty())
        return Status::Ok("");
    return guardadas ? Status::Ok(aviso) : Status::Failure(aviso);
}

std::string RegistradoComAviso(const std::string& registrado, std::string aviso) {
    if (!aviso.empty() && aviso[0] >= 'A' && aviso[0] <= 'Z')
        aviso[0] = static_cast<char>(aviso[0] - 'A' + 'a');
    constexpr std::string_view kTenteDeNovo = " e tente de novo";
    if (EndsWith(aviso, kTenteDeNovo))
        aviso.resize(aviso.size() - kTenteDeNovo.size());
    return registrado + "; " + aviso;
}

void GuardaRespostasAnteriores(TVIRiNFe& nfe, TOperacoesPendentes registro) {
    std::string outras;
    const Status s = GuardaRespostasNaoGravadas(nfe, std::move(registro), outras);
    if (!s.text().empty() || !outras.empty())
        GravaLog("Gravações anteriores que falharam: " + s.text() + (outras.empty() ? "" : " " + outras));
}

}  // namespace pdv
