/*
 * Holds the loaded terminals as a flat list model and exposes each field through roles. Pages are
 * appended, rows are found by uid for renaming and removal, and selection and broadcasting flags
 * change in place, with dataChanged limited to the affected role. DeviceFilterProxy sits on top
 * and matches a trimmed text against the name or the IMEI. devicesToCsv writes terminals as quoted
 * CSV under a translated header line.
 */
#include "device_list_model.h"

namespace vorlink {

DeviceListModel::DeviceListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};
    const POC_DEVICE &d = m_devices.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return d.name;
    case UidRole:
        return d.uid;
    case IccidRole:
        return d.iccid;
    case SimIccidRole:
        return d.getIccid();
    case OnlineRole:
        return d.online;
    case NewRole:
        // A terminal is new when its registration date text equals the model's today text; with no
        // today set, no row is new.
        return !m_today.isEmpty() && d.regTime.value_or(QString()) == m_today;
    case SelectedRole:
        return d.selected;
    case BroadcastRole:
        // The flags are ints, and any positive value counts as on.
        return d.funcBroadcast > 0;
    case AiRole:
        return d.funcAi > 0;
    default:
        return {};
    }
}

void DeviceListModel::appendDevices(const QList<POC_DEVICE> &page)
{
    if (page.isEmpty())
        return;
    const int first = int(m_devices.size());
    // Rows first to first+n-1 are announced: 20 rows plus a page of 10 inserts rows 20 to 29. An
    // empty page has returned already, since the range would end before it starts.
    beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
    m_devices.append(page);
    endInsertRows();
}

void DeviceListModel::clear()
{
    // An empty model is not reset, so views are not reset for nothing.
    if (m_devices.isEmpty())
        return;
    beginResetModel();
    m_devices.clear();
    endResetModel();
}

int DeviceListModel::rowOfUid(int uid) const
{
    // Linear search; if uids repeat, the first row with the uid wins, so removeUid and renameUid
    // touch only that row.
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).uid == uid)
            return i;
    }
    return -1;
}

bool DeviceListModel::removeUid(int uid)
{
    const int row = rowOfUid(uid);
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_devices.removeAt(row);
    endRemoveRows();
    return true;
}

bool DeviceListModel::renameUid(int uid, const QString &name)
{
    const int row = rowOfUid(uid);
    if (row < 0)
        return false;
    m_devices[row].name = name;
    // Only the display role is announced, since the name is the only field changed.
    rowChanged(row, {Qt::DisplayRole});
    return true;
}

void DeviceListModel::setSelected(int row, bool selected)
{
    // Out-of-range rows and unchanged values emit nothing, so setAllSelected signals only the rows
    // that actually flip.
    if (row < 0 || row >= m_devices.size() || m_devices.at(row).selected == selected)
        return;
    m_devices[row].selected = selected;
    rowChanged(row, {SelectedRole});
}

void DeviceListModel::setAllSelected(bool selected)
{
    for (int i = 0; i < m_devices.size(); ++i)
        setSelected(i, selected);
}

QList<POC_DEVICE> DeviceListModel::selectedDevices() const
{
    QList<POC_DEVICE> out;
    for (const POC_DEVICE &d : m_devices) {
        if (d.selected)
            out.append(d);
    }
    return out;
}

int DeviceListModel::selectedCount() const
{
    return int(std::count_if(m_devices.cbegin(), m_devices.cend(), [](const POC_DEVICE &d) { return d.selected; }));
}

void DeviceListModel::setFuncBroadcast(int row, int value)
{
    if (row < 0 || row >= m_devices.size() || m_devices.at(row).funcBroadcast == value)
        return;
    m_devices[row].funcBroadcast = value;
    rowChanged(row, {BroadcastRole});
}

void DeviceListModel::setToday(const QString &today)
{
    if (today == m_today)
        return;
    m_today = today;
    // The date change may alter NewRole for every row, so the whole range is announced at once.
    if (!m_devices.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_devices.size()) - 1), {NewRole});
}

void DeviceListModel::rowChanged(int row, const QList<int> &roles)
{
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, roles);
}

DeviceFilterProxy::DeviceFilterProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void DeviceFilterProxy::setFilterText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The comparison uses the trimmed text, so changing only surrounding spaces triggers no
    // refilter.
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateRowsFilter();
}

bool DeviceFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QModelIndex i = sourceModel()->index(sourceRow, 0, sourceParent);
    // Case-insensitive substring match on the name or the IMEI; an empty filter has already
    // accepted every row.
    return i.data(Qt::DisplayRole).toString().contains(m_text, Qt::CaseInsensitive)
        || i.data(DeviceListModel::IccidRole).toString().contains(m_text, Qt::CaseInsensitive);
}

namespace {

// Names come from the service and from whoever named the terminal: a cell that begins like a
// formula would be evaluated by a spreadsheet, so it starts with an apostrophe, which spreadsheets
// read as "text follows" and do not show.
bool looksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r': return true;
    default: return false;
    }
}

QString csvField(const QString &text)
{
    // The apostrophe goes in before quotes are doubled, and every field is wrapped in double
    // quotes, so a"b becomes "a""b".
    QString quoted = looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray devicesToCsv(const QList<POC_DEVICE> &devices)
{
    const QString crlf = QStringLiteral("\r\n");
    //% "IMEI"
    const QString imei = qtTrId("dev_csv_imei");
    //% "Name"
    QString text = csvField(qtTrId("name")) + QLatin1Char(',') + csvField(imei) + QLatin1Char(',')
        //% "Online"
        + csvField(qtTrId("online")) + QLatin1Char(',')
        //% "Registration Date"
        + csvField(qtTrId("regdate")) + QLatin1Char(',')
        //% "Broadcasting"
        + csvField(qtTrId("broadcast")) + crlf;
    //% "Yes"
    const QString yes = qtTrId("dev_csv_yes");
    //% "No"
    const QString no = qtTrId("dev_csv_no");
    // One CRLF-terminated line per terminal, in the given order; a missing registration date
    // becomes an empty field.
    for (const POC_DEVICE &d : devices) {
        text += csvField(d.name) + QLatin1Char(',') + csvField(d.iccid) + QLatin1Char(',') + csvField(d.online ? yes : no)
            + QLatin1Char(',') + csvField(d.regTime.value_or(QString())) + QLatin1Char(',')
            + csvField(d.funcBroadcast > 0 ? yes : no) + crlf;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace vorlink
