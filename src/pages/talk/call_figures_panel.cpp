/*
 * Builds the talk screen's side column and fills it from the session's models. LastHeardDelegate
 * rewrites each last-heard row as one line of text and colours it red while that member talks.
 * CallFiguresPanel lays the figures out as a caption/value grid whose rows follow fieldNames(),
 * and keeps each value label in a hash under its field name. It fills the labels from a
 * TransmissionFigures once at construction, using the last one, and again on each
 * transmissionEnded. Whether the body is shown is read from the settings store under kHiddenKey
 * and written back there.
 */
#include "call_figures_panel.h"

#include "last_heard_model.h"
#include "plain_label.h"
#include "settings_store.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// Shown for a figure that is unknown or does not apply, and the first text of every value label.
const QString kNone = QStringLiteral("—");

// Whole milliseconds, e.g. 350 gives "350 ms" in the source language.
QString millis(qint64 ms)
{
    //% "%1 ms"
    return qtTrId("poc_fig_ms").arg(ms);
}

// Milliseconds shown as seconds with one decimal: 1534 gives "1.5 s", 60000 gives "60.0 s".
QString seconds(qint64 ms)
{
    //% "%1 s"
    return qtTrId("poc_fig_s").arg(QString::number(ms / 1000.0, 'f', 1));
}

} // namespace

// Joins the display name, the start time as HH:mm:ss and either "talking now" or the duration,
// with two spaces between them, e.g. "<name>  14:02:07  3.2 s".
QString LastHeardDelegate::rowText(const QModelIndex &index)
{
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString at = index.data(LastHeardModel::StartedRole).toDateTime().toString(QStringLiteral("HH:mm:ss"));
    //% "talking now"
    const QString length = index.data(LastHeardModel::TalkingRole).toBool()
                               ? qtTrId("poc_talking_now")
                               : seconds(index.data(LastHeardModel::DurationRole).toLongLong());
    return name + QStringLiteral("  ") + at + QStringLiteral("  ") + length;
}

void LastHeardDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base call fills the option from the model first. The text is overwritten only
    // afterwards, because the base call would otherwise set it to the plain display role.
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = rowText(index);
    if (index.data(LastHeardModel::TalkingRole).toBool())
        option->palette.setColor(QPalette::Text, QColor(0xE5, 0x39, 0x35));
}

const QStringList &CallFiguresPanel::fieldNames()
{
    // Built once. Its order is the grid's row order and must match the captions list in the
    // constructor, which is indexed by the same position.
    static const QStringList names{QStringLiteral("who"),     QStringLiteral("access"),   QStringLiteral("duration"),
                                   QStringLiteral("packets"), QStringLiteral("bytes"),    QStringLiteral("jitter"),
                                   QStringLiteral("gaps"),    QStringLiteral("underruns")};
    return names;
}

CallFiguresPanel::CallFiguresPanel(CallFigures *figures, LastHeardModel *lastHeard, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("callFiguresPanel"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 12, 12, 12);
    col->setSpacing(6);

    //% "Last heard"
    auto *heardTitle = new QLabel(qtTrId("poc_last_heard"), this);
    heardTitle->setStyleSheet(QStringLiteral("font-weight: bold; color: #444444;"));
    col->addWidget(heardTitle);
    m_lastHeard = new QListView(this);
    m_lastHeard->setObjectName(QStringLiteral("lastHeard"));
    m_lastHeard->setModel(lastHeard);
    // The delegate is parented to the view, so it is deleted with it.
    m_lastHeard->setItemDelegate(new LastHeardDelegate(m_lastHeard));
    m_lastHeard->setFocusPolicy(Qt::NoFocus); // the screen keeps the keyboard for the space bar
    m_lastHeard->setSelectionMode(QAbstractItemView::NoSelection);
    m_lastHeard->setUniformItemSizes(true);
    m_lastHeard->setStyleSheet(QStringLiteral("QListView { border: 1px solid #E0E0E0; background: white; }"));
    // The list takes the spare height, and the figures below keep their natural size.
    col->addWidget(m_lastHeard, 1);

    auto *head = new QHBoxLayout;
    //% "Last transmission"
    auto *title = new QLabel(qtTrId("poc_fig_title"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #444444;"));
    head->addWidget(title, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("figuresToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setCursor(Qt::PointingHandCursor);
    // A click flips the present state through setFiguresShown, which also stores it.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setFiguresShown(!m_shown); });
    head->addWidget(m_toggle);
    col->addLayout(head);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("figuresBody"));
    auto *grid = new QGridLayout(m_body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    const QStringList captions{
        //% "Who"
        qtTrId("poc_fig_who"),
        //% "Access time"
        qtTrId("poc_fig_access"),
        //% "Duration"
        qtTrId("poc_fig_duration"),
        //% "Voice packets"
        qtTrId("poc_fig_packets"),
        //% "Voice bytes"
        qtTrId("poc_fig_bytes"),
        //% "Jitter"
        qtTrId("poc_fig_jitter"),
        //% "Gaps over 400 ms"
        qtTrId("poc_fig_gaps"),
        //% "Playback underruns"
        qtTrId("poc_fig_underruns"),
    };
    // Makes one caption and one value label per field. Each value is named figure_<field>, e.g.
    // figure_jitter, and is found later through m_values.
    for (int i = 0; i < fieldNames().size(); ++i) {
        auto *caption = new QLabel(captions.at(i), m_body);
        caption->setStyleSheet(QStringLiteral("color: #666666; font-size: 12px;"));
        auto *value = new PlainLabel(kNone, m_body);
        value->setObjectName(QStringLiteral("figure_") + fieldNames().at(i));
        value->setStyleSheet(QStringLiteral("font-size: 12px;"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, i, 0);
        grid->addWidget(value, i, 1);
        m_values.insert(fieldNames().at(i), value);
    }
    col->addWidget(m_body);

    // Only a stored "1" hides the body; any other value shows it.
    m_shown = SettingsStore::read(QString::fromLatin1(kHiddenKey)) != QStringLiteral("1");
    m_body->setVisible(m_shown);
    updateToggle();

    // Shows the figures of a transmission that ended before the panel existed. Later ones arrive
    // through the signal.
    if (const std::optional<TransmissionFigures> last = figures->last())
        showFigures(*last);
    connect(figures, &CallFigures::transmissionEnded, this, &CallFiguresPanel::showFigures);
}

QString CallFiguresPanel::value(const QString &field) const
{
    // An unknown field gives an empty string, not the dash.
    const QLabel *label = m_values.value(field);
    return label ? label->text() : QString();
}

void CallFiguresPanel::setFiguresShown(bool shown)
{
    m_shown = shown;
    m_body->setVisible(shown);
    // Stored inverted, as "hidden": "0" when shown, "1" when hidden.
    SettingsStore::write(QString::fromLatin1(kHiddenKey), shown ? QStringLiteral("0") : QStringLiteral("1"));
    updateToggle();
}

void CallFiguresPanel::updateToggle()
{
    //% "Hide figures"
    const QString hide = qtTrId("poc_fig_hide");
    //% "Show figures"
    const QString show = qtTrId("poc_fig_show");
    // The button names the action it will take, not the present state.
    m_toggle->setText(m_shown ? hide : show);
}

void CallFiguresPanel::showFigures(const TransmissionFigures &f)
{
    // Finds a value label by field name. Every name passed below is one of fieldNames().
    const auto set = [this](QStringView field, const QString &text) {
        m_values.value(field.toString())->setText(text);
    };
    // Falls back to the numeric uid only when there is no name and the uid is not zero. For
    // example, uid 1007 with no name gives "1007".
    const QString who = f.name.isEmpty() && f.uid != 0 ? QString::number(f.uid) : f.name;
    //% "sent"
    const QString sent = qtTrId("poc_fig_sent");
    //% "received"
    const QString received = qtTrId("poc_fig_received");
    // Direction suffix, giving e.g. "1007 (received)".
    const QString way = f.sent() ? sent : received;
    set(u"who", who + QStringLiteral(" (") + way + QStringLiteral(")"));
    set(u"access", f.accessMs ? millis(*f.accessMs) : kNone);
    set(u"duration", seconds(f.durationMs));
    set(u"packets", QString::number(f.packets));
    set(u"bytes", QString::number(f.bytes));
    set(u"jitter", f.jitterMs ? qtTrId("poc_fig_ms").arg(QString::number(*f.jitterMs, 'f', 1)) : kNone);
    // A sent transmission shows the dash for gaps and underruns, and the method stops here.
    if (f.sent()) {
        set(u"gaps", kNone);
        set(u"underruns", kNone);
        return;
    }
    // Three gaps with the longest at 620 ms give "3 (longest 620 ms)"; no gaps give just "0".
    QString gaps = QString::number(f.gaps);
    if (f.gaps > 0)
        //% "longest %1"
        gaps += QStringLiteral(" (") + qtTrId("poc_fig_longest").arg(millis(f.longestGapMs)) + QStringLiteral(")");
    set(u"gaps", gaps);
    set(u"underruns", QString::number(f.underruns));
}

} // namespace vorlink
