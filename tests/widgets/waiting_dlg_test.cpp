#include "widgets/waiting_dlg.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace solvikar {
namespace {

// Input goes through the window system's path here, where modal blocking is decided.
TEST(WaitingDlg, BlocksItsOwnersInputOnlyWhileShown) {
    QWidget window;
    window.resize(500, 600);
    auto* button = new QPushButton(QStringLiteral("Rescan"), &window);
    button->setGeometry(200, 500, 100, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    const QPoint onButton = button->geometry().center();

    CWaitingDlg waiting(button);  // any widget of the window will do as owner
    waiting.Begin();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&waiting));
    EXPECT_TRUE(waiting.IsShown());
    QTest::mouseClick(handle, Qt::LeftButton, {}, onButton);
    button->setFocus();
    QTest::keyClick(handle, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);

    // Neither Escape nor a close request takes it away; only End() does.
    QTest::keyClick(waiting.windowHandle(), Qt::Key_Escape);
    waiting.close();
    EXPECT_TRUE(waiting.IsShown());

    waiting.End();
    EXPECT_FALSE(waiting.IsShown());
    QTest::mouseClick(handle, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicks, 1);
}

TEST(WaitingDlg, ShowsCentredOverItsOwner) {
    QWidget window;
    window.setGeometry(100, 80, 500, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CWaitingDlg waiting(&window);
    waiting.Begin();
    EXPECT_LE((waiting.geometry().center() - window.geometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(window.geometry().contains(waiting.geometry()));
    waiting.End();
}

}  // namespace
}  // namespace solvikar
