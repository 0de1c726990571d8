/*
 * Keeps one running program per user through a local socket. Claim first connects as a client; if
 * another instance answers, it is sent "show" and Claim returns false. Otherwise Claim removes a
 * stale socket and listens. Each later connection whose data contains "show" raises showRequested
 * and is then closed.
 */
#include "app/ui/single_instance.h"

#include <QLocalSocket>

#include "platform/log.h"
#include "platform/paths.h"

namespace solvikar {

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the first readyRead is checked, on whatever bytes have arrived so far, and
                // the peer is disconnected right after.
                if (peer->readAll().contains("show")) emit showRequested();
                peer->disconnectFromServer();
            });
            // Each peer deletes itself once it has disconnected.
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

SingleInstance::~SingleInstance() { server_.close(); }

QString SingleInstance::ServerName() {
    // A path in the private runtime folder: one name per user, not one per machine.
    return QString::fromStdString(UserRuntimeDir()) + QStringLiteral("/MutexPcOrvane");
}

bool SingleInstance::Claim() {
    const QString name = ServerName();
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        log("GetLastError()==ERROR_ALREADY_EXISTS");
        probe.write("show\n");
        probe.waitForBytesWritten(1000);
        probe.waitForReadyRead(200);
        probe.disconnectFromServer();
        return false;
    }
    // Reached only when no instance answered within 500 ms, so a socket file still present is
    // stale and is removed before listening.
    QLocalServer::removeServer(name);  // a socket left behind by a program that crashed
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only logged, and Claim still returns true. The process then runs without
    // receiving show requests.
    if (!server_.listen(name)) {
        log("single instance: cannot listen at %s: %s", name.toUtf8().constData(),
            server_.errorString().toUtf8().constData());
    }
    return true;
}

}  // namespace solvikar
