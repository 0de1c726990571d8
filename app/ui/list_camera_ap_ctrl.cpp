/*
 * Shows the camera access points as picture tiles in a QListWidget. Each row's six texts are
 * stored on its item under Qt::UserRole plus the column index. RebuildTiles reads them back
 * through LookOf, composes a plain and a selected tile for every row with ComposeTile, and keeps
 * both in m_images, where the delegate finds row i at image 2i or 2i + 1. The SVG parts all tiles
 * share are rendered by LoadParts, once per device pixel ratio. Rows must be inserted or changed
 * before RebuildTiles runs, since the delegate draws nothing for a row without an image.
 */
#include "app/ui/list_camera_ap_ctrl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

#include "resources/string_table.h"
#include "widgets/images.h"
#include "widgets/theme.h"

namespace solvikar {

namespace {

// Passed to setSpacing in Init, so it is the margin the view keeps around every item.
constexpr int kTileGap = 3;  // around each tile

// The comparison is exact: "yes", " YES" or an empty text all count as no.
bool IsYes(const QString& text) { return text == QLatin1String("YES"); }
// Writes the form IsYes reads back, so a flag stored by InsertRow survives LookOf and the main
// window's comparisons with "YES".
QString YesNo(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("NO"); }

// Paints a row as its tile from the image list, centred in the row.
class TileDelegate : public QStyledItemDelegate {
public:
    // Parented to the list so it is deleted with it; it reads the tile images through the list
    // pointer on every paint.
    explicit TileDelegate(CListCameraAPCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // A selected row 3 reads image 7 and an unselected one image 6, following the layout
        // RebuildTiles builds.
        const QImage tile = m_list->Image(2 * index.row() + (selected ? 1 : 0));
        // A row with no composed image, before RebuildTiles or after RemoveAllImages, is left
        // black rather than painted as a text item.
        if (tile.isNull()) return;
        const QSize size = CListCameraAPCtrl::kTileSize;
        // Centres the tile in the row rect: a row 370 wide leaves (370 - 350) / 2 = 10 pixels on
        // each side.
        const QPoint at(option.rect.x() + (option.rect.width() - size.width()) / 2,
                        option.rect.y() + (option.rect.height() - size.height()) / 2);
        painter->drawImage(at, tile);
    }

    // Every row reports the same size, which together with setUniformItemSizes lets the view lay
    // out rows without measuring each one.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return CListCameraAPCtrl::kTileSize;
    }

private:
    CListCameraAPCtrl* m_list;
};

}  // namespace

CListCameraAPCtrl::CListCameraAPCtrl(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TileDelegate(this));
    // The fonts are set here as well as in Init, so LookOf can measure text even on a list that
    // Init has not reached.
    m_ssidFont = DrawnTextFont(32);
    m_statusFont = DrawnTextFont(14);
}

void CListCameraAPCtrl::Init() {
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(kTileGap);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Half a tile, 32 pixels, per arrow step, since scrolling is by pixel and not by item.
    verticalScrollBar()->setSingleStep(kTileSize.height() / 2);
    setFrameShape(QFrame::NoFrame);
    // Black behind the tiles; the selected tile's own frame marks the selection and focus.
    setStyleSheet(QStringLiteral("QListView { background: #000000; border: none; outline: 0; }"));
    m_ssidFont = DrawnTextFont(32);
    m_statusFont = DrawnTextFont(14);
    // The parts are rendered at the current ratio; RebuildTiles checks the ratio again, so a move
    // to a screen with another ratio gets new parts.
    LoadParts(devicePixelRatioF());
}

// The image list is left untouched; the main window calls RemoveAllImages before this.
void CListCameraAPCtrl::DeleteAllItems() { clear(); }

int CListCameraAPCtrl::InsertRow(const QString& ssid, const QString& password, int quality,
                                 bool connected, bool cameraAp, bool secured) {
    auto* item = new QListWidgetItem(ssid);
    // Quality is kept as decimal text and the flags as YES or NO, in column order, which is how
    // LookOf and the main window parse them back.
    const QString texts[kColumnCount] = {ssid, password, QString::number(quality),
                                         YesNo(connected), YesNo(cameraAp), YesNo(secured)};
    for (int column = 0; column < kColumnCount; ++column) {
        item->setData(Qt::UserRole + column, texts[column]);
    }
    addItem(item);
    // Rows are only ever appended, so the new row is the last one.
    return count() - 1;
}

bool CListCameraAPCtrl::SetItemText(int row, int column, const QString& text) {
    QListWidgetItem* it = item(row);
    // The same bounds check as ItemText, so writes to a missing row or column change nothing.
    if (!it || column < 0 || column >= kColumnCount) return false;
    it->setData(Qt::UserRole + column, text);
    // The name is also the row's text for keyboard search and accessibility.
    if (column == kColumnSsid) it->setText(text);
    return true;
}

QString CListCameraAPCtrl::ItemText(int row, int column) const {
    const QListWidgetItem* it = item(row);
    if (!it || column < 0 || column >= kColumnCount) return QString();
    return it->data(Qt::UserRole + column).toString();
}

int CListCameraAPCtrl::BarLevel(int quality) {
    // Quality 85 gives 3, exactly 90 also 3, 61 gives 1; 60, negative values and non-numeric text
    // (toInt gives 0) all give 0.
    if (quality > 90) return 4;
    if (quality > 80) return 3;
    if (quality > 70) return 2;
    if (quality > 60) return 1;
    return 0;
}

CListCameraAPCtrl::TileLook CListCameraAPCtrl::LookOf(int row) const {
    TileLook look;
    look.barLevel = BarLevel(ItemText(row, kColumnRssi).toInt());
    look.cameraIcon = IsYes(ItemText(row, kColumnCameraAp));
    const bool connected = IsYes(ItemText(row, kColumnConnected));
    look.textColour = connected ? theme::kListConnected : theme::kListAvailable;
    // Measured with the same font and width the text is later drawn in, so the ellipsis falls
    // where the drawing would be cut.
    look.ssid = QFontMetrics(m_ssidFont).elidedText(ItemText(row, kColumnSsid), Qt::ElideRight,
                                                    kSsidRect.width());
    const QString status = QString::fromStdString(
        ToPlainText(LoadString(connected ? kStrConnected : kStrAvailable)));
    look.status = QFontMetrics(m_statusFont).elidedText(status, Qt::ElideRight, kStatusRect.width());
    return look;
}

void CListCameraAPCtrl::LoadParts(qreal dpr) {
    // Parts are rendered again only when the ratio changes; dpr starts at 0, so the first call
    // always loads.
    if (m_parts.dpr == dpr) return;
    auto load = [dpr](QStringView name) {
        const QString path = ImagePath(name);
        // Each SVG is rendered at its own declared size scaled by the ratio, so the parts line up
        // with the logical tile coordinates.
        return RenderSvg(path, SvgSize(path), dpr);
    };
    m_parts.dpr = dpr;
    m_parts.background = load(u"tile_background");
    m_parts.frame = load(u"tile_frame");
    m_parts.frameSelected = load(u"tile_frame_selected");
    // Five bar images, signal_0 to signal_4, one for each level BarLevel can return.
    for (int level = 0; level < static_cast<int>(m_parts.bars.size()); ++level) {
        m_parts.bars[level] = load(QStringLiteral("signal_%1").arg(level));
    }
    m_parts.cameraIcon = load(u"icon_camera");
    m_parts.otherIcon = load(u"icon_other");
}

QImage CListCameraAPCtrl::ComposeTile(const TileLook& look, bool selected) const {
    const qreal dpr = m_parts.dpr;
    // Physical size rounded up: at ratio 1.25 the tile is ceil(437.5) = 438 by 80 pixels.
    QImage tile(static_cast<int>(std::ceil(kTileSize.width() * dpr)),
                static_cast<int>(std::ceil(kTileSize.height() * dpr)), QImage::Format_RGB32);
    // With the ratio set, all drawing below uses the logical 350 x 64 coordinates of the constants
    // in the header.
    tile.setDevicePixelRatio(dpr);
    // RGB32 has no alpha, so the tile starts black, matching the list's background, before the
    // parts go on.
    tile.fill(Qt::black);

    QPainter painter(&tile);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    // Drawn in this order so that the frame, bars, icon and text each land on top of the
    // background.
    painter.drawImage(QPoint(0, 0), m_parts.background);
    painter.drawImage(QPoint(0, 0), selected ? m_parts.frameSelected : m_parts.frame);
    // The clamp keeps any bar level within the five bar images.
    painter.drawImage(kBarsPos, m_parts.bars[static_cast<size_t>(std::clamp(look.barLevel, 0, 4))]);
    painter.drawImage(kIconRect.topLeft(), look.cameraIcon ? m_parts.cameraIcon : m_parts.otherIcon);

    painter.setPen(look.textColour);
    // Clipped as well as cut, so that no glyph's overhang reaches the bars.
    painter.setFont(m_ssidFont);
    painter.setClipRect(kSsidRect);
    painter.drawText(kSsidRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, look.ssid);
    painter.setFont(m_statusFont);
    // Setting a clip rect replaces the one for the name, so the status is cut only to its own
    // rect.
    painter.setClipRect(kStatusRect);
    painter.drawText(kStatusRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, look.status);
    return tile;
}

void CListCameraAPCtrl::RebuildTiles(int rowCount) {
    LoadParts(devicePixelRatioF());
    // Always from an empty list, so that row i's tile is image 2i whatever came before.
    m_images.clear();
    // Asking for more rows than exist composes only the existing ones: RebuildTiles(10) on 4 rows
    // gives 8 images; a negative count gives none.
    const int rows = std::clamp(rowCount, 0, RowCount());
    m_images.reserve(2 * rows);
    for (int row = 0; row < rows; ++row) {
        const TileLook look = LookOf(row);
        m_images.push_back(ComposeTile(look, false));
        m_images.push_back(ComposeTile(look, true));
    }
    // The delegate reads the images on paint, so the viewport is repainted to show the new tiles.
    viewport()->update();
}

void CListCameraAPCtrl::RemoveAllImages() {
    m_images.clear();
    viewport()->update();
}

QImage CListCameraAPCtrl::Image(int index) const {
    // Out-of-range indexes give a null image, which the delegate treats as nothing to draw.
    return index >= 0 && index < m_images.size() ? m_images[index] : QImage();
}

void CListCameraAPCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The row is taken from the press position before the base class handles the event.
    const QModelIndex index = indexAt(event->position().toPoint());
    QListWidget::mouseDoubleClickEvent(event);
    // Last, so that a receiver that refills the list meets no half-handled event.
    if (event->button() == Qt::LeftButton && index.isValid()) emit rowDoubleClicked(index.row());
}

}  // namespace solvikar
