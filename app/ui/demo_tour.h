#pragma once
// A walk through the program as a person would take it, with a screenshot of each step:
// the camera list, joining a camera, its View page with the live picture, the picture in
// full screen (zoomed, in HD), the Album and Setup pages, then exit.
// Drives the real window through its own handlers; used by the README's demo command
// when there is no display, and by the whole-window check.

#include <QDir>
#include <QObject>
#include <QTimer>

#include <functional>

namespace solvikar {

class COrvanePcMFCDlg;

class DemoTour : public QObject {
    Q_OBJECT
public:
    // `viewReady` tells when the View page shows the live picture and the camera's status.
    DemoTour(COrvanePcMFCDlg& window, std::function<bool()> viewReady, const QString& folder,
             const QString& preferredSsid = {});
    // Stay this long on the View page once connected and report the process's CPU use
    // there (status polling only).
    void SetIdleSeconds(int seconds) { idleSeconds_ = seconds; }
    void Start();
    bool Failed() const { return failed_; }
    QStringList Shots() const { return shots_; }

private:
    void Step();
    void Shoot(const QString& name);
    void Fail(const QString& why);

    COrvanePcMFCDlg& window_;
    std::function<bool()> viewReady_;
    QDir folder_;
    QString preferredSsid_;
    QTimer timer_;
    int state_ = 0;
    qint64 stateSince_ = 0;
    bool failed_ = false;
    int idleSeconds_ = 0;
    double idleCpuStart_ = 0;
    QStringList shots_;
};

}  // namespace solvikar
