#pragma once
// The product search screen's behaviour, without Qt: the search by words or
// by code, the hit grid with its two modes (typing and browsing), the digits
// typed over the hits, the photo of the chosen product and the way back to
// the sale screen. The Qt frame (tframepesquisa.h) shows what this class
// holds and forwards the keys.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "store/tsqlpesquisa.h"
#include "platform/formatsettings.h"

namespace pdv {

class TCatalogoLoja;
class TSQLCupom;

// What the search asks of the frame and of the main window.
class IVisorPesquisa {
public:
    virtual ~IVisorPesquisa() = default;
    virtual void Atualiza() {}
    virtual void ProcessaEventos() {}
    virtual void Cursor(bool /*ocupado*/) {}
    virtual void FocaTexto() {}
    virtual void FocaGrade() {}
    // Shows the sale page with its entry field enabled and focused; with a
    // code, the code is put in the entry field first.
    virtual void VoltaParaVenda(const std::string& /*codigo*/) {}
    // The product photo at base + codigo + "." + extensao; answers the
    // caption the loader wrote (the address, or the address and the
    // reason it failed).
    virtual std::string CarregaFoto(const std::string& base, std::int32_t codigo, const std::string& extensao) = 0;
    virtual void GravaLog(const std::string& /*linha*/) {}
};

class TPesquisaTela {
public:
    // One row of the grid: code, unit, description, brand, price, active flag.
    using TLinha = std::array<std::string, 6>;

    // The photo address comes from the issuer, the file type from the
    // layout, both the back office's settings as the synchronisation last
    // downloaded them.
    TPesquisaTela(TCatalogoLoja& dm, const TSQLCupom& cupom, const TRetagEmitente& emitente, const TRetagLayout& layout,
                  IVisorPesquisa& visor);

    void InicializaTela();  // clears the text and the digit buffer

    void Pesquisa();
    // ENTER in the text field.
    void TextoConfirmado() { Pesquisa(); }
    // Either check box changed.
    void OpcoesAlteradas(bool incluirInativos, bool ocultarEmbalagens);
    // A character typed while the grid has the focus (ENTER is 13 or 10).
    void TeclaGrade(char tecla);
    void LinhaClicada(int linha);
    // Escape on the grid or the "Voltar" button.
    void Voltar();
    // The sale screen's search command: in typing mode the sale's typed
    // entry goes into the text field.
    void Abre(const std::string& digitado);

    // A row of an inactive product is drawn grey.
    bool LinhaInativa(int linha) const;

    // ---- What the frame shows ----
    std::string Texto;  // edtPesqTexto, upper case
    bool TextoHabilitado = true;
    std::string Mensagem;  // lblPesqMensagem
    std::vector<TLinha> Grade;
    int LinhaAtual = -1;
    bool Navegando = false;  // row selection on: browsing the hits
    bool GradeHabilitada = false;
    bool IncluirInativos = false;
    bool OcultarEmbalagens = false;
    std::string Digitos;  // digits typed over the hits

    TSQLPesquisa& Consulta() { return pesquisa_; }

private:
    void SaiDaNavegacao();

    TCatalogoLoja& dm_;
    const TSQLCupom& cupom_;
    const TRetagEmitente& emitente_;
    const TRetagLayout& layout_;
    IVisorPesquisa& visor_;
    TSQLPesquisa pesquisa_;
    FormatSettings tela_ = FormatSettings::Display();
};

}  // namespace pdv
