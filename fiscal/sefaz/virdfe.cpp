#include "fiscal/sefaz/virdfe.h"

#include "fiscal/sefaz/dfesslxmlsign.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace pdv {

namespace {

std::string VersaoComDuasCasas(double v) { return Format("%.2f", v); }

}  // namespace

std::string TipoDoArquivoFiscal(const std::string& arquivo) {
    const std::string nome = ExtractFileName(arquivo);
    const auto Termina = [&](const char* fim) { return EndsWith(LowerCase(nome), LowerCase(fim)); };
    if (Termina("-procEventoNFe.xml"))
        return StartsWith(nome, "110111") || StartsWith(nome, "110112") ? "XML do cancelamento" : "XML do evento";
    if (Termina("-procInutNFe.xml"))
        return "XML da inutilização";
    if (Termina("-nfe.xml")) {
        const std::string chave = nome.substr(0, nome.size() - 8);
        const bool nfce = chave.size() == 44 && chave.compare(20, 2, "65") == 0;
        const bool nfe = chave.size() == 44 && chave.compare(20, 2, "55") == 0;
        return nfce ? "XML da NFC-e" : nfe ? "XML da NF-e" : "XML do documento fiscal";
    }
    return Termina(".xml") ? "XML" : "arquivo";
}

std::string FalhaAoGravarArquivoFiscal(const std::string& arquivo, const std::string& motivo) {
    return FalhaDeArquivo("gravar o " + TipoDoArquivoFiscal(arquivo), arquivo, motivo);
}

std::string LinhaDoOperador(const std::string& erro) {
    const std::vector<std::string> linhas = SplitLines(erro);
    for (auto it = linhas.rbegin(); it != linhas.rend(); ++it)
        if (!Trim(*it).empty())
            return Trim(*it);
    return Trim(erro);
}

std::string TVIRiDFe::TGravacaoFalha::Texto() const { return FalhaAoGravarArquivoFiscal(arquivo, motivo); }

// The functions told of each file written, by registration.
struct TVIRiDFe::TAvisoGravacao::TAvisos {
    std::mutex trava;
    std::uint64_t proximo = 1;
    std::vector<std::pair<std::uint64_t, std::function<void(const std::string&)>>> lista;
};

TVIRiDFe::TAvisoGravacao::TAvisoGravacao(TAvisoGravacao&& outro) noexcept
    : avisos_(std::move(outro.avisos_)), id_(std::exchange(outro.id_, 0)) {}

TVIRiDFe::TAvisoGravacao& TVIRiDFe::TAvisoGravacao::operator=(TAvisoGravacao&& outro) noexcept {
    if (this != &outro) {
        Cancela();
        avisos_ = std::move(outro.avisos_);
        id_ = std::exchange(outro.id_, 0);
    }
    return *this;
}

void TVIRiDFe::TAvisoGravacao::Cancela() {
    const std::shared_ptr<TAvisos> avisos = avisos_.lock();
    avisos_.reset();
    if (!avisos)
        return;
    const std::lock_guard<std::mutex> trava(avisos->trava);
    std::erase_if(avisos->lista, [this](const auto& a) { return a.first == id_; });
    id_ = 0;
}

TVIRiDFe::TVIRiDFe() : ssl_(std::make_unique<TDFeSSL>()), avisos_(std::make_shared<TAvisoGravacao::TAvisos>()) {
    Inicializar();
}

TVIRiDFe::TAvisoGravacao TVIRiDFe::AoGravarArquivo(std::function<void(const std::string& arquivo)> aviso) {
    const std::lock_guard<std::mutex> trava(avisos_->trava);
    const std::uint64_t id = avisos_->proximo++;
    avisos_->lista.emplace_back(id, std::move(aviso));
    return TAvisoGravacao(avisos_, id);
}

void TVIRiDFe::AvisaGravacao(const std::string& arquivo) {
    // Each one told without the lock held (one may write a file, or end a
    // registration), and only while it is still registered.
    std::vector<std::uint64_t> ids;
    {
        const std::lock_guard<std::mutex> trava(avisos_->trava);
        for (const auto& a : avisos_->lista)
            ids.push_back(a.first);
    }
    for (const std::uint64_t id : ids) {
        std::function<void(const std::string&)> aviso;
        {
            const std::lock_guard<std::mutex> trava(avisos_->trava);
            for (const auto& a : avisos_->lista)
                if (a.first == id)
                    aviso = a.second;
        }
        if (aviso)
            aviso(arquivo);
    }
}

TVIRiDFe::~TVIRiDFe() = default;

std::unique_ptr<TConfiguracoes> TVIRiDFe::CriarConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

void TVIRiDFe::Inicializar() {
    configuracoes_ = CriarConfiguracoes();
    TConfiguracoes& c = *configuracoes_;
    TDFeSSL& s = *ssl_;
    // The certificate settings are the facade's own: the settings tree
    // reads and writes them there, nothing to copy.
    s.NameSpaceURI = ObterNameSpaceURI();
    s.ProxyHost = c.WebServices().ProxyHost();
    s.ProxyPass = c.WebServices().ProxyPass();
    s.ProxyPort = c.WebServices().ProxyPort();
    s.ProxyUser = c.WebServices().ProxyUser();
    s.TimeOut = c.WebServices().TimeOut();
    s.TimeOutPorThread = c.WebServices().TimeOutPorThread();
    s.ArquivoCA = c.WebServices().ArquivoCA();
    s.SSLType = c.WebServices().SSLType();
    s.SetSSLCryptLib(c.Geral().SSLCryptLib());
    s.SetSSLHttpLib(c.Geral().SSLHttpLib());
    s.SetSSLXmlSignLib(c.Geral().SSLXmlSignLib());
    iniParams_ = std::make_unique<IniFile>("");
    iniParamsCarregado_ = false;
}

void TVIRiDFe::CarregaIniServicos(bool apenasSeNaoCarregado) {
    if (apenasSeNaoCarregado && iniParamsCarregado_)
        return;
    TWebServicesConf& ws = configuracoes_->WebServices();
    if (ws.Params().empty())
        ws.LerParams();
    iniParams_->LoadText(Join(ws.Params(), "\n"));
    iniParamsCarregado_ = true;
}

std::string TVIRiDFe::NomeSchemaDoServico(const std::string&) { return {}; }

std::string TVIRiDFe::VersaoDoNomeSchema(const std::string& nomeSchema) {
    const std::size_t p = nomeSchema.find(SeparadorVersaoSchema);
    if (p == std::string::npos)
        return {};
    const std::size_t inicio = p + SeparadorVersaoSchema.size();
    const std::size_t fim = nomeSchema.find(".xsd", inicio);
    return nomeSchema.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
}

std::string TVIRiDFe::FormataVersao(double versao) { return versao > 0 ? VersaoComDuasCasas(versao) : ""; }

double TVIRiDFe::VersaoTextoParaNumero(const std::string& texto) {
    std::string t = Trim(texto);
    if (t.empty())
        return 0;
    // Either mark may separate the decimals; only the last one counts.
    const std::size_t ultima = t.find_last_of(".,");
    std::string limpo;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '.' || t[i] == ',') {
            if (i == ultima)
                limpo += '.';
            continue;
        }
        limpo += t[i];
    }
    char* fim = nullptr;
    const double v = std::strtod(limpo.c_str(), &fim);
    if (limpo.empty() || !fim || *fim != '\0' || !std::isfinite(v))
        return 0;
    return v;
}

std::string TVIRiDFe::LocalizarArquivoSchema(const std::string& nomeSchema, double& versao) {
    const std::string pasta = configuracoes_->Arquivos().PathSchemas();
    if (pasta != pastaSchemasLida_) {
        listaSchemas_.clear();
        pastaSchemasLida_ = pasta;
    }
    if (listaSchemas_.empty()) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(pasta.empty() ? "." : pasta, ec)) {
            const std::string nome = e.path().filename().string();
            if (EndsWith(nome, ".xsd"))
                listaSchemas_.push_back(nome);
        }
        std::sort(listaSchemas_.begin(), listaSchemas_.end());
        if (listaSchemas_.empty())
            throw EVIRiDFeException::Create("Nenhum arquivo de Schema encontrado na pasta: \n" + pasta);
    }
    std::string resultado;
    double encontrada = 0;
    const std::string procurado =
        versao != 0 ? nomeSchema + SeparadorVersaoSchema + FormataVersao(versao) + ".xsd" : nomeSchema + ".xsd";
    for (const std::string& n : listaSchemas_)
        if (SameText(n, procurado)) {
            resultado = n;
            encontrada = versao;
        }
    if (resultado.empty() && versao > 0) {
        const std::string prefixo = nomeSchema + SeparadorVersaoSchema;
        for (const std::string& n : listaSchemas_) {
            if (!StartsWith(n, prefixo))
                continue;
            const double v = VersaoTextoParaNumero(VersaoDoNomeSchema(n));
            if (v > 0 && v > encontrada && v <= versao) {
                resultado = n;
                encontrada = v;
            }
        }
    }
    versao = encontrada;
    return resultado.empty() ? resultado : pasta + resultado;
}

std::string TVIRiDFe::NomeModeloDFe() { return {}; }

std::string TVIRiDFe::ObterNameSpaceURI() { return {}; }

void TVIRiDFe::EnviarPorEmail(const std::string& para, const std::string& assunto,
                              const std::vector<std::string>& mensagem, const std::vector<std::string>& cc,
                              const std::vector<std::string>& anexos, const std::string* dadosAnexo,
                              const std::string& nomeAnexo, const std::vector<std::string>& cco,
                              const std::vector<std::string>& responderPara) {
    if (!MAIL)
        throw EVIRiDFeException::Create("Componente VIRiMail não associado");
    MAIL->Limpar();
    MAIL->AdicionarDestinatario(para);
    MAIL->DefinirAssunto(assunto);
    if (!mensagem.empty()) {
        const std::string corpo = Join(mensagem, "\n");
        std::string simples;
        bool dentro = false;
        for (char c : corpo) {
            if (c == '<')
                dentro = true;
            else if (c == '>')
                dentro = false;
            else if (!dentro)
                simples += c;
        }
        MAIL->DefinirCorpo(corpo, simples);
    }
    MAIL->LimparAnexos();
    if (dadosAnexo)
        MAIL->AnexarDados(*dadosAnexo, nomeAnexo);
    for (const std::string& a : anexos)
        MAIL->AnexarArquivo(a);
    for (const std::string& a : cc)
        MAIL->AdicionarCopia(a);
    for (const std::string& a : responderPara)
        MAIL->AdicionarResponderPara(a);
    for (const std::string& a : cco)
        MAIL->AdicionarCopiaOculta(a);
    MAIL->Enviar();
}

std::string TVIRiDFe::LerServicoDoIni(const std::string& secao, const std::string& nomeServico, double& versao) {
    CarregaIniServicos(true);
    const IniFile& ini = *iniParams_;
    if (secao.empty() || !ini.SectionExists(secao))
        return {};
    const std::string prefixo = UpperCase(nomeServico) + "_";
    std::string chave = prefixo + VersaoComDuasCasas(versao);
    double encontrada = 0;
    if (!ini.ReadString(secao, chave, "").empty()) {
        encontrada = versao;
    } else {
        chave.clear();
        for (const std::string& k : ini.ReadSection(secao)) {
            const std::string nome = UpperCase(k);
            if (!StartsWith(nome, prefixo))
                continue;
            const double v = VersaoTextoParaNumero(nome.substr(prefixo.size()));
            if (v > encontrada && v <= versao) {
                encontrada = v;
                chave = k;
            }
        }
    }
    versao = encontrada;
    if (encontrada > 0)
        return ini.ReadString(secao, chave, "");
    return ini.ReadString(secao, nomeServico, "");
}

void TVIRiDFe::BuscarServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                                  const std::string& nomeServico, double& versao, std::string& url,
                                  std::string& servico, std::string& soapAction) {
    if (modeloDFe.empty())
        throw EVIRiDFeException::Create("ModeloDFe não pode ser vazio");
    if (uf.empty())
        throw EVIRiDFeException::Create("UF não pode ser vazia");
    CarregaIniServicos(true);
    const std::string nomeLista = configuracoes_->WebServices().NomeRecursoServicos;
    std::string secao = modeloDFe + "_" + uf + "_" + (ambiente == taProducao ? "P" : "H");
    double w = versao;
    auto ler = [&] {
        url = LerServicoDoIni(secao, nomeServico, w);
        servico = LerServicoDoIni(iniParams_->ReadString(secao, "WSDL", ""), nomeServico, w);
        soapAction = LerServicoDoIni(iniParams_->ReadString(secao, "SoapAction", ""), nomeServico, w);
    };
    ler();
    std::string visitadas;
    while (url.empty()) {
        if (visitadas.find(secao) != std::string::npos)
            throw EVIRiDFeException::Create("Redirecionamento circular detectado: Sessão \"" + secao +
                                            "\" no arquivo \"" + nomeLista + "\"");
        visitadas += ";" + secao;
        if (!iniParams_->SectionExists(secao))
            throw EVIRiDFeException::Create("Sessão \"" + secao + "\", não encontrada no arquivo \"" + nomeLista +
                                            "\"");
        const std::string usar = iniParams_->ReadString(secao, "Usar", "");
        if (usar.empty())
            throw EVIRiDFeException::Create("URL para o serviço \"" + nomeServico + "\" não encontrada na sessão \"" +
                                            secao + "\" no arquivo \"" + nomeLista + "\"");
        secao = usar;
        w = versao;
        ler();
    }
    const std::string schema = NomeSchemaDoServico(nomeServico);
    if (!schema.empty()) {
        double v = versao;
        LocalizarArquivoSchema(schema, v);
        if (v > 0)
            w = v;
    }
    if (w > 0)
        versao = w;
}

void TVIRiDFe::BuscarServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                                  const std::string& nomeServico, double& versao, std::string& url) {
    std::string servico, soapAction;
    BuscarServicoNoIni(modeloDFe, uf, ambiente, nomeServico, versao, url, servico, soapAction);
}

double TVIRiDFe::VersaoDoServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                                      const std::string& nomeServico, double versao) {
    std::string url;
    BuscarServicoNoIni(modeloDFe, uf, ambiente, nomeServico, versao, url);
    return versao;
}

std::string TVIRiDFe::URLDoServicoNoIni(const std::string& modeloDFe, const std::string& uf, TpcnTipoAmbiente ambiente,
                                        const std::string& nomeServico, double versao) {
    std::string url;
    BuscarServicoNoIni(modeloDFe, uf, ambiente, nomeServico, versao, url);
    return url;
}

namespace {

std::string TextoXMLParaGravar(const std::string& conteudoXML, bool conteudoEhUTF8) {
    std::string texto = ReplaceAll(conteudoXML, "<-><->", "");
    // One declaration, UTF-8: a declaration of another kind is replaced
    // rather than left behind the new one.
    if (!(conteudoEhUTF8 && TDFeSSLXmlSignClass::DeclaraUtf8(texto)))
        texto = TDFeSSLXmlSignClass::DeclaracaoXMLUtf8 + RemoverDeclaracaoXML(texto);
    return texto;
}

}  // namespace

bool TVIRiDFe::GravarArquivoXML(const std::string& nomeArquivo, const std::string& conteudoXML,
                                const std::string& aPath, bool conteudoEhUTF8, bool duravel) {
    return GravarArquivoTexto(nomeArquivo, TextoXMLParaGravar(conteudoXML, conteudoEhUTF8), aPath, duravel);
}

bool TVIRiDFe::GravarArquivoTexto(const std::string& nomeArquivo, const std::string& texto, const std::string& aPath,
                                  bool duravel) {
    try {
        const std::string nome = ExtractFileName(nomeArquivo);
        if (nome.empty())
            throw EVIRiDFeException::Create("Nome de arquivo não informado");
        std::string pasta = ExtractFilePath(nomeArquivo);
        if (pasta.empty())
            pasta = aPath;
        if (pasta.empty())
            pasta = configuracoes_->Arquivos().PathSalvar();
        pasta = IncludeTrailingPathDelimiter(pasta);
        // A folder made here (the day's, the month's) is on the disk before
        // any document forced into it.
        if (!ForceDurableDirectories(pasta))
            throw EVIRiDFeException::Create(
                FalhaDeArquivo("criar a pasta do " + TipoDoArquivoFiscal(nome), pasta, MotivoFalhaSistema(errno)));
        // Written whole or not at all, its data forced before it takes the
        // name: a stop half-way (power, a killed process) never leaves a
        // signed or authorised document cut short or empty, and the look at
        // start finds its temporary file through the journal of the
        // document trees (registered where the station sets the folders).
        const std::string arquivo = pasta + nome;
        const bool adiado = duravel && adiaSincronizacao_;
        const bool gravado = adiado ? gravacoes_.Start(arquivo, texto) : WriteFileAtomic(arquivo, texto, 0644, duravel);
        if (!gravado) {
            const TGravacaoFalha falha{arquivo, texto, MotivoFalhaSistema(errno)};
            if (duravel)
                AnotaFalha(falha);
            throw EVIRiDFeException::Create(falha.Texto());
        }
        if (adiado)
            textosAdiados_.emplace_back(arquivo, texto);
        AvisaGravacao(arquivo);
        return true;
    } catch (const std::exception& e) {
        LancarErro("Erro ao salvar.", &e, TErroEmCurso::Gravacao);
        return false;
    }
}

bool TVIRiDFe::SincronizacaoPendente(const std::string& arquivo) const { return gravacoes_.Pending(arquivo); }

bool TVIRiDFe::AguardaGravacoes(std::string& falha) {
    std::vector<std::pair<std::string, int>> falhas;
    std::string todas;
    const bool ok = gravacoes_.Wait(todas, &falhas);
    falha.clear();
    for (const auto& [arquivo, erro] : falhas) {
        // The text of the last write of the file started (the one that
        // would have stood).
        std::string texto;
        for (const auto& [adiado, t] : textosAdiados_)
            if (adiado == arquivo)
                texto = t;
        const TGravacaoFalha f{arquivo, texto, MotivoFalhaSistema(erro)};
        const std::string operador = f.Texto();
        if (falha.empty())
            falha = operador;
        AnotaFalha(f);
    }
    if (!ok && falha.empty())
        falha = todas;
    textosAdiados_.clear();
    return ok;
}

void TVIRiDFe::AnotaFalha(TGravacaoFalha falha) {
    // Those nobody took in a long while go first.
    constexpr std::size_t kMaximoFalhas = 64;
    if (gravacoesFalhas_.size() >= kMaximoFalhas)
        gravacoesFalhas_.erase(gravacoesFalhas_.begin());
    gravacoesFalhas_.push_back(std::move(falha));
}

std::vector<TVIRiDFe::TGravacaoFalha> TVIRiDFe::GravacoesFalhas() {
    std::vector<TGravacaoFalha> falhas;
    falhas.swap(gravacoesFalhas_);
    return falhas;
}

void TVIRiDFe::RegistrarLog(const std::string& linha, const TVIRiDadosLog& dados, bool& tratado) {
    tratado = false;
    if (!linha.empty() && OnGerarLog)
        OnGerarLog(linha, dados, tratado);
}

void TVIRiDFe::RegistrarLog(const std::string& linha, bool& tratado) { RegistrarLog(linha, TVIRiDadosLog{}, tratado); }

void TVIRiDFe::RegistrarLog(const std::string& linha) {
    bool tratado = false;
    RegistrarLog(linha, tratado);
}

void TVIRiDFe::LancarErro(const std::string& msgErro, const std::exception* e, TErroEmCurso tipo) {
    std::string texto = msgErro;
    TFalhaEnvio falha;
    if (e) {
        // The exception's text follows the message on a line of its own:
        // what it tells moves down by the message's lines.
        texto += "\n";
        if (const auto* dfe = dynamic_cast<const EVIRiDFeException*>(e);
            dfe && dfe->Falha().tipo != TFalhaEnvio::TTipo::Nenhuma) {
            falha = dfe->Falha();
            falha.linha += SplitLines(texto).size();
        }
        texto += e->what();
    }
    UltimoErro = texto;
    MotivoUltimoErro = falha.motivo;
    TVIRiDadosLog dados;
    dados.erro = tipo;
    if (falha.tipo == TFalhaEnvio::TTipo::TimeOut)
        dados.codigos.push_back({TVIRiCodigoLog::TTipo::TimeOut, 0, falha.linha});
    else if (falha.tipo == TFalhaEnvio::TTipo::ErroInterno)
        dados.codigos.push_back({TVIRiCodigoLog::TTipo::ErroInterno, falha.codigo, falha.linha});
    // The transport's own words follow for the log only, after the lines
    // counted; the text raised is the operator's.
    const std::string detalhe = falha.detalhe.empty() ? std::string() : "\nDetalhe da comunicação: " + falha.detalhe;
    falha.detalhe.clear();
    bool tratado = false;
    // "ERRO: " starts the first line, so the lines counted stand.
    RegistrarLog("ERRO: " + texto + detalhe, dados, tratado);
    if (!tratado)
        throw EVIRiDFeException(texto, falha);
}

void TVIRiDFe::SetStatus(TStatusVIRiNFe status) {
    if (status == status_)
        return;
    status_ = status;
    if (OnStatusChange)
        OnStatusChange();
}

}  // namespace pdv
