#pragma once
// CloudAPListDlg: the full-height page of the access points through which the camera can
// reach the cloud. Each show reads what the camera scans and its cloud list; a row opens
// the dialog its state calls for, and the changes go into the Setup page's cloud
// settings, which the next cloud save sends.

#include <QListWidget>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/page_base.h"
#include "settings/cloud_ap_rows.h"
#include "settings/setting_workers.h"
#include "settings/ui/page_worker_host.h"

namespace solvikar {

class CSettingPage;

// The list of CloudApRow: a tile per row with its signal, name, cipher and marks.
class CListCloudAPCtrl : public QListWidget {
    Q_OBJECT
public:
    // The row's texts as columns, for the log and tests.
    enum Column { kColumnSsid, kColumnPassword, kColumnCipher, kColumnRssi, kColumnActive, kColumnSaved, kColumnScanned };

    explicit CListCloudAPCtrl(QWidget* parent = nullptr);
    void SetRows(std::vector<CloudApRow> rows);
    const std::vector<CloudApRow>& Rows() const { return rows_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    QString ItemText(int row, int column) const;

private:
    std::vector<CloudApRow> rows_;
};

class CloudAPListDlg : public CPageBase {
    Q_OBJECT
public:
    explicit CloudAPListDlg(QWidget* parent = nullptr);
    ~CloudAPListDlg() override;

    // The page whose cloud settings this one edits (without one it keeps its own).
    void Attach(CSettingPage* settingPage);
    CListCloudAPCtrl* List() const { return list_; }
    // A click on a row: the dialog of its state, then the change.
    void OnRowClicked(int row);
    // The access point chosen on this visit, if any.
    const std::optional<std::string>& Chosen() const { return chosen_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CloudSetting* Cloud() const;
    void OnListReady(Message& m);
    void RebuildRows();

    CSettingPage* settingPage_ = nullptr;
    std::unique_ptr<CloudSetting> ownCloud_;
    std::unique_ptr<ScanApList> scan_;
    std::optional<std::string> chosen_;
    CListCloudAPCtrl* list_ = nullptr;
    PageWorkerHost workerHost_{*this, WindowId::CloudAp};
    SettingWorkers workers_{workerHost_};
};

}  // namespace solvikar
