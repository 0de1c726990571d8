/*
 * Shows the access points for the camera's cloud mode as painted tiles and lets the user make one
 * active, forget one or add one by name. The page starts the scanned-AP worker when it is shown
 * and stops it when it is hidden. The list message replaces the scan and the access points of the
 * cloud record, which is shared with an attached Setup page or else held by the page itself. Each
 * click opens a dialog chosen by the row's kind, edits that record and rebuilds the rows. The
 * delegate paints every tile from the list's CloudApRow, found through the index stored in the
 * item.
 */
#include "settings/ui/cloud_ap_list_dlg.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include "platform/log.h"
#include "settings/cloud_edits.h"
#include "settings/ui/setting_page.h"
#include "settings/ui/small_dialogs.h"
#include "widgets/gdip_button.h"
#include "widgets/images.h"
#include "widgets/theme.h"
#include "widgets/ui_text.h"

namespace solvikar {

namespace {

// Used both by the delegate's size hint and by each item's size hint, so layout and painting
// agree.
constexpr int kTileHeight = 58;
// The page frame's fill and edge as the window's background draws them for the tab pages.
constexpr QColor kFrameFill{0x12, 0x14, 0x18};
constexpr QColor kFrameEdge{0x26, 0x2b, 0x33};
// Each item stores its index into the list's rows under this role. The delegate and the click
// handler read it back.
constexpr int kRowRole = Qt::UserRole + 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Signal bars 0-4 from the camera's RSSI: a quality of 0-100, or dBm when negative.
int SignalLevel(const CloudApRow& row) {
    // Unscanned rows show no bars. Example: rssi -60 gives 2×40 = 80, four bars; -90 gives 20, one
    // bar; a positive 60 gives three bars; -100 or below clamps to 0, still one bar.
    if (!row.scanned) return 0;
    int quality = row.rssi < 0 ? std::clamp(2 * (row.rssi + 100), 0, 100) : std::min(row.rssi, 100);
    return quality >= 75 ? 4 : quality >= 50 ? 3 : quality >= 25 ? 2 : 1;
}

// Paints from the list's rows rather than from the item text; the item only carries the row index.
class CloudApDelegate final : public QStyledItemDelegate {
public:
    explicit CloudApDelegate(CListCloudAPCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kTileHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int at = index.data(kRowRole).toInt();
        // An index outside the rows paints nothing.
        if (at < 0 || at >= list_->RowCount()) return;
        const CloudApRow& row = list_->Rows()[static_cast<size_t>(at)];
        const qreal dpr = list_->devicePixelRatioF();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Inset so neighbouring tiles leave a gap and the 1 px edge falls on half pixels.
        const QRectF tile = QRectF(option.rect).adjusted(1.5, 2.5, -1.5, -2.5);
        const bool hover = option.state & QStyle::State_MouseOver;
        QPainterPath shape;
        shape.addRoundedRect(tile, 7, 7);
        p->fillPath(shape, hover ? theme::kSurfaceRaised : theme::kSurface);
        p->setPen(QPen(row.active ? theme::kAccentMuted : theme::kLine, 1));
        p->drawPath(shape);

        const QRect r = option.rect;
        const int textX = r.left() + 56;
        // The "other" row gets only its icon and label, and returns before the signal, the marks
        // and the detail line.
        if (row.other) {
            p->drawPixmap(r.left() + 12, r.top() + (r.height() - 32) / 2, SvgPixmap(ImagePath(u"icon_other"), QSize(32, 32), dpr));
            p->setPen(theme::kText);
            p->setFont(UiFont(15));
            p->drawText(QRect(textX, r.top(), r.width() - 70, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        UiLabel(kStrOtherAp));
            p->restore();
            return;
        }
        const QString signal = ImagePath(QStringLiteral("signal_%1").arg(SignalLevel(row)));
        p->drawPixmap(r.left() + 20, r.top() + (r.height() - 36) / 2, SvgPixmap(signal, QSize(12, 36), dpr));

        // Marks on the right: the active pill, the saved mark.
        int right = r.right() - 12;
        // Each mark drawn moves `right` leftwards by its width plus a gap. The name and the detail
        // line are then bounded by it.
        if (row.active) {
            const QString text = UiLabel(kStrActive);
            p->setFont(UiFont(11, QFont::DemiBold));
            // The pill is as wide as its label plus 8 px on each side.
            const int w = p->fontMetrics().horizontalAdvance(text) + 16;
            const QRectF pill(right - w, r.top() + (r.height() - 20) / 2.0, w, 20);
            QPainterPath pillPath;
            pillPath.addRoundedRect(pill, 10, 10);
            p->fillPath(pillPath, theme::kAccentDeep);
            p->setPen(theme::kAccent);
            p->drawText(pill, Qt::AlignCenter, text);
            right -= w + 8;
        }
        if (row.saved) {
            p->drawPixmap(right - 16, r.top() + (r.height() - 16) / 2, SvgPixmap(ImagePath(u"mark_saved"), QSize(16, 16), dpr));
            right -= 24;
        }

        p->setFont(UiFont(15, QFont::DemiBold));
        p->setPen(row.active ? theme::kAccent : theme::kText);
        // The name gets whatever width the marks leave and is elided on the right to fit.
        const QRect nameRect(textX, r.top() + 8, right - textX - 6, 22);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(Q(row.ssid), Qt::ElideRight, nameRect.width()));

        // Under the name: the cipher with a lock for a secured network, the saved password.
        int x = textX;
        const int lineY = r.top() + 32;
        if (!IsOpenCipher(row.cipher)) {
            p->drawPixmap(x, lineY + 1, SvgPixmap(ImagePath(u"mark_lock"), QSize(14, 14), dpr));
            x += 18;
        }
        p->setFont(UiFont(12));
        p->setPen(theme::kTextMuted);
        // An empty cipher shows as NONE. A saved password shows as a fixed run of dots, never its
        // characters, and an unscanned row gets a trailing dash.
        QString detail = Q(row.cipher.empty() ? std::string("NONE") : row.cipher);
        if (!row.password.empty()) detail += QStringLiteral("   ") + UiLabel(kStrPassword) + QStringLiteral(" \u2022\u2022\u2022\u2022\u2022\u2022");
        if (!row.scanned) detail += QStringLiteral("   \u2014");
        p->drawText(QRect(x, lineY, right - x - 6, 16), Qt::AlignLeft | Qt::AlignVCenter, detail);
        p->restore();
    }

private:
    CListCloudAPCtrl* list_;
};

}  // namespace

// --- The list ------------------------------------------------------------------------------

CListCloudAPCtrl::CListCloudAPCtrl(QWidget* parent) : QListWidget(parent) {
    setObjectName("CListCloudAPCtrl");
    setItemDelegate(new CloudApDelegate(this));
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
}

// Rows are replaced and every item rebuilt, so each item's stored index matches rows_. Painting
// ignores the item text.
void CListCloudAPCtrl::SetRows(std::vector<CloudApRow> rows) {
    rows_ = std::move(rows);
    clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        auto* item = new QListWidgetItem(rows_[i].other ? UiLabel(kStrOtherAp) : Q(rows_[i].ssid), this);
        item->setData(kRowRole, static_cast<int>(i));
        item->setSizeHint(QSize(0, kTileHeight));
    }
}

// An out-of-range row or an unknown column gives an empty string.
QString CListCloudAPCtrl::ItemText(int row, int column) const {
    if (row < 0 || row >= RowCount()) return {};
    const CloudApRow& r = rows_[static_cast<size_t>(row)];
    auto yesNo = [](bool b) { return b ? QStringLiteral("YES") : QStringLiteral("NO"); };
    switch (column) {
        case kColumnSsid: return r.other ? UiLabel(kStrOtherAp) : Q(r.ssid);
        case kColumnPassword: return Q(r.password);
        case kColumnCipher: return Q(r.cipher);
        case kColumnRssi: return QString::number(r.rssi);
        case kColumnActive: return yesNo(r.active);
        case kColumnSaved: return yesNo(r.saved);
        case kColumnScanned: return yesNo(r.scanned);
    }
    return {};
}

// --- The page ----------------------------------------------------------------------------

CloudAPListDlg::CloudAPListDlg(QWidget* parent) : CPageBase("CloudAPListDlg", theme::kCloudPageFrame.size(), parent) {
    // Back asks the main window for the Setup page; without a host nothing is sent.
    auto* back = new CGdipButton(StateImages(u"back"), this);
    back->setObjectName("BackButton");
    back->move(10, 11);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (host_ != nullptr) host_->PostToMain(Message(UWM_SELECT_PAGE, kPageSetup));
    });
    QLabel* heading = AddHeading(UiLabel(kStrApList));
    heading->setGeometry(56, 10, width() - 140, 30);
    auto* picture = new QLabel(this);
    picture->setObjectName("CloudApPicture");
    picture->setPixmap(SvgPixmap(ImagePath(u"cloud_ap"), devicePixelRatioF()));
    picture->setGeometry(width() - 72, 4, 56, 40);
    list_ = new CListCloudAPCtrl(this);
    list_->setGeometry(12, 56, width() - 24, height() - 68);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        OnRowClicked(item->data(kRowRole).toInt());
    });
    // The list arrives as a posted message handled on this page's thread.
    OnMessage(UWM_CLOUD_AP_LIST_READY, [this](Message& m) { OnListReady(m); });
}

CloudAPListDlg::~CloudAPListDlg() = default;

void CloudAPListDlg::Attach(CSettingPage* settingPage) { settingPage_ = settingPage; }

// With a Setup page attached, its cloud record is edited in place. Otherwise the page's own record
// is used, which stays null until a list arrives.
CloudSetting* CloudAPListDlg::Cloud() const {
    return settingPage_ != nullptr ? settingPage_->Cloud() : ownCloud_.get();
}

void CloudAPListDlg::paintEvent(QPaintEvent*) {
    // Taller than the tab pages' frame in the window's background: the page draws its own.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(frame, kFrameFill);
    p.setPen(QPen(kFrameEdge, 1));
    p.drawPath(frame);
}

// Only shows the program causes start a read, not spontaneous ones from the window system. The
// chosen network is forgotten first.
void CloudAPListDlg::showEvent(QShowEvent* event) {
    CPageBase::showEvent(event);
    if (event->spontaneous()) return;
    chosen_.reset();
    workers_.StartGetScannedAPNCloudModeInfo();
}

// If the reader still had the waiting indicator up, the page takes it down here, since a retired
// run posts nothing more.
void CloudAPListDlg::hideEvent(QHideEvent* event) {
    CPageBase::hideEvent(event);
    if (event->spontaneous()) return;
    if (workers_.StopGetScannedAPNCloudModeInfo() && host_ != nullptr) host_->PostToMain(Message(UWM_WAITING_END));
}

// A message without a ScannedAps record is ignored. A missing scan still replaces the old one with
// null.
void CloudAPListDlg::OnListReady(Message& m) {
    auto* aps = dynamic_cast<ScannedAps*>(m.record.get());
    if (aps == nullptr) return;
    scan_ = std::move(aps->scan);
    // An existing record takes only the access points and STATUS. With no record yet, the whole
    // record goes to the attached Setup page, or is kept here when none is attached.
    if (aps->cloud) {
        if (CloudSetting* cloud = Cloud()) {
            // The access points come from the camera afresh; the accounts stay as the Setup
            // page holds them (its fields may carry what the user typed).
            cloud->aps = std::move(aps->cloud->aps);
            // apCount is kept equal to the list's length.
            cloud->apCount = static_cast<int32_t>(cloud->aps.size());
            cloud->STATUS = aps->cloud->STATUS;
        } else if (settingPage_ != nullptr) {
            settingPage_->AdoptCloud(std::move(aps->cloud));
        } else {
            ownCloud_ = std::move(aps->cloud);
        }
    }
    RebuildRows();
}

void CloudAPListDlg::RebuildRows() {
    const CloudSetting* cloud = Cloud();
    // A chosen network that is no longer among the cloud access points is dropped before the rows
    // are built.
    if (chosen_ && (cloud == nullptr || FindCloudAp(*cloud, *chosen_) == nullptr)) chosen_.reset();
    list_->SetRows(BuildCloudApRows(scan_.get(), cloud, chosen_ ? &*chosen_ : nullptr));
}

void CloudAPListDlg::OnRowClicked(int index) {
    if (index < 0 || index >= list_->RowCount()) return;
    // A copy, independent of the list's rows, which this handler ends by rebuilding.
    const CloudApRow row = list_->Rows()[static_cast<size_t>(index)];
    log("Selchange on item %d: %s", index, row.other ? "Other..." : row.ssid.c_str());
    CloudSetting* cloud = Cloud();
    if (cloud == nullptr) return;  // nothing to keep the change in
    const QString ssid = Q(row.ssid);
    if (row.other) {
        CAPSsidPassDlg dialog(this);
        // A cancelled dialog or an empty name changes nothing.
        if (RunDialog(dialog) != QDialog::Accepted || dialog.Ssid().isEmpty()) return;
        const std::string name = dialog.Ssid().toStdString();
        const std::string password = dialog.Password().toStdString();
        // A network the camera sees keeps its cipher; otherwise the pass phrase tells.
        std::string cipher = password.empty() ? "NONE" : "AES";
        // Example: a typed name that matches a scanned row takes that row's cipher, and the last
        // match wins. With no match, a password gives AES and none gives NONE.
        for (const CloudApRow& r : list_->Rows())
            if (r.scanned && r.ssid == name) cipher = r.cipher;
        SaveCloudAp(*cloud, name, password, cipher);
    } else if (row.active) {
        CAPForgetCancelDlg dialog(ssid, this);
        if (RunDialog(dialog) != kDialogDelete) return;
        ForgetCloudAp(*cloud, row.ssid);
    } else if (row.saved) {
        CAPOkForgetCancelDlg dialog(ssid, this);
        const int answer = RunDialog(dialog);
        if (answer == kDialogDelete) {
            ForgetCloudAp(*cloud, row.ssid);
        } else if (answer == QDialog::Accepted) {
            MakeCloudApActive(*cloud, row.ssid, row.password, row.cipher);
            chosen_ = row.ssid;
        }
    } else if (!IsOpenCipher(row.cipher)) {
        CAPPasswordDlg dialog(ssid, this);
        if (RunDialog(dialog) != QDialog::Accepted) return;
        MakeCloudApActive(*cloud, row.ssid, dialog.Password().toStdString(), row.cipher);
        chosen_ = row.ssid;
    } else {
        CAPOkCancelDlg dialog(ssid, this);
        if (RunDialog(dialog) != QDialog::Accepted) return;
        MakeCloudApActive(*cloud, row.ssid, "", row.cipher);
        chosen_ = row.ssid;
    }
    // The rows are rebuilt from the edited record. Cancelling on a saved row also reaches here,
    // with nothing changed.
    RebuildRows();
}

}  // namespace solvikar
