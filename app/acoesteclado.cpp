/*
 * Passes the key handling's requests on to the main window, or to functions other code has stored
 * in the maps and members of the object. Requests named by a string go through Faz and Pergunta,
 * which look the name up at each call, so hooks can be set or replaced at any time. Messages and
 * logs test their own function first.
 */
#include "app/acoesteclado.h"

#include <QApplication>

#include "app/contextotelas.h"
#include "platform/log.h"

namespace pdv {

void TAcoesTecladoJanela::Faz(const std::string& acao) {
    // An entry can exist and hold no function; calling it would throw std::bad_function_call.
    if (const auto a = Acoes.find(acao); a != Acoes.end() && a->second)
        a->second();
}

bool TAcoesTecladoJanela::Pergunta(const std::string& nome) {
    const auto p = Perguntas.find(nome);
    return p != Perguntas.end() && p->second && p->second();
}

// The pdv:: is needed: unqualified, the name would find this method and recurse without end.
void TAcoesTecladoJanela::GravaLog(const std::string& linha) { pdv::GravaLog(linha); }
void TAcoesTecladoJanela::ProcessaEventos() { janela_.ProcessaEventos(); }

void TAcoesTecladoJanela::Cursor(bool ocupado) {
    if (ocupado)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

int TAcoesTecladoJanela::Pagina() const { return janela_.PaginaAtual(); }
void TAcoesTecladoJanela::MostraPagina(int pagina) { janela_.MostraPagina(pagina); }

void TAcoesTecladoJanela::AdicionaLogConfig(const std::string& texto) {
    if (LogConfig)
        LogConfig(texto);
    pdv::GravaLog(texto);
}

void TAcoesTecladoJanela::MensagemErroVenda(const std::string& texto) {
    if (Mensagem)
        Mensagem(texto);
}

void TAcoesTecladoJanela::MensagemEtapaVenda(const std::string& texto) {
    if (MensagemEtapa)
        MensagemEtapa(texto);
    else
        MensagemErroVenda(texto);
}

void TAcoesTecladoJanela::DefineModoEntrada(int modo) {
    if (ModoEntradaNovo)
        ModoEntradaNovo(modo);
}

void TAcoesTecladoJanela::LogEmissao(const std::string& texto) {
    if (LogEmissao_)
        LogEmissao_(texto);
}

void TAcoesTecladoJanela::AbreEndereco(const std::string& url) {
    if (Navegador)
        Navegador(url);
}

}  // namespace pdv
