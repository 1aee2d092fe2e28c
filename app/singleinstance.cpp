/*
 * Lets one start take the lock and listen on a local socket, while a later start sends its
 * arguments there as one serialized string list. The lock alone decides which instance runs; the
 * socket only carries the arguments. The receiver closes the connection once the whole list has
 * been read, and the sender waits for that close up to a limit.
 */
#include "app/singleinstance.h"

#include <QDataStream>
#include <QThread>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace pdv {

namespace {
// Limit of each single wait; one delivery has up to three of them (connect, write, disconnect), so
// it may take 6000 ms.
constexpr int kEsperaMs = 2000;
// How long a second start keeps trying while the first is still starting up.
constexpr int kTentativas = 25;
// When each connection fails at once, 25 tries with this pause last about 5 seconds.
constexpr int kIntervaloMs = 200;
}  // namespace

TUniqueInstance::TUniqueInstance(const QString& identificador, const QString& pasta, QObject* parent)
    : QObject(parent), pasta_(pasta), identificador_("tuniqueinstance_" + identificador) {
    QString dir = pasta;
    if (!dir.endsWith('/'))
        dir += '/';
    canal_ = dir + identificador_;
}

TUniqueInstance::~TUniqueInstance() {
    if (servidor_)
        servidor_->close();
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

Status TUniqueInstance::Inicia(const QStringList& argumentos) {
    entregue_ = false;
    const Status trava = trava_.Acquire(pasta_.toStdString(), identificador_.toStdString());
    if (trava.code() == Outcome::Refused) {
        // Another instance is alive: hand over the command line, waiting a
        // little when it has not started listening yet.
        for (int i = 0; i < kTentativas; ++i) {
            entregue_ = EntregaArgumentos(argumentos);
            if (entregue_)
                break;
            QThread::msleep(kIntervaloMs);
        }
        return entregue_ ? trava : Status::Refused(trava.text() + ", mas não respondeu");
    }
    // Past this point the lock is held, which is what allows the socket name to be removed:
    // without the lock, a live instance could lose its socket.
    if (!trava.ok())
        return trava;

    // This is the running instance: whatever is left at the name belongs to
    // a dead one.
    QLocalServer::removeServer(canal_);
    servidor_ = new QLocalServer(this);
    connect(servidor_, &QLocalServer::newConnection, this, &TUniqueInstance::NovaConexao);
    servidor_->listen(canal_);
    return trava;
}

void TUniqueInstance::NovaConexao() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* conexao = servidor_->nextPendingConnection()) {
        connect(conexao, &QLocalSocket::disconnected, conexao, &QObject::deleteLater);
        // The connection deletes itself after it disconnects; the QPointer then turns null, and a
        // late call does nothing.
        auto le = [this, conexao = QPointer<QLocalSocket>(conexao)] {
            if (!conexao)
                return;
            QDataStream in(conexao);
            in.startTransaction();
            QStringList argumentos;
            in >> argumentos;
            // When only part of the list has arrived, the commit fails and puts the bytes back, so
            // the next readyRead starts again from the beginning of the list.
            if (in.commitTransaction()) {
                emit OutraInstancia(argumentos);
                conexao->disconnectFromServer();
            }
        };
        connect(conexao, &QLocalSocket::readyRead, this, le);
        // Bytes that arrived before the connect above may bring no further signal, so they are
        // read now.
        if (conexao->bytesAvailable() > 0)
            le();
    }
}

}  // namespace pdv
