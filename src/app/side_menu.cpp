/*
 * Builds the side menu once in its constructor: the account area with avatar, settings gear, name,
 * username and flag, then two cards and blocks of entries. Each card and entry is recorded as an
 * item with its route, a text function, an optional visibility test, its row, label, divider and
 * block number. updateTexts() runs again on account signals and on language changes. It re-reads
 * each text and visibility and hides the dividers that would start a block. A tap on a card or
 * entry replaces the current screen, while the gear opens settings on top of it.
 */
#include "side_menu.h"

#include "account_state.h"
#include "assets.h"
#include "navigator.h"
#include "plain_label.h"
#include "pressable.h"
#include "theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// Counts calls to build() in this process; builds() reads it.
int g_builds = 0;

QFrame *divider(QWidget *parent, int indent = 0)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // A 1-pixel line drawn by its stylesheet background; `indent` shifts its start to the right,
    // in pixels.
    line->setStyleSheet(QStringLiteral("background: %1; margin-left: %2px;").arg(theme::divider.name()).arg(indent));
    return line;
}

void replaceWith(const QString &route)
{
    // replace rather than open: choosing a menu item swaps the current screen instead of stacking
    // a new one. Nothing happens without a navigator.
    if (Navigator *nav = Navigator::current())
        nav->replace(route);
}

} // namespace

SideMenu::SideMenu(AccountState *account, QWidget *parent) : RoundedPanel(12, Qt::white, parent), m_account(account)
{
    setObjectName(QStringLiteral("menuPanel"));
    setFixedWidth(kWidth);
    build();
    updateTexts();
    // Only what the menu shows; each change is applied in place.
    connect(account, &AccountState::nameChanged, this, &SideMenu::updateTexts);
    connect(account, &AccountState::usernameChanged, this, &SideMenu::updateTexts);
    connect(account, &AccountState::langChanged, this, &SideMenu::updateTexts);
    connect(account, &AccountState::isToCChanged, this, &SideMenu::updateTexts);
}

int SideMenu::builds()
{
    return g_builds;
}

void SideMenu::changeEvent(QEvent *event)
{
    // Texts come from qtTrId at call time, so a language change only needs them read again.
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    RoundedPanel::changeEvent(event);
}

void SideMenu::build()
{
    ++g_builds;
    auto *menuLayout = new QVBoxLayout(this);
    menuLayout->setContentsMargins(0, 6, 0, 6);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With the horizontal bar off and labels using Ignored width, long titles are clipped instead
    // of widening the fixed-width menu.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette white = scroll->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    scroll->setPalette(white);
    scroll->viewport()->setPalette(white);
    scroll->viewport()->setAutoFillBackground(true);
    menuLayout->addWidget(scroll);
    auto *content = new QWidget;
    content->setPalette(white);
    content->setAutoFillBackground(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    AccountState *a = m_account;

    // 1. Account area: the avatar with the gear at the right, then the name and the e-mail.
    auto *account = new QWidget(content);
    account->setObjectName(QStringLiteral("accountArea"));
    auto *accountCol = new QVBoxLayout(account);
    accountCol->setContentsMargins(4, 4, 0, 4);
    accountCol->setSpacing(4);
    auto *topRow = new QHBoxLayout;
    auto *avatar = new PlainLabel(account);
    avatar->setPixmap(assetPixmap(QStringLiteral("images/owner.png"), QSize(64, 64), theme::primary, devicePixelRatioF()));
    avatar->setFixedSize(64, 64);
    topRow->addWidget(avatar);
    topRow->addStretch(1);
    auto *gear = new QToolButton(account);
    gear->setObjectName(QStringLiteral("settingButton"));
    gear->setAutoRaise(true);
    gear->setIcon(assetIcon(QStringLiteral("images/gear.png")));
    gear->setIconSize(QSize(22, 22));
    gear->setCursor(Qt::PointingHandCursor);
    // The gear uses open, so settings go on top of the current screen and back returns to it.
    connect(gear, &QToolButton::clicked, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->open(QStringLiteral("/setting"));
    });
    topRow->addWidget(gear, 0, Qt::AlignTop);
    accountCol->addLayout(topRow);
    // An Ignored horizontal policy lets a long name shrink with the menu instead of setting its
    // width.
    m_accountName = plainTextLabel({}, 22, theme::text, account);
    m_accountName->setObjectName(QStringLiteral("accountName"));
    m_accountName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    accountCol->addWidget(m_accountName);
    auto *userRow = new QHBoxLayout;
    m_accountUser = plainTextLabel({}, 12, theme::primary, account);
    m_accountUser->setObjectName(QStringLiteral("accountUser"));
    m_accountUser->setMaximumWidth(200);
    m_accountUser->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 4px; padding: 1px 4px;").arg(theme::primary.name()));
    userRow->addWidget(m_accountUser);
    m_flag = new PlainLabel(account);
    m_flag->setObjectName(QStringLiteral("flag"));
    m_flag->setPixmap(assetPixmap(QStringLiteral("images/flag_cn.png"), QSize(21, 14), {}, devicePixelRatioF()));
    userRow->addWidget(m_flag);
    userRow->addStretch(1);
    accountCol->addLayout(userRow);
    layout->addWidget(account);

    // 2. Divider.
    layout->addWidget(divider(content));

    // 3. Card buttons.
    auto *cards = new QWidget(content);
    auto *cardsRow = new QHBoxLayout(cards);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    auto addCard = [&](const QString &icon, const QString &route, std::function<QString()> text, std::function<bool()> shown) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(6, 8, 6, 8);
        auto *image = new PlainLabel(box);
        image->setPixmap(assetPixmap(icon, QSize(64, 64), {}, devicePixelRatioF()));
        image->setAlignment(Qt::AlignCenter);
        col->addWidget(image);
        QLabel *label = plainTextLabel({}, 11, theme::text, box);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        col->addWidget(label);
        auto *card = new MyClickable(box, Qt::white, theme::pressed, cards);
        card->setRadius(8);
        card->setCursor(Qt::PointingHandCursor);
        card->setObjectName(QStringLiteral("card:") + route);
        // The route is captured by value, so each card keeps its own.
        card->setOnTap([route] { replaceWith(route); });
        cardsRow->addWidget(card);
        // Cards get block -1 and no divider, which keeps them apart from the entry blocks in
        // updateTexts().
        m_items.append({route, std::move(text), std::move(shown), card, label, nullptr, -1});
    };
    addCard(QStringLiteral("images/creategroup.png"), QStringLiteral("/addgroup"),
            [] {
                //% "Create Groups"
                return qtTrId("create_group");
            },
            {});
    addCard(QStringLiteral("images/adddevice.png"), QStringLiteral("/adddevice"),
            [] {
                //% "Add Devices"
                return qtTrId("add_device");
            },
            [a] { return a->isToC(); });
    layout->addWidget(cards);

    // 4. Entries, in blocks.
    struct Entry {
        QString icon, route;
        std::function<QString()> text;
        std::function<bool()> shown;
    };
    const QList<QList<Entry>> blocks = {
        {{QStringLiteral("images/mygroup.png"), QStringLiteral("/grouplist"),
          [] {
              //% "My Groups"
              return qtTrId("mygroup");
          },
          {}},
         {QStringLiteral("images/mydevice.png"), QStringLiteral("/devicelist"),
          [] {
              //% "My Devices"
              return qtTrId("mydevice");
          },
          {}}},
        {{QStringLiteral("images/gps.png"), QStringLiteral("/cellloc"),
          [] {
              //% "Cell Location"
              return qtTrId("cellloc");
          },
          [a] { return a->isChineseAccount(); }},
         {QStringLiteral("images/gps2.png"), QStringLiteral("/gps"),
          [] {
              //% "GPS Location"
              return qtTrId("gpsloc");
          },
          {}},
         {QStringLiteral("images/track.png"), QStringLiteral("/track"),
          [] {
              //% "GPS Track"
              return qtTrId("gpstrack");
          },
          {}}},
        {{QStringLiteral("images/msg.png"), QStringLiteral("/sendmsg"),
          [] {
              //% "Task Messages"
              return qtTrId("taskmsg");
          },
          {}},
         {QStringLiteral("images/record.png"), QStringLiteral("/recordlist"),
          [] {
              //% "Record Playback"
              return qtTrId("recplay");
          },
          {}}},
        {{QStringLiteral("images/simcard.png"), QStringLiteral("/datacardrenew"),
          [] {
              //% "Data Card Renewal"
              return qtTrId("card_renew");
          },
          {}}},
    };
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        auto *frame = new RoundedPanel(8, Qt::white, content);
        frame->setBorderColor(theme::subtleBorder);
        frame->setObjectName(QStringLiteral("menuBlock"));
        auto *col = new QVBoxLayout(frame);
        col->setContentsMargins(1, 1, 1, 1);
        col->setSpacing(0);
        for (qsizetype i = 0; i < blocks[b].size(); ++i) {
            const Entry &e = blocks[b][i];
            // Every entry but the first in its block gets a divider above it, indented 46 pixels;
            // updateTexts() decides whether it is visible.
            QFrame *line = i > 0 ? divider(frame, 46) : nullptr;
            if (line)
                col->addWidget(line);
            auto *inner = new QWidget;
            auto *h = new QHBoxLayout(inner);
            // Tight edges and gaps: the icon column already leaves room after its picture, and the
            // longest English title ("Data Card Renewal") must fit on its line in the 250-wide menu.
            h->setContentsMargins(8, 0, 2, 0);
            h->setSpacing(4);
            auto *image = new PlainLabel(inner);
            image->setFixedWidth(36);
            image->setPixmap(assetPixmap(e.icon, QSize(24, 24), {}, devicePixelRatioF()));
            h->addWidget(image);
            QLabel *label = plainTextLabel({}, 16, theme::text, inner);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(label, 1);
            auto *arrow = new PlainLabel(inner);
            arrow->setPixmap(assetPixmap(QStringLiteral("images/arrow_right.png"), QSize(20, 20), theme::hint, devicePixelRatioF()));
            h->addWidget(arrow);
            auto *row = new MyClickable(inner, Qt::white, theme::pressed, frame);
            row->setCursor(Qt::PointingHandCursor);
            row->setObjectName(QStringLiteral("entry:") + e.route);
            row->setFixedHeight(48);
            const QString route = e.route;
            row->setOnTap([route] { replaceWith(route); });
            col->addWidget(row);
            // The block index is stored so updateTexts() can tell where each block starts.
            m_items.append({e.route, e.text, e.shown, row, label, line, int(b)});
        }
        layout->addWidget(frame);
    }
    layout->addStretch(1);
}

void SideMenu::updateTexts()
{
    m_accountName->setText(m_account->name());
    m_accountUser->setText(m_account->username());
    m_flag->setVisible(m_account->isChineseAccount());
    // -2 matches no real block, so the first item, a card at -1, always starts a new group.
    int block = -2;
    bool firstInBlock = true;
    for (Item &item : m_items) {
        if (item.block != block) {
            block = item.block;
            firstInBlock = true;
        }
        // An empty visibility test means always shown.
        const bool shown = !item.shown || item.shown();
        item.label->setText(item.text());
        item.row->setVisible(shown);
        // A divider shows only when its entry shows and an earlier entry of the same block is
        // shown. For a non-Chinese account, cell location is hidden, so GPS becomes the block's
        // first row and loses its divider, while track keeps its own.
        if (item.divider)
            item.divider->setVisible(shown && !firstInBlock);
        if (shown)
            firstInBlock = false;
    }
}

// Lists the visible cards and entries in build order as route and current label text; hidden ones
// are left out.
QList<std::pair<QString, QString>> SideMenu::entries() const
{
    QList<std::pair<QString, QString>> list;
    for (const Item &item : m_items) {
        if (!item.shown || item.shown())
            list.append({item.route, item.label->text()});
    }
    return list;
}

} // namespace vorlink
