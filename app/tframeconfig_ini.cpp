// The station settings file "pdv.ini" on the settings screen: the behaviour
// reads and writes it; the frame shows what was read in its controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/tframeconfig.h"
#include "app/telaconfig.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void TframeConfig::ImportaProxy(const std::string& arquivo) { tela_->ImportaProxy(arquivo); }

// The check boxes and limits are refreshed only when the load succeeds, while server, tenant,
// store and station are shown from the client either way. estacao is a reference taken before the
// load, so it shows the values the load writes into that object.
void TframeConfig::CarregaConfigINI(const std::string& caminho, TClienteRetaguarda& cliente) {
    const TPontoVenda& estacao = *cliente.PontoVenda;
    if (tela_->CarregaConfigINI(caminho, cliente)) {
        chkGavetaSinalInvertido->setChecked(estacao.GavetaSinalInvertido);
        chkConsultarStatus->setChecked(cliente.ConsultarStatus);
        chkRecriarCupom->setChecked(cliente.RecriarCupom);
        edtLimiteCupons->setText(QString::number(cliente.EnviarCupons));
        edtLimiteAberturas->setText(QString::number(cliente.EnviarAberturas));
        edtLimiteRecargas->setText(QString::number(cliente.EnviarRecargas));
        edtLimiteMotivos->setText(QString::number(cliente.EnviarMotivos));
    }
    edtIniServidor->setText(Q(cliente.Servidor));
    edtIniTenant->setText(Q(cliente.TenantID));
    edtIniEmpresa->setText(QString::number(estacao.Empresa));
    edtIniPdv->setText(QString::number(estacao.NumPdv));
    // A blank printer name leaves the box as it is. A saved name that is not in the list is
    // appended and selected, so that saving, which takes the current text, hands the same name
    // back.
    if (!Trim(estacao.Impressora).empty()) {
        const QString impressora = Q(estacao.Impressora);
        if (cbxPorta->findText(impressora) < 0)
            cbxPorta->addItem(impressora);
        cbxPorta->setCurrentIndex(cbxPorta->findText(impressora));
    }
}

// Without a behaviour nothing is written and the answer is false.
bool TframeConfig::GravaConfigINI() { return tela_ && tela_->GravaConfigINI(); }

}  // namespace pdv
