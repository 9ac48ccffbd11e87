#include "first_start_page.h"

#include "centred_column.h"
#include "first_start.h"
#include "my_button.h"
#include "plain_label.h"
#include "progress_indicator.h"
#include "theme.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlink {

namespace {

const QString kDialogName = QStringLiteral("deploymentFileDialog");

PlainLabel *textLabel(QWidget *parent, const QString &name, int pixelSize, const QColor &color)
{
    auto *label = plainTextLabel(QString(), pixelSize, color, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

FirstStartPage::FirstStartPage(FirstStart *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("FirstStartPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *col = addCentredColumn(outer, 0);
    auto *column = col->parentWidget();
    col->setContentsMargins(0, 48, 0, 40);
    col->setSpacing(12);
    // The sign-in screen's logo, so that the two screens read as one product.
    auto *logo = bigLogo(column, devicePixelRatioF());
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(8);

    m_title = textLabel(column, QStringLiteral("firstStartTitle"), 24, theme::text);
    m_title->setAlignment(Qt::AlignHCenter);
    QFont tf = m_title->font();
    tf.setBold(true);
    m_title->setFont(tf);
    col->addWidget(m_title);
    m_intro = textLabel(column, QStringLiteral("firstStartIntro"), 15, theme::rowSubtitle);
    m_intro->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_intro);
    col->addSpacing(16);

    m_open = new MyButton({.height = 44}, column);
    m_open->setObjectName(QStringLiteral("openDeploymentButton"));
    connect(m_open, &QAbstractButton::clicked, this, [this] { chooseFile(); });
    col->addWidget(m_open);
    m_openNote = textLabel(column, QStringLiteral("openDeploymentNote"), 13, theme::rowSubtitle);
    col->addWidget(m_openNote);
    col->addSpacing(12);

    m_demo = new MyButton({.color = theme::green, .height = 44}, column);
    m_demo->setObjectName(QStringLiteral("tryDemoButton"));
    connect(m_demo, &QAbstractButton::clicked, this, [this] { m_model->tryDemo(); });
    col->addWidget(m_demo);
    m_demoNote = textLabel(column, QStringLiteral("tryDemoNote"), 13, theme::rowSubtitle);
    col->addWidget(m_demoNote);
    col->addSpacing(8);

    m_busy = new QWidget(column);
    m_busy->setObjectName(QStringLiteral("demoStarting"));
    auto *busyRow = new QHBoxLayout(m_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(10);
    m_spinner = new ProgressIndicator(theme::primary, 9, m_busy);
    m_busyText = textLabel(m_busy, QStringLiteral("demoStartingText"), 14, theme::text);
    m_busyText->setWordWrap(false); // one short line beside the indicator
    busyRow->addStretch(1);
    busyRow->addWidget(m_spinner);
    busyRow->addWidget(m_busyText);
    busyRow->addStretch(1);
    col->addWidget(m_busy);

    m_error = textLabel(column, QStringLiteral("firstStartError"), 14, theme::red);
    // The detail (a file's fault, what the service said) may be worth copying into a question.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(m_error);

    col->addStretch(1);
    m_quit = new QLabel(column);
    m_quit->setObjectName(QStringLiteral("quitLink"));
    m_quit->setTextFormat(Qt::RichText);
    m_quit->setCursor(Qt::PointingHandCursor);
    m_quit->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_quit, &QLabel::linkActivated, this, [this] { window()->close(); });
    col->addWidget(m_quit, 0, Qt::AlignHCenter);

    connect(m_model, &FirstStart::changed, this, [this] { refresh(); });
    retranslate();
}

QFileDialog *FirstStartPage::fileDialog() const
{
    return window()->findChild<QFileDialog *>(kDialogName);
}

void FirstStartPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void FirstStartPage::retranslate()
{
    //% "Welcome to VorLink"
    m_title->setText(qtTrId("first_title"));
    //% "No deployment settings were found on this computer: they tell the console where its service is."
    m_intro->setText(qtTrId("first_intro"));
    //% "Open a deployment file…"
    m_open->setTitle(qtTrId("first_open"));
    //% "Choose the file you received from your service provider. It is kept for the next start."
    m_openNote->setText(qtTrId("first_open_note"));
    //% "Try the demo"
    m_demo->setTitle(qtTrId("first_demo"));
    //% "Starting the simulated service…"
    m_busyText->setText(qtTrId("first_demo_starting"));
    //% "Quit"
    m_quit->setText(theme::linkHtml(qtTrId("first_quit")));
    refresh();
}

void FirstStartPage::refresh()
{
    const bool busy = m_model->isBusy();
    const bool available = m_model->demo()->isAvailable();
    m_open->setEnabled(!busy && !m_model->isFinished());
    m_demo->setEnabled(available && !busy && !m_model->isFinished());
    if (available)
        //% "Runs the built-in simulated service on this computer, with demo accounts, terminals and groups."
        m_demoNote->setText(qtTrId("first_demo_note"));
    else
        m_demoNote->setText(qtTrId("first_demo_missing").arg(m_model->demo()->program()));
    QPalette pal = m_demoNote->palette();
    pal.setColor(QPalette::WindowText, available ? theme::rowSubtitle : theme::red);
    m_demoNote->setPalette(pal);
    m_busy->setVisible(busy);
    m_error->setText(m_model->error());
    m_error->setVisible(!m_model->error().isEmpty());
}

void FirstStartPage::chooseFile()
{
    if (fileDialog())
        return;
    // Opened, not run: the window keeps drawing (and can be closed) while the operator looks.
    // The console's own dialog, as for saving, so that it looks the same on every desktop.
    //% "Open a deployment file"
    auto *dialog = new QFileDialog(window(), qtTrId("first_open_title"), QDir::homePath());
    dialog->setObjectName(kDialogName);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    //% "Deployment files (*.ini);;All files (*)"
    dialog->setNameFilters(qtTrId("first_open_filter").split(QStringLiteral(";;")));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            m_model->openDeploymentFile(path);
    });
    dialog->open();
}

} // namespace vorlink
