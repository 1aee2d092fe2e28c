#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/instancelock.h"
#include "platform/status.h"

class QLocalServer;

namespace pdv {

// Keeps one running instance per user. The first start holds the lock
// "tuniqueinstance_<identifier>.lock" (InstanceLock) and listens on the local
// socket "tuniqueinstance_<identifier>", both in a folder private to the
// user; a later start finds the lock taken, connects to the socket, hands
// over its command line and learns that it must end. The running instance
// hears about it at once through OutraInstancia. The lock goes with the
// process, so two starts at the same moment cannot both win and a crashed
// instance leaves nothing that blocks the next start.
class TUniqueInstance : public QObject {
    Q_OBJECT
public:
    // pasta: the private folder of the lock and the socket (made 0700 when
    // missing).
    TUniqueInstance(const QString& identificador, const QString& pasta, QObject* parent = nullptr);
    ~TUniqueInstance() override;

    // Ok: this is the first instance (now listening); a socket left behind
    // by an instance that died is removed and taken over. Refused: another
    // instance is running (Entregue tells whether it got the arguments);
    // this one must end. Failure: the lock cannot be taken safely, with the
    // reason; this one must end too.
    Status Inicia(const QStringList& argumentos);

    bool Entregue() const { return entregue_; }
    const QString& Canal() const { return canal_; }

signals:
    void OutraInstancia(const QStringList& argumentos);

private:
    void NovaConexao();

    bool EntregaArgumentos(const QStringList& argumentos);

    QString pasta_, identificador_, canal_;
    QLocalServer* servidor_ = nullptr;
    InstanceLock trava_;  // held while this is the running instance
    bool entregue_ = false;
};

}  // namespace pdv
