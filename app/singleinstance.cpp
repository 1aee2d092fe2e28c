#include "app/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDataStream>
#include <QThread>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "platform/fileutils.h"

namespace pdv {

namespace {
constexpr int kEsperaMs = 2000;
// How long a second start keeps trying while the first is still starting up.
constexpr int kTentativas = 25;
constexpr int kIntervaloMs = 200;
}  // namespace

TUniqueInstance::TUniqueInstance(const QString& identificador, const QString& pasta, QObject* parent)
    : QObject(parent) {
    QString dir = pasta.isEmpty() ? QString::fromStdString(TempDirectory()) : pasta;
    if (!dir.endsWith('/'))
        dir += '/';
    canal_ = dir + "tuniqueinstance_" + identificador;
}

TUniqueInstance::~TUniqueInstance() {
    if (servidor_)
        servidor_->close();
    if (trava_ >= 0)
        ::close(trava_);
}

bool TUniqueInstance::EntregaArgumentos(const QStringList& argumentos) {
    QLocalSocket cliente;
    cliente.connectToServer(canal_);
    if (!cliente.waitForConnected(kEsperaMs))
        return false;
    QByteArray dados;
    QDataStream saida(&dados, QIODevice::WriteOnly);
    saida << argumentos;
    cliente.write(dados);
    cliente.waitForBytesWritten(kEsperaMs);
    cliente.disconnectFromServer();
    if (cliente.state() != QLocalSocket::UnconnectedState)
        cliente.waitForDisconnected(kEsperaMs);
    return true;
}

bool TUniqueInstance::Inicia(const QStringList& argumentos) {
    // Read-only is enough for flock, and lets a lock file made by another
    // user be used as well. A link planted at the name in the shared
    // temporary directory is not followed.
    const QByteArray arquivoTrava = (canal_ + ".lock").toLocal8Bit();
    trava_ = ::open(arquivoTrava.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (trava_ >= 0 && ::flock(trava_, LOCK_EX | LOCK_NB) != 0) {
        // Another instance is alive: hand over the command line, waiting a
        // little when it has not started listening yet.
        ::close(trava_);
        trava_ = -1;
        for (int i = 0; i < kTentativas && !EntregaArgumentos(argumentos); ++i)
            QThread::msleep(kIntervaloMs);
        return false;
    }
    // Without a usable lock file, a live socket is the only sign of another
    // instance.
    if (trava_ < 0 && EntregaArgumentos(argumentos))
        return false;

    // This is the running instance: whatever is left at the name belongs to
    // a dead one.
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

}  // namespace pdv
