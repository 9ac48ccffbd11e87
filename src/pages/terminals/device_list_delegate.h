#pragma once
// Paints one terminal row of DeviceListModel: the terminal icon (blue-grey when online), the name
// with the "new" badge for a terminal registered today, and on the right what the mode shows
// (the IMEI and an arrow; the IMEI and the tick; the permission check boxes; the SIM card number
// and an arrow). The first row has rounded top corners, the last rounded bottom corners, and
// rows are divided by thin lines. A click on the "Broadcasting" box is reported, not applied.
// Thread: UI thread.

#include <QStyledItemDelegate>

namespace vorlink {

class DeviceListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Mode { Browse, Select, EditPermissions, Renew };
    static constexpr int kRowHeight = 56;

    explicit DeviceListDelegate(QObject *parent = nullptr);

    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }
    // The "AI" box is shown for Chinese accounts only.
    void setShowAi(bool show) { m_showAi = show; }

    // Where the "Broadcasting" box of a row drawn in `rowRect` is (editing mode).
    QRect broadcastRect(const QRect &rowRect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void broadcastClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    static int checkBoxWidth(const QString &title, const QFont &font);

    Mode m_mode = Mode::Browse;
    bool m_showAi = false;
};

} // namespace vorlink
