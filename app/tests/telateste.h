#pragma once
// The pieces the screen-behaviour tests share: the window as the screens
// see it, recorded; a context over a real back-office client and a data
// module whose live database holds the till tables in a temporary folder.
#include <memory>
#include <string>
#include <vector>

#include "app/barraprogresso.h"
#include "app/contextotelas.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/tests/esquema_caixa.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {

class NavegacaoGravada : public INavegacaoTelas {
public:
    void MostraPagina(int p) override {
        pagina = p;
        eventos.push_back("pagina " + std::to_string(p));
    }
    int PaginaAtual() const override { return pagina; }
    void ProcessaEventos() override { ++processados; }
    void MostraIcone(TIconeStatus icone, int indice) override {
        eventos.push_back(Format("icone %d %d", static_cast<int>(icone), indice));
    }
    void LinhaAjuda(const std::string& texto) override { eventos.push_back("ajuda " + texto); }
    void RestauraLinhaAjuda() override { eventos.push_back("ajuda da página"); }
    void ZeraProgresso() override {
        eventos.push_back("zera progresso");
        if (barra)
            barra->Zera();
    }
    bool PodeFocar() const override { return podeFocar; }
    bool IniciaProcesso(const std::string& programa, const std::vector<std::string>&, std::string&) override {
        eventos.push_back("inicia " + programa);
        return true;
    }
    void EncerraPrograma() override { eventos.push_back("encerra"); }

    int pagina = Pagina::Config;
    int processados = 0;
    bool podeFocar = true;
    std::vector<std::string> eventos;
    TBarraProgresso* barra = nullptr;  // the status bar's, as the window has it (the context's progress)
};

// A context whose client and data module are real; the log goes to log.
class ContextoTeste {
public:
    ContextoTeste() {
        SetLogSink([this](std::string_view l) { log += std::string(l) + "\n"; });
        dm.DefineArquivos(pasta.Path());
        dm.conSQLite.Exec(DDLCaixa());
        estado.DefineEstacao(cliente.PontoVenda.get());
        ctx.Estado = &estado;
        ctx.Retaguarda = &cliente;
        ctx.Dados = &dm;
        ctx.Navegacao = &nav;
        ctx.PastaConfig = pasta.Path();
        ctx.Versao = {1, 2, 3, 4};
        cliente.PontoVenda->Empresa = 3;
        cliente.PontoVenda->NumPdv = 7;
    }
    ~ContextoTeste() {
        SetLogSink({});
        dm.conSQLite.Close();
        dm.cnxDados.Close();
    }
    // Tables beyond the till's, so the live database counts as built.
    void BaseCompleta() {
        for (int i = 0; i < 3; ++i)
            dm.conSQLite.Exec(Format("CREATE TABLE extra%d (x integer)", i));
    }
    bool NoLog(const std::string& trecho) const { return log.find(trecho) != std::string::npos; }

    pdv::testing::TempFolder pasta{"telas"};
    std::string log;
    TdtmPdv dm;
    TRetaguarda cliente;
    TEstadoTelas estado;
    NavegacaoGravada nav;
    TContextoTelas ctx;
};

}  // namespace pdv::teste
