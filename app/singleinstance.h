#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace pdv {

// Keeps one running instance per machine. The first start listens on the
// local socket "tuniqueinstance_<identifier>" in the temporary directory;
// a later start connects to it, hands over its command line and learns
// that it must end. The running instance hears about it at once through
// OutraInstancia.
class TUniqueInstance : public QObject {
    Q_OBJECT
public:
    // pasta: where the socket lives; empty means the temporary directory.
    explicit TUniqueInstance(const QString& identificador, const QString& pasta = {},
                             QObject* parent = nullptr);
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

    QString canal_;
    QLocalServer* servidor_ = nullptr;
};

} // namespace pdv
