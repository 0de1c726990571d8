#pragma once
// The camera access-point list of the connection screen. Every row keeps six text columns
// (what the scanner found) and is shown as one picture tile of 350 x 64 composed from them:
// icon, network name, "Connected" or "Available", and signal bars.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QListWidget>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <array>

namespace solvikar {

class CListCameraAPCtrl : public QListWidget {
    Q_OBJECT

public:
    enum Column {
        kColumnSsid,
        kColumnPassword,
        kColumnRssi,       // signal quality 0-100, in decimal
        kColumnConnected,  // "YES" or "NO", as are the two below
        kColumnCameraAp,
        kColumnSecured,
        kColumnCount
    };
    struct ColumnInfo {
        const char* header;
        int width;
    };
    static constexpr std::array<ColumnInfo, kColumnCount> kColumns{{
        {"Ssid", 125}, {"Password", 125}, {"Rssi", 75},
        {"Connected", 125}, {"CameraAP", 75}, {"Secured", 75},
    }};

    static constexpr QSize kTileSize{350, 64};
    static constexpr QPoint kBarsPos{328, 5};     // signal bars, 18 x 54
    static constexpr QRect kIconRect{14, 11, 42, 42};
    static constexpr QRect kSsidRect{64, 4, 258, 32};
    static constexpr QRect kStatusRect{64, 37, 258, 14};

    // What a row's tile shows, worked out from its texts.
    struct TileLook {
        int barLevel = 0;         // 0-4
        bool cameraIcon = false;  // otherwise the icon of an ordinary network
        QColor textColour;
        QString ssid;             // as drawn: cut with an ellipsis to fit kSsidRect
        QString status;           // "Connected" or "Available"
    };

    explicit CListCameraAPCtrl(QWidget* parent = nullptr);

    // Black background, one full-row selection, no labels of its own, the fonts of the
    // tiles. The owner places and sizes the list (386 x 278) first.
    void Init();

    void DeleteAllItems();
    // Appends a row; returns its index.
    int InsertRow(const QString& ssid, const QString& password, int quality, bool connected,
                  bool cameraAp, bool secured);
    // False for a row or column that does not exist.
    bool SetItemText(int row, int column, const QString& text);
    // Empty for a row or column that does not exist.
    QString ItemText(int row, int column) const;
    int RowCount() const { return count(); }

    // Composes the tiles of rows 0 to rowCount - 1 (at most every row), in order, into a new
    // image list: row i's tile is image 2i and its selected look image 2i + 1.
    void RebuildTiles(int rowCount);
    void RemoveAllImages();
    int ImageCount() const { return static_cast<int>(m_images.size()); }
    QImage Image(int index) const;  // null when out of range
    QImage Tile(int row) const { return Image(2 * row); }

    // Quality above 90 gives level 4, above 80 level 3, above 70 level 2, above 60 level 1.
    static int BarLevel(int quality);
    TileLook LookOf(int row) const;

signals:
    // A double click on a row; never for one on the empty space of the list.
    void rowDoubleClicked(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Parts {
        qreal dpr = 0;
        QImage background;
        QImage frame;
        QImage frameSelected;
        std::array<QImage, 5> bars;
        QImage cameraIcon;
        QImage otherIcon;
    };

    void LoadParts(qreal dpr);
    QImage ComposeTile(const TileLook& look, bool selected) const;

    QFont m_ssidFont;
    QFont m_statusFont;
    Parts m_parts;
    QVector<QImage> m_images;
};

}  // namespace solvikar
