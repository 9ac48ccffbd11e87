#pragma once
// The console's navigator: a stack of screens, each opened by a route name. Parameters travel
// in the name as a URI query ("/member?gid=12&gname=A") and the route's builder reads them back;
// an optional argument object travels beside the name. A screen opened on top can hand a result
// to the screen below when it goes back. Every newly shown screen fades in over 300 ms.
// Thread: UI thread.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vorlink {

// What a route's builder receives.
struct RouteSettings {
    QString name;     // the full route name as opened, query included
    QString path;     // the name without its query, e.g. "/member"
    QUrlQuery query;  // the named text parameters
    QVariant argument; // the optional argument object

    QString param(const QString &key, const QString &fallback = {}) const;
    // A number parameter read leniently ("12" -> 12; absent or not a number -> `fallback`).
    int intParam(const QString &key, int fallback = 0) const;
    // A boolean parameter: the texts "true" and "false"; absent or anything else -> `fallback`.
    bool boolParam(const QString &key, bool fallback) const;
};

using RouteParams = QList<QPair<QString, QString>>;

// Builds "/member?gid=12&gname=A" from a path and ordered parameters (percent-encoded).
QString routeName(const QString &path, const RouteParams &params = {});
RouteSettings parseRoute(const QString &name, const QVariant &argument = {});

class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    // Makes the screen of a route; never returns nullptr (unknown names give the error screen).
    using Resolver = std::function<QWidget *(const RouteSettings &)>;

    explicit Navigator(Resolver resolver, QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator of the running console (the last one created), or nullptr.
    static Navigator *current();

    // Opens `name` on top of the current screen and completes with the result the new screen
    // hands back (an invalid QVariant when it goes away without one). Opening the route that is
    // already shown does nothing and completes at once with an invalid QVariant.
    QCoro::Task<QVariant> push(const QString &name, const QVariant &argument = {});
    // Opens `name` on top without waiting for a result.
    void open(const QString &name, const QVariant &argument = {});
    // Replaces the current screen with `name` (nothing when `name` is the current route).
    void replace(const QString &name, const QVariant &argument = {});
    // Replaces every screen with `name`.
    void replaceAll(const QString &name, const QVariant &argument = {});
    // Goes back one screen, handing `result` to the screen below. The last screen stays.
    void pop(const QVariant &result = {});

    QString currentRouteName() const;
    QWidget *currentPage() const;
    int depth() const { return int(m_entries.size()); }
    QStringList routeNames() const;

    // Duration of the fade-in of a newly shown screen (300 ms; tests may shorten it).
    void setFadeDuration(int ms) { m_fadeMs = ms; }
    int fadeDuration() const { return m_fadeMs; }

signals:
    // The shown screen changed (after a push, replace, replaceAll or pop).
    void currentRouteChanged(const QString &name);

private:
    class Completion;
    struct Entry {
        QString name;
        QPointer<QWidget> page;
        std::shared_ptr<Completion> completion;
    };

    Entry makeEntry(const QString &name, const QVariant &argument);
    void removeEntry(Entry &entry, const QVariant &result);
    void showTop();

    Resolver m_resolver;
    QList<Entry> m_entries;
    int m_fadeMs = 300;
};

} // namespace vorlink
