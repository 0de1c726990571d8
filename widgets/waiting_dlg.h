#pragma once
// The waiting indicator: a small dark window with a spinner and "Waiting..." that sits over
// its owner's window while a worker runs a slow step. While it is shown the owner's window
// takes no mouse or keyboard input (window-modal), and the user cannot dismiss it.

#include <QString>
#include <QTimer>
#include <QWidget>

namespace solvikar {

class CWaitingDlg : public QWidget {
    Q_OBJECT

public:
    // The indicator blocks the top-level window of `owner`.
    explicit CWaitingDlg(QWidget* owner);

    // Shows the indicator centred over the owner's window and starts the spinner.
    void Begin();
    // Hides it; the owner's window takes input again.
    void End();
    bool IsShown() const { return isVisible(); }

    QString Text() const { return m_text; }
    // The spinner's step, 0 to kSpinnerSteps - 1.
    static constexpr int kSpinnerSteps = 12;
    int SpinnerStep() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_text;
    QTimer m_spin;
    int m_step = 0;
};

}  // namespace solvikar
