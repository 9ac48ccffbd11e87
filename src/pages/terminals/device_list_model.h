#pragma once
// The terminals of a list screen as a model: rows are appended a page at a time (one row insert
// per page), and a rename, a tick or a permission change touches one row (dataChanged for that
// row only). The filter proxy narrows the view to the rows whose name or IMEI holds a text.
// Thread: UI thread.

#include "records.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

namespace vorlink {

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UidRole = Qt::UserRole + 1,
        IccidRole,     // the terminal's IMEI
        SimIccidRole,  // POC_DEVICE::getIccid(): the SIM card number
        OnlineRole,
        NewRole,       // registered today (local date)
        SelectedRole,
        BroadcastRole, // funcBroadcast > 0
        AiRole,        // funcAi > 0
    };

    explicit DeviceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<POC_DEVICE> &devices() const { return m_devices; }
    const POC_DEVICE &at(int row) const { return m_devices.at(row); }

    // Appends a page in one row insert.
    void appendDevices(const QList<POC_DEVICE> &page);
    void clear();

    // The first row of the terminal, or -1.
    int rowOfUid(int uid) const;
    bool removeUid(int uid);
    // The first terminal with that uid takes the name.
    bool renameUid(int uid, const QString &name);

    void setSelected(int row, bool selected);
    void setAllSelected(bool selected);
    QList<POC_DEVICE> selectedDevices() const;
    int selectedCount() const;

    void setFuncBroadcast(int row, int value);

    // The local date (YYYY-MM-DD) that marks a terminal as new; rows change only when it does.
    void setToday(const QString &today);
    QString today() const { return m_today; }

private:
    void rowChanged(int row, const QList<int> &roles);

    QList<POC_DEVICE> m_devices;
    QString m_today;
};

// Rows whose name or IMEI contains the filter text (case-insensitive); all rows when it is empty.
class DeviceFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit DeviceFilterProxy(QObject *parent = nullptr);
    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
};

// The terminals as CSV (RFC 4180: CRLF line ends, every field quoted with inner quotes doubled),
// UTF-8 with a byte-order mark so that spreadsheets read names in any script. Columns: name,
// IMEI, online, registration date, broadcast permission; a header row first. A field beginning
// with = + - @ TAB or CR gets a leading apostrophe so that no spreadsheet evaluates it.
QByteArray devicesToCsv(const QList<POC_DEVICE> &devices);

} // namespace vorlink
