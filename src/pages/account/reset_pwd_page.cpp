/*
 * Builds the change-password page inside the main window frame and drives it through
 * ResetPwdState. Three password fields, each 360 wide, sit under their captions. Each of the two
 * new-password fields has a mark label, which its change callback sets from ResetPwdState's static
 * checks. Submit hands all three texts to the state, which answers through its toast and changed
 * signals, and changed pops the page with 1. build() sets every text, and each mark keeps its last
 * verdict in a property so build() can redraw it in another language.
 */
#include "reset_pwd_page.h"

#include "account_logic.h"
#include "account_widgets.h"
#include "control_style.h"
#include "my_button.h"
#include "my_text_field.h"
#include "navigator.h"
#include "plain_label.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// The three fields and the submit button share this width, so their left edges and widths line up.
constexpr int kFieldWidth = 360;

MyTextField *passwordField(QWidget *parent, const QString &name)
{
    MyTextField *field = accountPasswordField(parent, kFieldWidth);
    field->setObjectName(name);
    return field;
}

// A caption, an optional smaller note and the red mark of a required field.
QHBoxLayout *caption(QWidget *parent, QLabel **title, QLabel **note)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    *title = new PlainLabel(parent);
    QFont f = (*title)->font();
    f.setPointSizeF(14);
    (*title)->setFont(f);
    row->addWidget(*title);
    // Passing nullptr for note leaves out the smaller text, as the original-password caption does.
    if (note) {
        *note = new PlainLabel(parent);
        (*note)->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(theme::grey.name()));
        row->addWidget(*note);
    }
    auto *star = new PlainLabel(QStringLiteral("*"), parent);
    star->setStyleSheet(QStringLiteral("color: %1;").arg(style::kRed.name()));
    row->addWidget(star);
    // The stretch keeps the caption, the note and the star packed at the left.
    row->addStretch(1);
    return row;
}

QLabel *markLabel(QWidget *parent, const QString &name)
{
    auto *mark = new PlainLabel(parent);
    mark->setObjectName(name);
    // The mark stays hidden until its field first reports a verdict.
    mark->setVisible(false);
    QFont f = mark->font();
    f.setPointSizeF(10);
    mark->setFont(f);
    return mark;
}

} // namespace

ResetPwdPage::ResetPwdPage(const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_state(new ResetPwdState(services.api, this))
{
    setObjectName(QStringLiteral("ResetPwdPage"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(8);

    col->addLayout(caption(body, &m_oldTitle, nullptr));
    m_old = passwordField(body, QStringLiteral("oldField"));
    col->addWidget(m_old, 0, Qt::AlignLeft);
    col->addSpacing(16);

    col->addLayout(caption(body, &m_newTitle, &m_newNote));
    m_new = passwordField(body, QStringLiteral("newField"));
    col->addWidget(m_new, 0, Qt::AlignLeft);
    m_newMark = markLabel(body, QStringLiteral("newMark"));
    col->addWidget(m_newMark);
    col->addSpacing(16);

    col->addLayout(caption(body, &m_confirmTitle, &m_confirmNote));
    m_confirm = passwordField(body, QStringLiteral("confirmField"));
    col->addWidget(m_confirm, 0, Qt::AlignLeft);
    m_confirmMark = markLabel(body, QStringLiteral("confirmMark"));
    col->addWidget(m_confirmMark);
    col->addSpacing(24);

    m_submit = new MyButton({.width = kFieldWidth, .height = 44}, body);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    col->addWidget(m_submit, 0, Qt::AlignLeft);
    col->addStretch(1);

    // Each mark follows its own field.
    m_new->setOnChanged([this](const QString &text) { showMark(m_newMark, ResetPwdState::newMark(text)); });
    m_confirm->setOnChanged([this](const QString &text) {
        // The confirmation is judged against the new field's current text.
        showMark(m_confirmMark, ResetPwdState::confirmMark(text, m_new->text()));
    });
    connect(m_submit, &QAbstractButton::clicked, this, [this] {
        m_state->submit(m_old->text(), m_new->text(), m_confirm->text());
    });
    // The state chooses how long each toast stays on screen.
    connect(m_state, &ResetPwdState::toast, this, [](const QString &message, double seconds) { Toast::show(message, seconds); });
    connect(m_state, &ResetPwdState::changed, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->pop(1);
    });

    setShowBack(true);
    setBody(body);
    // build() sets all the texts now; both marks have no verdict yet, so retranslateMark keeps
    // them hidden.
    build();
    m_old->lineEdit()->setFocus();
}

void ResetPwdPage::build()
{
    //% "Change Password"
    setTitle(qtTrId("change_pwd"));
    //% "Original password:"
    m_oldTitle->setText(qtTrId("setpwd_1"));
    //% "New passowrd:"
    m_newTitle->setText(qtTrId("setpwd_2"));
    //% "Password confirmed:"
    m_confirmTitle->setText(qtTrId("setpwd_3"));
    //% "6~16 letters and numbers"
    m_newNote->setText(qtTrId("setpwd_4"));
    m_confirmNote->setText(qtTrId("setpwd_4"));
    //% "Submit"
    m_submit->setTitle(qtTrId("submit"));
    // The marks keep what their own field last gave; only their words follow the language.
    retranslateMark(m_newMark);
    retranslateMark(m_confirmMark);
}

void ResetPwdPage::showMark(QLabel *mark, std::optional<bool> valid)
{
    // The verdict is stored in the label's "valid" property so retranslateMark can redraw it
    // later: true, false, or an invalid QVariant for nullopt, which also hides the mark.
    mark->setProperty("valid", valid ? QVariant(*valid) : QVariant());
    mark->setVisible(valid.has_value());
    if (!valid)
        return;
    if (*valid) {
        //% "Valid"
        mark->setText(qtTrId("valid"));
    } else {
        //% "Invalid"
        mark->setText(qtTrId("invalid"));
    }
    // The text is green for Valid and the control kit's red for Invalid.
    mark->setStyleSheet(QStringLiteral("color: %1;").arg((*valid ? theme::green : style::kRed).name()));
}

void ResetPwdPage::retranslateMark(QLabel *mark)
{
    const QVariant valid = mark->property("valid");
    // An invalid property, as on a mark that never got a verdict, maps back to nullopt and keeps
    // the mark hidden; a stored false redraws "Invalid" in the current language.
    showMark(mark, valid.isValid() ? std::optional<bool>(valid.toBool()) : std::nullopt);
}

} // namespace vorlink
