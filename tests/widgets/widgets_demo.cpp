// Renders the theme, the camera list, the image buttons and the waiting indicator into PNG
// files, laid out as the main window lays them out, for a person to look at.
//   widgets_demo OUTPUT_DIR          (QT_SCALE_FACTOR=2 renders them at twice the pixels)

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>

#include <cstdio>

#include "app/ui/list_camera_ap_ctrl.h"
#include "resources/string_table.h"
#include "widgets/gdip_button.h"
#include "widgets/images.h"
#include "widgets/theme.h"
#include "widgets/waiting_dlg.h"
#include "widgets/ui_text.h"

namespace solvikar {
namespace {


// A stand-in for the main window: background, drag band with title and caption buttons.
class Window : public QWidget {
public:
    // The title and both caption buttons are children of the window, placed by the theme's
    // rectangles, and are deleted with it; the mask gives the widget the same rounded outline that
    // Save later applies to its image.
    explicit Window(int background) : m_background(background) {
        setWindowFlags(Qt::FramelessWindowHint);
        setFixedSize(theme::kMainWindowSize);
        setMask(RoundedWindowRegion(size()));
        auto* title = new QLabel(UiLabel(kProductNameId), this);
        title->setFont(UiFont(14, QFont::DemiBold));
        title->setGeometry(42, 0, 300, theme::kDragAreaHeight);
        auto* minimise = new CGdipButton(StateImages(u"minimise"), this);
        minimise->move(theme::kMinimiseRect.topLeft());
        auto* close = new CGdipButton(StateImages(u"close"), this);
        close->move(theme::kCloseRect.topLeft());
    }

protected:
    // Paints the background for the widget's device pixel ratio, so QT_SCALE_FACTOR=2 gets a
    // pixmap with twice the pixels, then the 22 by 22 icon near the top-left corner; the child
    // widgets paint above both.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, WindowBackground(m_background, devicePixelRatioF()));
        painter.drawPixmap(12, 9, AppIcon().pixmap(22, 22));
    }

private:
    // Background index handed to WindowBackground; the connection, searching and pages screens
    // pass 0, 1 and 2.
    int m_background;
};

// Builds a 28-pixel-high caption, centred across the full window width at height y and coloured
// through a style sheet from the colour's name; the label belongs to parent and is also returned
// so a caller could adjust it.
QLabel* Caption(QWidget* parent, unsigned id, int y, const QColor& colour) {
    auto* label = new QLabel(UiLabel(id), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(UiFont(15));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    label->setGeometry(0, y, theme::kMainWindowSize.width(), 28);
    return label;
}

// The window as a person sees it: with its rounded corners, and any indicator over it.
void Save(QWidget& window, const QString& path, QWidget* over = nullptr) {
    // The grab is converted to ARGB32 so that writing 0 leaves a fully transparent pixel. The
    // image counts device pixels while the region counts logical ones, so each pixel is tested at
    // its coordinates divided by the ratio: at ratio 2, pixel (41, 7) is tested as point (20, 3).
    QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = RoundedWindowRegion(window.size());
    const qreal dpr = shot.devicePixelRatio();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!shape.contains(QPoint(int(x / dpr), int(y / dpr)))) shot.setPixel(x, y, 0);
        }
    }
    // The overlay is drawn after the corners are cleared, at its offset from the window's top-left
    // corner, so it lands where it appears over the window.
    if (over) {
        QPainter painter(&shot);
        painter.drawPixmap(over->geometry().topLeft() - window.geometry().topLeft(), over->grab());
    }
    // A failed save is only reported on standard output; the run goes on to the next screen.
    std::printf("%s %s\n", shot.save(path) ? "wrote" : "FAILED", qPrintable(path));
}

// Five rows fill the camera list, the tiles are rebuilt for all of them once the inserts are done,
// and the second row, which carries the longest name, is made current.
void ConnectionScreen(const QDir& out) {
    Window window(0);
    Caption(&window, 144, 172, theme::kText);
    auto* list = new CListCameraAPCtrl(&window);
    list->setGeometry(theme::kCameraListRect);
    list->Init();
    list->InsertRow(QStringLiteral("QRN-Garage"), QString(), 96, true, true, true);
    list->InsertRow(QStringLiteral("QRN-Helmet-Cam-Left-Side-Mount-2024"), QString(), 84, false, true, false);
    list->InsertRow(QStringLiteral("Office & Lab"), QString(), 73, false, false, true);
    list->InsertRow(QStringLiteral("QRN-Dashboard"), QString(), 64, false, true, true);
    list->InsertRow(QStringLiteral("Neighbours"), QString(), 35, false, false, true);
    list->RebuildTiles(list->RowCount());
    list->setCurrentRow(1);
    auto* rescan = new CGdipButton(StateImages(u"rescan"), &window);
    rescan->move(theme::kRescanRect.topLeft());
    window.show();
    Save(window, out.filePath(QStringLiteral("connection_list.png")));
}

// The rescan button is disabled here, and the same window is saved three times with only the
// hourglass frame changed, for example into connection_searching_9.png for frame 9; each frame is
// made at the window's pixel ratio.
void SearchingScreen(const QDir& out) {
    Window window(1);
    Caption(&window, 137, 172, theme::kText);
    auto* hourglass = new QLabel(&window);
    hourglass->setGeometry(theme::kSearchingRect);
    auto* rescan = new CGdipButton(StateImages(u"rescan"), &window);
    rescan->move(theme::kRescanRect.topLeft());
    rescan->setEnabled(false);
    window.show();
    for (int frame : {0, 9, 22}) {
        hourglass->setPixmap(SearchingFrame(frame, window.devicePixelRatioF()));
        Save(window, out.filePath(QStringLiteral("connection_searching_%1.png").arg(frame)));
    }
}

// Draws the three tabs with labels 102, 103 and 104. Before login every tab is disabled, none
// looks pressed and one file is written; once connected all are enabled, the first looks pressed,
// and the waiting indicator is laid over the window.
void PagesScreen(const QDir& out, bool connected) {
    Window window(2);
    const Tab tabs[] = {Tab::View, Tab::Album, Tab::Setup};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new CGdipButton(TabImages(tabs[i], connected), &window);
        tab->setGeometry(theme::TabRect(i));
        tab->setText(UiLabel(102 + i));
        tab->SetTextRect(theme::kTabLabelRect);
        tab->setFont(UiFont(13));
        tab->SetPressedLook(connected && i == 0);
        tab->setEnabled(connected);
    }
    window.show();
    if (!connected) {
        Save(window, out.filePath(QStringLiteral("pages_before_login.png")));
        return;
    }
    CWaitingDlg waiting(&window);
    waiting.Begin();
    // Pending events are run a few times so the indicator has been shown and painted before it is
    // grabbed.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    Save(window, out.filePath(QStringLiteral("pages_waiting.png")), &waiting);
    waiting.End();
}

}  // namespace
}  // namespace solvikar

// Exits with 2 unless exactly one output directory is given.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: widgets_demo OUTPUT_DIR\n");
        return 2;
    }
    // The offscreen platform is the default unless the caller picks one, and it has to be set
    // before QApplication is built. The theme is applied before any widget exists, and mkpath
    // creates the output directory together with its parents.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    solvikar::ApplyDarkTheme(app);
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    solvikar::ConnectionScreen(out);
    solvikar::SearchingScreen(out);
    solvikar::PagesScreen(out, false);
    solvikar::PagesScreen(out, true);
    return 0;
}
