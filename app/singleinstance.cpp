#include "app/singleinstance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "platform/fileutils.h"

namespace pdv {

namespace {
constexpr int kEsperaMs = 2000;
}

TUniqueInstance::TUniqueInstance(const QString& identificador, const QString& pasta,
                                 QObject* parent)
    : QObject(parent) {
    QString dir = pasta.isEmpty() ? QString::fromStdString(TempDirectory()) : pasta;
    if (!dir.endsWith('/'))
        dir += '/';
    canal_ = dir + "tuniqueinstance_" + identificador;
}

TUniqueInstance::~TUniqueInstance() {
    if (servidor_)
        servidor_->close();
}

bool TUniqueInstance::Inicia(const QStringList& argumentos) {
    {
        QLocalSocket cliente;
        cliente.connectToServer(canal_);
        if (cliente.waitForConnected(kEsperaMs)) {
            QByteArray dados;
            QDataStream saida(&dados, QIODevice::WriteOnly);
            saida << argumentos;
            cliente.write(dados);
            cliente.waitForBytesWritten(kEsperaMs);
            cliente.disconnectFromServer();
            if (cliente.state() != QLocalSocket::UnconnectedState)
                cliente.waitForDisconnected(kEsperaMs);
            return false;
        }
    }

    // Nobody answers: whatever is left at the name belongs to a dead instance.
    QLocalServer::removeServer(canal_);
    servidor_ = new QLocalServer(this);
    connect(servidor_, &QLocalServer::newConnection, this, &TUniqueInstance::NovaConexao);
    servidor_->listen(canal_);
    return true;
}

void TUniqueInstance::NovaConexao() {
    while (QLocalSocket* conexao = servidor_->nextPendingConnection()) {
        connect(conexao, &QLocalSocket::disconnected, conexao, &QObject::deleteLater);
        auto le = [this, conexao = QPointer<QLocalSocket>(conexao)] {
            if (!conexao)
                return;
            QDataStream in(conexao);
            in.startTransaction();
            QStringList argumentos;
            in >> argumentos;
            if (in.commitTransaction()) {
                emit OutraInstancia(argumentos);
                conexao->disconnectFromServer();
            }
        };
        connect(conexao, &QLocalSocket::readyRead, this, le);
        if (conexao->bytesAvailable() > 0)
            le();
    }
}

} // namespace pdv
