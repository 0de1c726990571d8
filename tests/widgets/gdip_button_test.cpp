/*
 * Checks CGdipButton, a button painted from a set of SVG images, inside a shown host window. It
 * tests that a press and a release come in pairs however a hold ends, that a disabled button takes
 * no press, and that the look the button reports and paints follows its enabled, pressed-look and
 * checked state. The fixture builds one button per test, counts press callbacks, release callbacks
 * and clicked signals in three fields, and waits until the host is exposed before any mouse event
 * is sent.
 */
#include "widgets/gdip_button.h"

#include <QTest>

#include <gtest/gtest.h>

namespace solvikar {
namespace {

class GdipButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(300, 200);
        // The host is the button's Qt parent and deletes it, so the raw pointer is never freed
        // here.
        button = new CGdipButton(TabImages(Tab::View, true), &host);
        button->move(40, 40);
        button->SetPressCallbacks([this] { ++presses; }, [this] { ++releases; });
        QObject::connect(button, &QAbstractButton::clicked, [this] { ++clicks; });
        host.show();
        // The mouse tests need an exposed window; an ASSERT in SetUp stops the test when it never
        // appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QPoint Centre() const { return button->rect().center(); }

    QWidget host;
    CGdipButton* button = nullptr;
    int presses = 0;
    int releases = 0;
    int clicks = 0;
};

// The View page starts a zoom on the press and stops it on the release: however the hold
// ends, the release must come, once.
TEST_F(GdipButtonTest, EveryPressIsFollowedByOneRelease) {
    // Only a release over the button counts as a click, yet all five endings must report exactly
    // one release.
    enum class Ending { ReleaseInside, DraggedOff, ReleaseOutside, Disabled, Hidden };
    const struct {
        const char* what;
        Ending ending;
        int clicks;
    } cases[] = {
        {"let go on the button", Ending::ReleaseInside, 1},
        {"dragged off and let go", Ending::DraggedOff, 0},
        {"let go outside with no move reported", Ending::ReleaseOutside, 0},
        {"disabled while held", Ending::Disabled, 0},
        {"hidden while held", Ending::Hidden, 0},
    };
    for (const auto& c : cases) {
        // The previous case may have left the button disabled or hidden, so each case restores it
        // before pressing.
        presses = releases = clicks = 0;
        button->setEnabled(true);
        button->show();
        QTest::mousePress(button, Qt::LeftButton, {}, Centre());
        EXPECT_EQ(presses, 1) << c.what;
        EXPECT_EQ(releases, 0) << c.what;
        // Button-local coordinates, so this point lies above and to the left of the button placed
        // at (40, 40).
        const QPoint outside(-30, -30);
        switch (c.ending) {
            case Ending::ReleaseInside:
                QTest::mouseRelease(button, Qt::LeftButton, {}, Centre());
                break;
            case Ending::DraggedOff:
                QTest::mouseMove(button, outside);
                QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
                break;
            case Ending::ReleaseOutside:
                QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
                break;
            case Ending::Disabled:
                button->setEnabled(false);
                // The release goes to the host at (5, 5), so the button never receives it. The
                // release callback must still fire exactly once.
                QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(5, 5));
                break;
            case Ending::Hidden:
                button->hide();
                QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(5, 5));
                break;
        }
        EXPECT_EQ(presses, 1) << c.what;
        EXPECT_EQ(releases, 1) << c.what;
        EXPECT_EQ(clicks, c.clicks) << c.what;
        // Checks that no ending leaves the button drawn as held down.
        EXPECT_FALSE(button->isDown()) << c.what;
    }
}

TEST_F(GdipButtonTest, DisabledButtonTakesNoPress) {
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, Centre());
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(clicks, 0);
}

// What the button shows is the picture of its look; disabled wins over a pressed look.
TEST_F(GdipButtonTest, ShowsThePictureOfItsLook) {
    const ButtonImages images = button->Images();
    const struct {
        const char* what;
        bool enabled;
        bool pressedLook;
        bool checked;
        CGdipButton::Look look;
        QString picture;
    } cases[] = {
        {"plain", true, false, false, CGdipButton::Look::Normal, images.normal},
        {"tab of the page shown", true, true, false, CGdipButton::Look::Pressed, images.pressed},
        {"checked", true, false, true, CGdipButton::Look::Pressed, images.pressed},
        {"disabled", false, false, false, CGdipButton::Look::Disabled, images.disabled},
        {"disabled tab of the page shown", false, true, false, CGdipButton::Look::Disabled,
         images.disabled},
    };
    const QPoint onPlate(20, 34);  // inside the plate, away from glyph and corners
    for (const auto& c : cases) {
        button->setEnabled(c.enabled);
        button->SetPressedLook(c.pressedLook);
        // setChecked does nothing on a button that isn't checkable, so checkable is set first.
        button->setCheckable(c.checked);
        button->setChecked(c.checked);
        EXPECT_EQ(button->CurrentLook(), c.look) << c.what;
        // Only one pixel is compared, which keeps antialiasing of the glyph and the rounded
        // corners out of the check.
        const QImage shown = button->grab().toImage();
        const QImage expected = RenderSvg(c.picture, button->size());
        EXPECT_EQ(QColor(shown.pixel(onPlate)), QColor(expected.pixel(onPlate))) << c.what;
    }
}

}  // namespace
}  // namespace solvikar
