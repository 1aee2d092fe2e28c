#pragma once
// What a screen may reach of the main window: the shared state, the data
// module, the back-office client, the receipt printer, the progress bar and
// the navigation between pages. The main window fills one of these and
// hands it to its screens, which never include the window itself. No Qt.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checkout/estadotela.h"
#include "records/iprogress.h"
#include "platform/httpclient.h"
#include "platform/stationkey.h"

namespace pdv {

class TdtmPdv;
class TLibNaoFiscal;
class TRetaguarda;
class TVIRiPosPrinter;

// Fixed page indexes of the main window's notebook, used by every screen.
namespace Pagina {
constexpr int Login = 0;
constexpr int Venda = 1;
constexpr int Config = 2;
constexpr int Pagto = 3;
constexpr int Pesquisa = 4;
constexpr int Cadastro = 5;
}  // namespace Pagina

// The three status icons of the main window's status bar.
enum class TIconeStatus { Aplicacao, Pinpad, Nuvem };

// The window as the screens see it.
class INavegacaoTelas {
public:
    virtual ~INavegacaoTelas() = default;
    virtual void MostraPagina(int pagina) = 0;
    virtual int PaginaAtual() const = 0;
    // Lets pending window events run.
    virtual void ProcessaEventos() = 0;
    // Shows picture indice of the status pictures in one of the icons.
    virtual void MostraIcone(TIconeStatus icone, int indice) = 0;
    virtual void LinhaAjuda(const std::string& texto) = 0;
    // The help line back to the one of the page shown (after a step that
    // wrote its own, such as the login's "AGUARDE").
    virtual void RestauraLinhaAjuda() = 0;
    // The status bar's progress bar back to 0.
    virtual void ZeraProgresso() = 0;
    // The window can take the focus (shown and enabled).
    virtual bool PodeFocar() const = 0;
    // Starts a program without waiting for it; true when it started.
    virtual bool IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos) = 0;
    // Asks the application to end.
    virtual void EncerraPrograma() = 0;
};

struct TContextoTelas {
    TEstadoTelas* Estado = nullptr;
    TRetaguarda* Retaguarda = nullptr;
    TdtmPdv* Dados = nullptr;  // set once the program made it; null before
    TVIRiPosPrinter* Impressora = nullptr;
    TLibNaoFiscal* LibNaoFiscal = nullptr;
    IProgress* Progresso = nullptr;  // the status bar's progress bar
    INavegacaoTelas* Navegacao = nullptr;
    std::string PastaConfig;  // ends with "/"
    std::string PastaPrograma;  // ends with "/"
    HttpProxy* Proxy = nullptr;  // the proxy read by the settings screen
    const std::optional<StationKey>* ChaveEstacao = nullptr;  // secrets of the settings file
    std::array<std::int32_t, 4> Versao{};  // major, minor, release, build
    std::int64_t VersaoNuvem = 0;  // build number compared with the back office's
};

}  // namespace pdv
