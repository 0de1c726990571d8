#pragma once
// One running program per user: the first instance owns a local socket named
// "MutexPcOrvane" in the user's runtime folder; a second start asks it to show itself
// and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace solvikar {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    // The socket's path for this user.
    static QString ServerName();
    // True when this process is the first: it now owns the name. False when another
    // instance answered; it has been asked to show its window.
    bool Claim();

signals:
    void showRequested();

private:
    QLocalServer server_;
};

}  // namespace solvikar
