/*
 * Builds the registration screen on AccountPlainPage and forwards its input to RegAccountState.
 * Fields for the e-mail, two passwords and a name come first, then a row with a country box and a
 * time-zone box that open wheel pickers in bottom sheets. The state holds the choices and the
 * country list: its changed and countriesChanged signals repaint both boxes through showChoices,
 * its toast signal shows messages, and registered closes the screen. Sign up passes the four raw
 * texts to the state; the page does no checking of its own.
 */
#include "reg_account_page.h"

#include "account_logic.h"
#include "bottom_sheet.h"
#include "control_style.h"
#include "my_button.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "plain_label.h"
#include "pressable.h"
#include "rounded_panel.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// A tappable box with a thin outline; `*panel` is what goes into the layout.
MyClickable *choiceBox(QWidget *content, const QString &name, QWidget *parent, QWidget **panel)
{
    // The outline panel draws the rounded border; the 1-pixel layout margins keep the clickable
    // inside it, so the pressed colour does not cover the border.
    auto *outline = new RoundedPanel(6, Qt::white, parent);
    outline->setBorderColor(theme::divider);
    auto *layout = new QHBoxLayout(outline);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *box = new MyClickable(content, Qt::transparent, style::kPressed, outline);
    box->setObjectName(name);
    box->setCursor(Qt::PointingHandCursor);
    box->setMinimumHeight(42);
    // Horizontal margins of 12 keep the box's text off the outline.
    content->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(box);
    *panel = outline;
    // The caller lays out *panel, the outline, rather than the returned clickable, so the border
    // appears around the box.
    return box;
}

} // namespace

RegAccountPage::RegAccountPage(const Services &services, QWidget *parent)
    : AccountPlainPage(parent)
    , m_state(new RegAccountState(services.countries, services.api, this))
{
    setObjectName(QStringLiteral("RegAccountPage"));
    QWidget *col = columnWidget();

    m_email = accountEmailField(col);
    m_email->setObjectName(QStringLiteral("emailField"));
    column()->addLayout(iconRow(col, QStringLiteral("images/about.png"), m_email));
    m_password = accountPasswordField(col);
    m_password->setObjectName(QStringLiteral("passwordField"));
    column()->addLayout(iconRow(col, QStringLiteral("images/pwd.png"), m_password));
    m_password2 = accountPasswordField(col);
    m_password2->setObjectName(QStringLiteral("password2Field"));
    column()->addLayout(iconRow(col, QStringLiteral("images/pwd.png"), m_password2));
    // 32 characters and 32 width units, an ideograph counting two.
    m_name = new MyTextField({.width = MyTextField::kInfiniteWidth,
                              .maxLength = 32,
                              .limitedChineseWordsLength = 16,
                              .showCountTip = true,
                              .hasClear = true},
                             col);
    m_name->setObjectName(QStringLiteral("nameField"));
    column()->addLayout(iconRow(col, QStringLiteral("images/owner.png"), m_name));

    auto *choices = new QHBoxLayout;
    choices->setSpacing(12);
    m_countryLabel = new PlainLabel(col);
    m_countryLabel->setObjectName(QStringLiteral("countryTitle"));
    QWidget *countryPanel = nullptr;
    m_countryBox = choiceBox(m_countryLabel, QStringLiteral("countryBox"), col, &countryPanel);
    auto *zone = new QWidget(col);
    auto *zoneRow = new QHBoxLayout(zone);
    zoneRow->setSpacing(6);
    m_gmtLabel = new PlainLabel(zone);
    m_gmtLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(theme::grey.name()));
    m_timeZoneLabel = new PlainLabel(zone);
    m_timeZoneLabel->setObjectName(QStringLiteral("timeZone"));
    zoneRow->addWidget(m_gmtLabel);
    zoneRow->addWidget(m_timeZoneLabel, 1);
    QWidget *zonePanel = nullptr;
    m_timeZoneBox = choiceBox(zone, QStringLiteral("timeZoneBox"), col, &zonePanel);
    choices->addSpacing(32); // under the fields, past their icons
    // The stretch factors give the country box three fifths and the time-zone box two fifths of
    // the width they share.
    choices->addWidget(countryPanel, 3);
    choices->addWidget(zonePanel, 2);
    column()->addLayout(choices);

    m_note = new PlainLabel(col);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(theme::grey.name()));
    // A left margin of 32 lines the note up with the fields, past the 20-wide icon and the spacing
    // of 12 set by iconRow.
    m_note->setContentsMargins(32, 0, 0, 0);
    column()->addWidget(m_note);

    m_signUp = new MyButton({.height = 44}, col);
    m_signUp->setObjectName(QStringLiteral("signUpButton"));
    column()->addWidget(m_signUp);
    column()->addStretch(1);

    connect(m_countryBox, &Pressable::tapped, this, [this] { pickCountry(); });
    connect(m_timeZoneBox, &Pressable::tapped, this, [this] { pickTimeZone(); });
    connect(m_signUp, &QAbstractButton::clicked, this, [this] {
        m_state->signUp(m_email->text(), m_password->text(), m_password2->text(), m_name->text());
    });
    // Both a new choice and a newly loaded country list can change what the boxes show.
    connect(m_state, &RegAccountState::changed, this, [this] { showChoices(); });
    connect(m_state, &RegAccountState::countriesChanged, this, [this] { showChoices(); });
    connect(m_state, &RegAccountState::toast, this, [](const QString &message) {
        Toast::show(message, Toast::kDefaultSeconds, 0.0);
    });
    // Once the service accepts the registration, the screen pops back to the one that opened it.
    connect(m_state, &RegAccountState::registered, this, [] { close(); });

    // retranslate also paints the boxes through showChoices, so they show the state's current
    // titles before loadCountries is called.
    retranslate();
    m_state->loadCountries();
    m_email->lineEdit()->setFocus();
}

void RegAccountPage::retranslate()
{
    //% "Create new account"
    appBar()->setTitle(qtTrId("create_new_acct"));
    //% "Email"
    m_email->lineEdit()->setPlaceholderText(qtTrId("email"));
    //% "Password"
    m_password->lineEdit()->setPlaceholderText(qtTrId("password"));
    m_password2->lineEdit()->setPlaceholderText(qtTrId("password"));
    //% "Name"
    m_name->lineEdit()->setPlaceholderText(qtTrId("nickname"));
    //% "GMT:"
    m_gmtLabel->setText(qtTrId("timezone"));
    //% "Please select the country or region to use. If there is no corresponding country, please select the region to which you belong."
    m_note->setText(qtTrId("sel_country"));
    //% "Sign up"
    m_signUp->setTitle(qtTrId("signup"));
    // The boxes are repainted as well, so a language change also reaches the texts that
    // countryTitle and timeZone return.
    showChoices();
}

void RegAccountPage::showChoices()
{
    m_countryLabel->setText(m_state->countryTitle());
    // The label is black once the state reports a country, and grey until then.
    m_countryLabel->setStyleSheet(QStringLiteral("color: %1;").arg(m_state->hasCountry() ? QStringLiteral("black") : theme::grey.name()));
    m_timeZoneLabel->setText(m_state->timeZone());
}

QCoro::Task<void> RegAccountPage::pickCountry()
{
    // The sheet stays open across the await, and the page or the state may be destroyed before the
    // wheel reports an index or the sheet closes, so each is checked through a QPointer before
    // use.
    QPointer<RegAccountPage> self(this);
    QPointer<RegAccountState> state(m_state);
    QCoro::Task<void> sheet = BottomSheet::showWheelPicker(this, m_state->countryTitles(), m_state->countryStartIndex(),
                                                           [state](int index) {
                                                               // Applies the index the wheel reports, and skips it
                                                               // if the state no longer exists.
                                                               if (state)
                                                                   state->selectCountry(index);
                                                           });
    co_await sheet;
    // countrySheetClosed runs only after the sheet has closed, and only while the page still
    // exists.
    if (self)
        m_state->countrySheetClosed();
}

QCoro::Task<void> RegAccountPage::pickTimeZone()
{
    QPointer<RegAccountState> state(m_state);
    // The time zones come from a static list on the state class, not from the loaded countries.
    QCoro::Task<void> sheet = BottomSheet::showWheelPicker(this, RegAccountState::timeZones(), m_state->timeZoneStartIndex(),
                                                           [state](int index) {
                                                               if (state)
                                                                   state->selectTimeZone(index);
                                                           });
    co_await sheet;
}

} // namespace vorlink
