/*
 * Builds the Settings row that switches the talk-at-once preference: a clickable white row
 * wrapping an outlined panel that holds an icon, a title with a grey note under it, and a check
 * box. A tap flips the stored value through TalkPreferences. The box follows the preference's
 * change signal rather than the tap, so a change made anywhere shows here too. Texts come from
 * retranslate, once at construction and again on each language change.
 */
#include "talk_at_once_row.h"

#include "assets.h"
#include "my_check_box.h"
#include "plain_label.h"
#include "rounded_panel.h"
#include "talk_preferences.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// Made before the row exists, because the row's base class takes it as its child: a transparent
// fill with a subtle border, radius 6 to match the row's setRadius(6).
RoundedPanel *outlinePanel()
{
    auto *outline = new RoundedPanel(6, Qt::transparent);
    outline->setBorderColor(theme::subtleBorder);
    return outline;
}

} // namespace

TalkAtOnceRow::TalkAtOnceRow(QWidget *parent)
    : MyClickable(outlinePanel(), Qt::white, theme::pressed, parent)
{
    setObjectName(QStringLiteral("settingRow"));
    setProperty("key", QStringLiteral("talk_at_once"));
    setRadius(6);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    // The layout goes on the child panel, so every widget below sits inside the outline.
    QWidget *outline = child();
    auto *h = new QHBoxLayout(outline);
    h->setContentsMargins(16, 0, 12, 0);
    auto *image = new PlainLabel(outline);
    image->setPixmap(
        assetPixmap(QStringLiteral("images/speak.png"), QSize(20, 20), theme::primary, devicePixelRatioF()));
    h->addWidget(image);
    h->addSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title = new PlainLabel(outline);
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    m_title->setFont(tf);
    texts->addWidget(m_title);
    m_note = new PlainLabel(outline);
    m_note->setObjectName(QStringLiteral("note"));
    QFont nf = m_note->font();
    nf.setPixelSize(12);
    m_note->setFont(nf);
    m_note->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.54);"));
    texts->addWidget(m_note);
    h->addLayout(texts, 1);
    // The box starts from the stored value; after that only the talkAtOnceChanged connection below
    // changes it.
    m_box = new MyCheckBox(QString(), TalkPreferences::talkAtOnce(), outline);
    m_box->setObjectName(QStringLiteral("talkAtOnceBox"));
    // The row takes the tap; the box only shows the state.
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(m_box);

    // Reads the stored value and writes its inverse without touching the box, which is then ticked
    // by the change signal.
    setOnTap([] { TalkPreferences::setTalkAtOnce(!TalkPreferences::talkAtOnce()); });
    connect(TalkPreferences::instance(), &TalkPreferences::talkAtOnceChanged, m_box, &MyCheckBox::setChecked);
    retranslate();
}

void TalkAtOnceRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    MyClickable::changeEvent(event);
}

void TalkAtOnceRow::retranslate()
{
    //% "Talk at once"
    m_title->setText(qtTrId("talk_at_once"));
    //% "Your voice is kept from the press and sent when the floor is granted: no lost first words."
    m_note->setText(qtTrId("talk_at_once_note"));
}

} // namespace vorlink
