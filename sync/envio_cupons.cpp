// The sales upload and its SEFAZ reconciliation.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/tsqlcupom.h"
#include "sync/tsincronizacao.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr int kMaxConsultas = 10;
// Used with an attempt count of 4: a sale waits only when its last try is recent and it has had
// four tries or more.
constexpr int kMinutosReemissao = 5;
constexpr std::int32_t kJustificativaInutilizacao = 1001;
// Compared with the start of the sale's stored message, so it has to stay byte for byte as that
// text is written, without accents.
const char kDuplicidade[] = "Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso";

// Binary mode keeps the signed bytes as they are. A file that cannot be opened gives an empty
// string, which EnviaXMLNuvem then turns into "Tamanho: 0".
std::string Le(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whole minutes, rounded down: 5 min 59 s is 359 / 60 = 5, which is not above kMinutosReemissao,
// so the wait really ends at six minutes.
std::int64_t MinutosDesde(const DateTime& antes) { return (DateTime::Now().ToUnixLocal() - antes.ToUnixLocal()) / 60; }

// Under the sale's number: an off-line substitute's document has a number
// of its own.
Status EnviaXMLNuvem(TEnviosRetaguarda& r, std::int32_t num, const std::string& xml) {
    // A text this short is answered here, without a call to the back office.
    if (xml.size() < 100)
        return Status::DataError(Format("Tamanho: %d", static_cast<int>(xml.size())));
    return r.WS_Cupom_Post(xml, num > 0 ? r.IdentidadeVenda(num) : std::string());
}

}  // namespace

// Returns false only when the list of sales cannot be read. A sale that fails is logged and stays
// unsent for a later pass, and a pass cut short by one of the limits still returns true.
bool TSincronizacao::EnviaCuponsParaNuvem(bool forcado, bool semEspera) {
    Legenda("Enviando cupons para a nuvem...");
    tela_.ProcessaEventos();
    // Such an issuer has nothing to upload here, and that counts as success.
    if (Emitente.mei)
        return true;
    const std::string pasta = fiscal_.PathNFe();
    GravaLog("PathNFe=" + pasta);
    std::vector<std::string> linhas;
    // Lowest numbers first and at most 50 a pass; the rest wait for the next call. A NULL enviado
    // counts as unsent.
    if (dm_.ConsultaLista(
            "SELECT num_cupom FROM pdv_cupom_fiscal WHERE coalesce(enviado,0) = 0 ORDER BY num_cupom LIMIT 50",
            linhas) < 0)
        return false;
    const int total = static_cast<int>(linhas.size());
    tela_.Cursor(1);
    tela_.ProcessaEventos();
    GravaLog(Format("Localizados %d cupons aguardando envio...", total));
    // Both counters start anew with each pass. ConsultaSefaz adds to consultas_; the methods that
    // settle a sale add to baixados_.
    consultas_ = 0;
    baixados_ = 0;
    for (int n = 1; n <= total; ++n) {
        if (Progresso)
            Progresso->AtualizaProgresso("", n, total);
        tela_.ProcessaEventos();
        // Tested before each sale with ">", so the pass goes on at 10 queries and stops at 11. A
        // sale costs at most one query, as CupomComChave returns right after ConsultaSefaz.
        if (consultas_ > kMaxConsultas) {
            GravaLog("*** Abortando após 10 consultas à Sefaz ***");
            break;
        }
        // Counts successful steps, not sales: a sale cancelled at SEFAZ adds one when its file is
        // rewritten and another when it is uploaded. With EnviarCupons at 0 an unforced pass stops
        // before its first sale (0 >= 0).
        if (baixados_ >= r_.EnviarCupons && !forcado) {
            GravaLog(Format("*** Limite de %d cupons atingido ***", r_.EnviarCupons));
            break;
        }
        const std::string& linha = linhas[n - 1];
        const std::int32_t num = StrToIntDef(linha, -1);
        if (num < 0) {
            GravaLog("*** ERRO obtendo número do cupom: " + linha);
            continue;
        }
        tela_.Legenda(Format("Enviando cupom %d para a nuvem (%d de %d)...", num, n, total));
        tela_.ProcessaEventos();
        const std::string chave = dm_.ChaveCupom(num);
        // Without a key there is no file to look for; CupomSemChave marks the sale itself where
        // that is due.
        if (chave.empty()) {
            CupomSemChave(num);
            continue;
        }
        bool marcar = false;
        // marcar, not the returned value, tells whether the document went up. It starts false for
        // each sale, so one upload never marks the next sale.
        CupomComChave(n, num, chave, semEspera, marcar);
        if (marcar)
            MarcaEnviado(num);
    }
    tela_.Cursor(0);
    // Once the substitutes went, the numbers they replaced are settled.
    if (!r_.Contingencia) {
        const Status s = fiscal_.LiquidaSubstituicoes();
        GravaLog("LiquidaSubstituicoes() = " + s.text());
    }
    return true;
}

void TSincronizacao::MarcaEnviado(std::int32_t num) {
    GravaLog("  => Marcando no SQLite como enviado... ");
    const Status s = dm_.AtualizaCupomEnviado(num, 1, false);
    if (!s.ok()) {
        // Uploaded but not marked: it goes up again next time, and the back
        // office keeps it once.
        GravaLog(Format("AtualizaCupomEnviado [%d]: ", num) + s.text());
        Legenda(Format("Cupom %d enviado à retaguarda, mas não marcado como enviado na estação: ", num) + s.text());
        return;
    }
    GravaLog("  => " + s.text());
}

// Tries the files of the key in turn. "continue" passes to the next file, "return" ends the sale
// for this pass. An accepted upload ends it with marcar set; a refusal recognised by
// RecusaSemProtocolo leads either to a query at SEFAZ or, for off-line documents, to another issue
// or a resent event.
bool TSincronizacao::CupomComChave(int n, std::int32_t num, const std::string& chave, bool semEspera, bool& marcar) {
    // The access key has 34 digits before the emission type: state 2, year and month 4, CNPJ 14,
    // model 2, series 3, number 9. '1' is normal emission and '9' the NFC-e's off-line
    // contingency. A shorter key gives a blank, which takes neither path.
    const char tipoEmissao = chave.size() > 34 ? chave[34] : ' ';
    GravaLog(Format("====> %d. CUPOM %d [%s]", n, num, ("*" + chave + "*.*").c_str()));
    const std::vector<std::string> arquivos = ArquivosDaChave(fiscal_.PathNFe(), chave);
    if (arquivos.empty()) {
        GravaLog("  => Nenhum XML encontrado!");
        const std::string mensagem = dm_.MensagemCupom(num);
        if (StartsWith(mensagem, kDuplicidade)) {
            // Only 44 digits become a key: the text is SEFAZ's, not ours.
            const std::string sefaz = ChaveAposMarcador(mensagem, "[chNFe:", false);
            // Taken only when the station signed it (holds its document):
            // another key is a number used elsewhere, never this sale's.
            if (!sefaz.empty() && ArquivosDaChave(fiscal_.PathNFe(), sefaz).empty()) {
                GravaLog("  => chave sefaz = " + sefaz + " não assinada pela estação");
            } else if (!sefaz.empty()) {
                GravaLog("  => chave sefaz = " + sefaz);
                // marcar stays false: the sale only changes its key here, and no document has been
                // uploaded.
                const Status s = dm_.AtualizaCupomDuplicidade(num, sefaz);
                if (s.ok())
                    ++baixados_;
                GravaLog("  => AtualizaCupomDuplicidade() = " + s.text());
            }
        }
        return true;
    }
    GravaLog(Format("  ===> lstCupons.Count = %d", static_cast<int>(arquivos.size())));
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        const std::string& arquivo = arquivos[i];
        // The letters start again after 26 files, so the 27th is "a" once more.
        GravaLog(Format("  %c) %s", static_cast<char>('a' + i % 26), arquivo.c_str()));
        if (!std::filesystem::exists(arquivo)) {
            GravaLog("  NOT FOUND");
            continue;
        }
        const Status envio =
            EnviaArquivo(num, chave, arquivo, "  => Carregando XML ", "  => Tentando enviar para a nuvem... ");
        if (envio.ok()) {
            marcar = true;
            ++baixados_;
            return true;
        }
        // After any other failure no query or new issue is tried for this file; the loop goes on
        // to the next one.
        if (!TRetaguarda::RecusaSemProtocolo(envio))
            continue;
        // A normal document is queried in any case, an off-line one only when the station has the
        // sale down as known to SEFAZ. Otherwise the off-line one goes on to the steps for type
        // '9' below.
        bool consulta = dm_.CupomNaSefaz(num) || tipoEmissao == '1';
        if (consulta && r_.Contingencia) {
            GravaLog("Em modo contingência, pulando consulta...");
            consulta = false;
        }
        GravaLog(std::string("  => faz_consulta = ") + (consulta ? "True" : "False"));
        if (consulta) {
            ConsultaSefaz(num, chave, arquivo, marcar);
            return true;
        }
        // A normal document gets this far only when contingency mode cancelled its query; it waits
        // for a later pass instead of being issued again.
        if (tipoEmissao == '1')
            return true;
        if (tipoEmissao != '9')
            continue;
        // With this setting the document is made again from the sale's stored data, hence the
        // empty file name given to EmitirNFCe; without it the existing file is issued again
        // further down.
        if (r_.RecriarCupom) {
            GravaLog("  => Carregando Cupom... ");
            const Status carga = CupFisc.CarregaCupom(dm_.Comandos, num);
            if (!carga.ok())
                GravaLog("  => CarregaCupom() = " + carga.text());
            bool reinicia = true;
            if (CupFisc.status == "X") {
                const Status s = fiscal_.InutilizarNFCe(num, kJustificativaInutilizacao, r_.PontoVenda->Usuario);
                GravaLog("  => InutilizarNFCe() = " + s.text());
                if (s.ok())
                    ++baixados_;
                // A sale whose number could not be voided stays loaded in CupFisc; after a new
                // issue the record is reset whatever the result.
                reinicia = s.ok();
            } else {
                GravaLog("  => CupFisc.status = \"" + CupFisc.status + "\"");
                GravaLog("  => será chamado então o EmitirNFCe()");
                const Status s = fiscal_.EmitirNFCe("");
                GravaLog("Nova tentativa EmitirNFCe (arquivo) = " + s.text());
            }
            if (reinicia)
                CupFisc.InicializaCupom(0, 0, -1, 0, "");
            return true;
        }
        const std::string status = dm_.StatusCupom(num);
        GravaLog("  => status = \"" + status + "\"");
        if (status == "V") {
            const DateTime ultima = dm_.UltimaTentativa(num);
            GravaLog("  => datahora_ultima: " + ultima.Format("dd/mm/yyyy hh:nn:ss"));
            const std::int64_t minutos = MinutosDesde(ultima);
            // Any one of the three is enough. Three minutes after the last try, a sale with 3
            // attempts is issued again and one with 4 is skipped; at 6 minutes both are issued.
            // The attempts are read from the database only when the first two tests fail.
            if (semEspera || minutos > kMinutosReemissao || dm_.TentativasCupom(num) < 4) {
                const Status s = fiscal_.EmitirNFCe(arquivo);
                GravaLog("EmitirNFCe (arquivo) = " + s.text());
                return true;
            }
            GravaLog(Format("  => Tentativa de emissão (EmitirNFCe) pulada. Parâmetro de %d minutos. (Diferença = %d)",
                            kMinutosReemissao, static_cast<int>(minutos)));
            continue;
        }
        if (status == "X") {
            // An event stored under the sale's own key is tried first. Only when that fails is the
            // voiding event looked for, under a key of its own that has to be worked out.
            const Status s = dm_.ReenviaEvento(chave);
            GravaLog(Format("  => ReenviaEvento (%s) = %s", chave.c_str(), s.text().c_str()));
            if (s.ok()) {
                ++baixados_;
                return true;
            }
            GravaLog("  => Verificando se existe evento de inutilização");
            // Year and month stand in the key at positions 2 to 5: one that begins "352403" gives
            // 2024 and 3. The key holds no day, so the first of the month is used, and a month
            // that makes no date falls back to an empty DateTime.
            const int ano = 2000 + StrToIntDef(chave.substr(2, 2), 0);
            const int mes = StrToIntDef(chave.substr(4, 2), 1);
            const auto dia = DateTime::Encode(ano, mes, 1);
            const std::string chaveInut = fiscal_.ChaveInutilizacao(num, dia.value_or(DateTime()));
            GravaLog("  => Chave de inutilização: " + chaveInut);
            const Status reenvio = dm_.ReenviaEvento(chaveInut);
            GravaLog(Format("  => ReenviaEvento (%s) = %s", chaveInut.c_str(), reenvio.text().c_str()));
            if (reenvio.ok()) {
                // Done only once the voiding event has gone up; after a failure the sale keeps its
                // key and the same search is made again next time.
                const Status limpa = dm_.LimpaChave(num);
                GravaLog(Format("  => LimpaChave (%s) = %s", chaveInut.c_str(), limpa.text().c_str()));
                ++baixados_;
            }
            return true;
        }
        return true;
    }
    return true;
}

// Reads the file at each call, so a second call sends what has been written to disk since the
// first. The two message arguments only tell the first try from the repeat in the log.
Status TSincronizacao::EnviaArquivo(std::int32_t num, const std::string& chave, const std::string& arquivo,
                                    const char* carregando, const char* enviando) {
    GravaLog(carregando + arquivo);
    const std::string xml = Le(arquivo);
    GravaLog(enviando);
    tela_.Legenda(Format("Enviando [%s]...", chave.c_str()));
    tela_.ProcessaEventos();
    const Status envio = EnviaXMLNuvem(r_, num, xml);
    GravaLog("  => " + envio.text());
    return envio;
}

// The second upload after a query or a rewritten file. It is the only place on the ConsultaSefaz
// path that sets marcar, which travels back to EnviaCuponsParaNuvem, where the sale is marked as
// sent.
bool TSincronizacao::Reenvia(std::int32_t num, const std::string& chave, const std::string& arquivo, bool& marcar) {
    const Status envio = EnviaArquivo(num, chave, arquivo, "  => Recarregando XML atualizado ",
                                      "  => Tentando enviar NOVAMENTE para a nuvem... ");
    if (envio.ok()) {
        marcar = true;
        ++baixados_;
    }
    return envio.ok();
}

// Asks SEFAZ about the sale's key and acts on the answer. First it makes sure that the file's
// document bears that key, rebuilding it if need be. The returned value is the same on each path;
// the outcome reaches the caller through marcar and the counters.
TSincronizacao::Decisao TSincronizacao::ConsultaSefaz(std::int32_t num, const std::string& chave,
                                                      const std::string& arquivo, bool& marcar) {
    const char tipoEmissao = chave[34];
    GravaLog("  => Carregando XML " + arquivo);
    if (!fiscal_.CarregarArquivoXML(arquivo)) {
        GravaLog("Falha carregando arquivo " + arquivo);
        return Decisao::Marca;
    }
    if (fiscal_.ChaveDocumento() != chave) {
        // Positions 35 to 42 are the key's eight-digit numeric code; the last digit, at 43, is the
        // check digit and is left out. Putting the same code back into the document lets its key
        // come out equal to the sale's.
        const std::int32_t codigo = StrToIntDef(chave.substr(35, 8), -1);
        GravaLog("  => Código: " + std::to_string(codigo));
        GravaLog("  => Carregando " + arquivo);
        if (!fiscal_.CarregarArquivoXML(arquivo)) {
            GravaLog("Falha carregando arquivo " + arquivo);
            return Decisao::Marca;
        }
        fiscal_.DefineCodigo(codigo, tipoEmissao == '9');
        GravaLog("  => qrcode (antes) = " + fiscal_.QRCode());
        // Signed after the code is set, because the signature covers the document's content; a
        // change made later would invalidate it.
        fiscal_.Assinar();
        const std::string xml = fiscal_.GerarXML();
        GravaLog("  => qrcode (depois) = " + fiscal_.QRCode());
        GravaLog("  => GerarXML() = " + xml);
        GravaLog(std::string("  => GravarXML() = ") + (fiscal_.GravarXML() ? "True" : "False"));
        // Read back from disk so that the comparison below judges the saved file and not the
        // document in memory.
        if (!fiscal_.CarregarArquivoXML(arquivo)) {
            GravaLog("Falha recarregando arquivo " + arquivo);
            return Decisao::Marca;
        }
        if (fiscal_.ChaveDocumento() != chave) {
            GravaLog(" ***** CONTINUAM DIFERENTES!!! *****");
            GravaLog("  => Chave do arquivo: " + fiscal_.ChaveDocumento());
            GravaLog("  => Chave do cupom..: " + chave);
            return Decisao::Marca;
        }
    }
    GravaLog("  => Consultando na Sefaz... ");
    // Counted before the query goes out, so one that fails, or is given up over the version, also
    // uses up the pass's limit.
    ++consultas_;
    const double versaoEmitente = Emitente.versao_nfe.ToDouble();
    if (fiscal_.VersaoDocumento() != versaoEmitente) {
        GravaLog("  => Mudando versão NFe... ");
        std::string texto;
        if (!fiscal_.ConfiguraVersao(versaoEmitente, texto)) {
            GravaLog(Format(" ***** Versão NFe inválida: %.2f", fiscal_.VersaoDocumento()));
            return Decisao::Marca;
        }
        GravaLog("  => Geral.VersaoDF = " + texto);
    }
    TConsultaSefaz resposta;
    if (!fiscal_.Consultar(resposta)) {
        GravaLog("VIRiNFe1.Consultar() falhou...");
        return Decisao::Marca;
    }
    GravaLog(resposta.xml);
    if (resposta.digestDifere) {
        // The local file is not the document SEFAZ holds under this key: it
        // is neither recorded as authorised nor uploaded; the sale stays for
        // the recovery.
        GravaLog(
            Format("  => Cupom %d: a SEFAZ guarda a chave %s com outro DigestValue (cStat %d); "
                   "o arquivo local não é o documento autorizado e não foi registrado nem enviado",
                   num, chave.c_str(), static_cast<int>(resposta.cStat)));
        return Decisao::Marca;
    }
    // Cancelled at SEFAZ: its cancellation is stored at the station too,
    // whatever became of the cancellation run here.
    if (resposta.cStat == 101 || resposta.cStat == 151 || resposta.cStat == 155) {
        const Status s = fiscal_.ArmazenaCancelamento(num);
        GravaLog("  => ArmazenaCancelamento() = " + s.text());
    }
    switch (resposta.cStat) {
        case 217:
            // 217 says that SEFAZ does not have the document. When the station believed otherwise,
            // that record is cleared first and nothing is issued in this pass.
            if (dm_.CupomNaSefaz(num)) {
                const Status s = dm_.LimpaSefaz(num);
                GravaLog("  => LimpaSefaz() = " + s.text());
                return Decisao::Marca;
            }
            if (tipoEmissao == '9') {
                GravaLog("*** CUPOM PREVIAMENTE EMITIDO EM CONTINGENCIA...");
                return Decisao::Marca;
            }
            {
                GravaLog("*** CUPOM QUE TINHA FICADO SEM EMISSÃO...");
                const Status s = fiscal_.EmitirNFCe(arquivo);
                GravaLog("EmitirNFCe = " + s.text());
                if (s.ok())
                    ++baixados_;
                // Tried whatever EmitirNFCe answered: the back office's reply to the file now on
                // disk decides whether the sale is marked.
                Reenvia(num, chave, arquivo, marcar);
            }
            return Decisao::Marca;
        // 613 says that SEFAZ holds the number under another key, quoted in the reason text. The
        // sale takes that key, and its file is renamed to match, since files are looked up by key.
        case 613: {
            const std::string sefaz = ChaveAposMarcador(resposta.xMotivo, "nf-e [", true);
            if (LowerCase(resposta.xMotivo).find("nf-e [") == std::string::npos)
                return Decisao::Marca;
            GravaLog("  => Procurando chave: " + resposta.xMotivo);
            GravaLog("  => chave sefaz = " + sefaz);
            if (sefaz.empty())  // not 44 digits: never a file name nor a key
                return Decisao::Marca;
            // The database goes first and the file is renamed only if that worked, so a failed
            // update leaves both with the old key.
            const Status s = dm_.AtualizaCupomDuplicidade(num, sefaz);
            GravaLog("  => AtualizaCupomDuplicidade() = " + s.text());
            if (s.ok()) {
                namespace fs = std::filesystem;
                const fs::path p(arquivo);
                std::string nome = p.filename().string();
                // Needs the old key somewhere in the file name: with no match find gives npos and
                // replace raises out_of_range. Only the key changes, so any prefix, suffix and
                // extension stay.
                nome.replace(nome.find(chave), chave.size(), sefaz);
                const std::string novo = (p.parent_path() / nome).string();
                if (MoveFileDurable(p.string(), novo)) {
                    GravaLog("  => Renomeado para " + novo);
                    ++baixados_;
                } else {
                    GravaLog("Erro Rename => " + novo);
                }
            }
            return Decisao::Marca;
        }
        // The document is cancelled, yet the back office wants it with its protocol. The protNFe
        // element is cut out of SEFAZ's reply and joined to the signed document inside an nfeProc,
        // as the authorised file would have been.
        case 101: {
            GravaLog("Consta como cancelado na Sefaz, precisa montar o XML");
            const std::string& xml = resposta.xml;
            const std::size_t inicio = xml.find("<protNFe");
            if (inicio == std::string::npos) {
                GravaLog("Abertura da tag \"protNFe\" não encontrada");
                return Decisao::Marca;
            }
            // Searched from the opening tag onwards, so an earlier match cannot give a negative
            // length.
            const std::size_t fim = xml.find("/protNFe>", inicio);
            if (fim == std::string::npos) {
                GravaLog("Fechamento da tag \"protNFe\" não encontrada");
                return Decisao::Marca;
            }
            GravaLog("  => Recarregando XML sem protocolo de " + arquivo);
            std::string linha;
            {
                std::ifstream in(arquivo, std::ios::binary);
                // Only the first line is taken, so the signed document has to stand on a single
                // line. An empty or unreadable file ends the attempt before anything is written.
                if (!std::getline(in, linha))
                    return Decisao::Marca;
            }
            GravaLog("  => Antes:\n" + linha.substr(0, 100) + "...");
            const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
            // An XML declaration may stand only at the very start of a file, and this text is
            // about to be placed inside nfeProc.
            if (const std::size_t d = linha.find(declaracao); d != std::string::npos)
                linha.erase(d, declaracao.size());
            GravaLog("  => Depois:\n" + linha.substr(0, 100) + "...");
            // The 9 is the length of "/protNFe>", so the closing tag is included: a start at 200
            // and a match at 500 give 309 characters.
            std::string protocolo = xml.substr(inicio, fim + 9 - inicio);
            const std::string idProt = " Id=\"ID" + resposta.nProt + "\"";
            GravaLog("  => id_prot = " + idProt);
            if (const std::size_t i = protocolo.find(idProt); i != std::string::npos)
                protocolo.erase(i, idProt.size());
            GravaLog("  => xml_carimbo = " + protocolo);
            GravaLog("  => versao = " + resposta.versao);
            const std::string novo = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" +
                                     resposta.versao + "\">" + linha + protocolo + "</nfeProc>";
            GravaLog("  => Salvando XML atualizado em " + arquivo);
            // Written whole or not at all: a stop half-way never leaves the
            // sale's only document cut short.
            if (!WriteFileAtomic(arquivo, novo)) {
                GravaLog("Erro gravando " + arquivo);
                return Decisao::Marca;
            }
            ++baixados_;
            Reenvia(num, chave, arquivo, marcar);
            return Decisao::Marca;
        }
        case 100:
            GravaLog("*** SUCESSO ***");
            // Authorised: the file is read from disk again and sent, and marcar is set only if the
            // back office accepts it this time.
            Reenvia(num, chave, arquivo, marcar);
            return Decisao::Marca;
        default:
            GravaLog("VIRiNFe1.Consultar() retornou " + std::to_string(resposta.cStat));
            return Decisao::Marca;
    }
}

// Settles a sale that has no access key. One with status "V" is issued; for others the back office
// is asked whether the number is already voided. An abandoned sale with no status takes two
// passes: the first gives it status "X", a later one voids its number.
void TSincronizacao::CupomSemChave(std::int32_t num) {
    GravaLog(Format("====> %d. CUPOM %d (sem chave de acesso)", num, num));
    GravaLog("  => Verificando cupom inacabado...");
    std::int64_t distancia = 0;
    std::int32_t inacabado = 0;
    if (dm_.LocalizaCupomInacabado(estacao_.IdAbertura(), r_.PontoVenda->NumPdv, inacabado)) {
        // The sale may still be in progress at the till, so it is neither issued nor voided.
        if (inacabado == num) {
            GravaLog("  => Este é o cupom inacabado atual, pulando... ");
            return;
        }
        GravaLog(Format("  => Retornou %d", inacabado));
    } else {
        // An increment of 0 gives the last number itself. When an unfinished sale was found
        // instead, distancia stays 0, and only age can then show that this sale was abandoned.
        const std::int64_t ultimo = dm_.UltimoCupom(0);
        distancia = ultimo - num;
        GravaLog(
            Format("  => %lld - %d = %lld", static_cast<long long>(ultimo), num, static_cast<long long>(distancia)));
    }
    GravaLog("  => Carregando Cupom para Consultar... ");
    const Status carga = CupFisc.CarregaCupom(dm_.Comandos, num);
    if (!carga.ok()) {
        GravaLog("  => CarregaCupom() = " + carga.text());
        return;
    }
    GravaLog("dthr_ultima: " + CupFisc.dthr_ultima.Format("dd/mm/yyyy hh:nn:ss"));
    const std::int64_t minutos = MinutosDesde(CupFisc.dthr_ultima);
    // The same wait as for sales with a key, but semEspera does not reach this method, so a pass
    // without waiting still skips here.
    if (minutos <= kMinutosReemissao && CupFisc.tentativas >= 4) {
        GravaLog(Format("  => Tentativa de envio para nuvem pulada. Parâmetro de %d minutos. (Diferença = %d)",
                        kMinutosReemissao, static_cast<int>(minutos)));
        return;
    }
    if (CupFisc.status == "V") {
        GravaLog("  => Status = " + CupFisc.status);
        if (!r_.RecriarCupom)
            return;
        if (r_.Contingencia) {
            GravaLog("Em modo contingência, pulando...");
            return;
        }
        GravaLog("  => Itens = " + std::to_string(CupFisc.itens.Count()));
        const Status s = fiscal_.EmitirNFCe("");
        GravaLog("  => EmitirNFCe() = " + s.text());
        if (s.ok())
            ++baixados_;
        return;
    }
    // With no key to take year and month from, the date of the till opening serves to build the
    // voiding key.
    const std::string chaveInut = fiscal_.ChaveInutilizacao(num, CupFisc.data_abertura_fk);
    TRetagCupom remoto;
    const Status get = r_.WS_Cupom_Get(nullptr, chaveInut, remoto);
    if (get.ok()) {
        GravaLog(" => Numero = " + std::to_string(remoto.numero));
        // The number is compared as well, so an answer about another sale never marks this one.
        if (remoto.numero == num) {
            const Status s = dm_.AtualizaCupomEnviado(num, 1, false);
            GravaLog("  => AtualizaCupomEnviado() " + s.text());
            if (s.ok())
                ++baixados_;
        }
        return;
    }
    GravaLog("  => WS_Cupom_Get() = " + get.text());
    // Time of day is dropped, so this counts calendar days: a till opened at 23:50 yesterday has
    // age 1 and is not yet old, one opened two days ago has age 2.
    const std::int64_t idade =
        (DateTime::Now().DatePart().ToUnixLocal() - CupFisc.data_abertura_fk.DatePart().ToUnixLocal()) / 86400;
    GravaLog("  => Idade do cupom = " + std::to_string(idade));
    GravaLog("  => Distância = " + std::to_string(distancia));
    // Either sign is enough: with the last number at 350, sale 240 is 110 behind and is given up
    // even if it is from today. The status is written to the database only; the voiding branch
    // below is not run in the same call.
    if (CupFisc.status.empty() && (idade > 1 || distancia >= 101)) {
        const Status s = dm_.AtualizaCupom(&CupFisc, nullptr, 'X', -1, -1);
        GravaLog("  => AtualizaCupom(\"X\") = " + s.text());
        ++baixados_;
    } else if (CupFisc.status == "X") {
        const Status s = fiscal_.InutilizarNFCe(num, kJustificativaInutilizacao, r_.PontoVenda->Usuario);
        GravaLog("  => InutilizarNFCe() = " + s.text());
        // Marked as sent only after the voiding succeeded; otherwise the sale stays unsent and is
        // tried again in a later pass.
        if (s.ok()) {
            GravaLog("  => Marcando no SQLite como enviado... ");
            const Status m = dm_.AtualizaCupomEnviado(num, 1, false);
            GravaLog("  => AtualizaCupomEnviado() = " + m.text());
            ++baixados_;
        }
    }
}

}  // namespace pdv
