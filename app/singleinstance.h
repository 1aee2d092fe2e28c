#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace pdv {

// Keeps one running instance per machine. The first start holds a lock on
// "tuniqueinstance_<identifier>.lock" and listens on the local socket
// "tuniqueinstance_<identifier>", both in the temporary directory; a later
// start finds the lock taken, connects to the socket, hands over its
// command line and learns that it must end. The running instance hears
// about it at once through OutraInstancia. The lock goes with the process,
// so two starts at the same moment cannot both win and a crashed instance
// leaves nothing that blocks the next start.
class TUniqueInstance : public QObject {
    Q_OBJECT
public:
    // pasta: where the socket lives; empty means the temporary directory.
    explicit TUniqueInstance(const QString& identificador, const QString& pasta = {}, QObject* parent = nullptr);
    ~TUniqueInstance() override;

    // True: this is the first instance (now listening). False: another
    // instance is running and got the arguments; this one must end.
    // A socket left behind by an instance that died is removed and taken
    // over.
    bool Inicia(const QStringList& argumentos);

    const QString& Canal() const { return canal_; }

signals:
    void OutraInstancia(const QStringList& argumentos);

private:
    void NovaConexao();

    bool EntregaArgumentos(const QStringList& argumentos);

    QString canal_;
    QLocalServer* servidor_ = nullptr;
    int trava_ = -1;  // descriptor holding the lock while this is the running instance
};

}  // namespace pdv
