/*
 * Builds a scrolling detail screen whose rows come from setRows, with the load placeholder above a
 * box of row widgets. setRows discards every earlier row widget and rebuilds from the new list,
 * keeping m_rows and m_rowWidgets aligned by index for rowWidget. build refreshes the translated
 * title and shows the rows only after a successful load. updateBottomBar asks the subclass for a
 * bar only when none exists and drops it when showBottomBar is false.
 */
#include "something_detail_page.h"
#include "control_style.h"

#include "assets.h"
#include "manager.h"
#include "plain_label.h"
#include "pressable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlink {

namespace {

const QColor kRowBackground(0xF5, 0xF5, 0xF5);
const QColor kRowPressed(0xEB, 0xEB, 0xEB);
const QColor kIconTint(0x60, 0x7D, 0x8B); // blue-grey

} // namespace

SomethingDetailPage::SomethingDetailPage(const QString &titleKey, QWidget *parent)
    : BasePageWidgetState(parent), m_titleKey(titleKey)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(0);
    col->addWidget(loadWidget());
    m_rowsBox = new QWidget(inner);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    col->addWidget(m_rowsBox);
    col->addStretch(1);
    scroll->setWidget(inner);
    setShowBack(true);
    setBody(scroll);
}

QWidget *SomethingDetailPage::rowWidget(int index) const
{
    // Any out-of-range index, negative included, gives nullptr.
    return index >= 0 && index < m_rowWidgets.size() ? m_rowWidgets.at(index) : nullptr;
}

void SomethingDetailPage::setRows(QList<TEMP_LIST_ELEMENT> rows)
{
    // Old rows are deleted directly, which also takes them out of the layout, before the new list
    // is built.
    for (QWidget *w : std::as_const(m_rowWidgets))
        delete w;
    m_rowWidgets.clear();
    m_rows = std::move(rows);
    for (int i = 0; i < m_rows.size(); ++i) {
        const TEMP_LIST_ELEMENT &e = m_rows.at(i);
        QWidget *w = nullptr;
        if (e.label.isEmpty()) {
            w = new QWidget(m_rowsBox);
            w->setFixedHeight(12);
        } else {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(16, 0, 16, 0);
            auto *label = new PlainLabel(e.label, content);
            label->setObjectName(QStringLiteral("label"));
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            row->addWidget(label, 1);
            if (e.value) {
                auto *value = new PlainLabel(*e.value, content);
                value->setObjectName(QStringLiteral("value"));
                // A missing colour falls back to the theme's subtitle grey. The chosen colour is
                // also stored on the widget so it can be read back without parsing the style
                // sheet.
                const QColor c = e.valueColor.value_or(theme::rowSubtitle);
                value->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(c.name(QColor::HexArgb)));
                value->setProperty("valueColor", c);
                row->addWidget(value);
            } else if (!e.icon.isEmpty()) {
                auto *icon = new PlainLabel(content);
                icon->setObjectName(QStringLiteral("icon"));
                icon->setProperty("image", e.icon);
                icon->setPixmap(assetPixmap(e.icon, QSize(18, 18), kIconTint, devicePixelRatioF()));
                row->addWidget(icon);
            }
            // Without an action the pressed colour equals the background, so the row gives no
            // press feedback.
            auto *box = new MyClickable(content, kRowBackground, e.action ? kRowPressed : kRowBackground, m_rowsBox);
            box->setFixedHeight(48);
            if (e.action) {
                box->setCursor(Qt::PointingHandCursor);
                // The tap handler holds its own copy of the action and does not read m_rows.
                auto action = e.action;
                box->setOnTap([action] { action(); });
            }
            w = box;
        }
        // Names go by position, spacers included: the third entry is detailRow2 whatever it holds.
        w->setObjectName(QStringLiteral("detailRow%1").arg(i));
        m_rowsLayout->addWidget(w);
        m_rowWidgets.append(w);
    }
}

void SomethingDetailPage::build()
{
    // The title key is translated at every build, so the title follows the current language.
    setTitle(qtTrId(m_titleKey.toUtf8().constData()));
    updateLoadWidget();
    m_rowsBox->setVisible(loadState() == DL::SUCCESS);
}

void SomethingDetailPage::updateBottomBar()
{
    // An existing bar is kept, so buildBottomBar runs only while no bar is present.
    if (!showBottomBar())
        setBottomBar(nullptr);
    else if (!bottomBar())
        setBottomBar(buildBottomBar());
}

} // namespace vorlink
