/*
 * Implements the route stack, where each entry pairs a route name, the screen the resolver built
 * and a one-shot completion. Every change goes through makeEntry, removeEntry and showTop, so the
 * widget shows the last entry and emits its name. A push awaits its entry's completion.
 * removeEntry fires it with pop's result, or with an invalid QVariant on a replace or on
 * destruction.
 */
#include "navigator.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QUrl>

#include <coroutine>

namespace vorlink {

namespace {
// The pointer is guarded, so current() gives null once that navigator is destroyed.
QPointer<Navigator> g_current;
}

// Completes once, when the screen it belongs to leaves the stack; the waiting coroutine resumes
// from the event loop, never inside the navigator's own call.
class Navigator::Completion {
public:
    // Only the first call counts. The waiter handle is cleared before the queued resume, so a
    // coroutine resumes at most once.
    void complete(const QVariant &result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = result;
        if (m_waiter) {
            auto waiter = std::exchange(m_waiter, {});
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    // What a coroutine awaits; it refers to the completion, which must not be copied.
    struct Awaiter {
        // This is a plain pointer: push keeps the completion alive through its own shared_ptr
        // while it waits.
        Completion *completion;
        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { completion->m_waiter = waiter; }
        QVariant await_resume() const { return completion->m_result; }
    };

private:
    bool m_done = false;
    QVariant m_result;
    std::coroutine_handle<> m_waiter;
};

QString RouteSettings::param(const QString &key, const QString &fallback) const
{
    if (!query.hasQueryItem(key))
        return fallback;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

int RouteSettings::intParam(const QString &key, int fallback) const
{
    if (!query.hasQueryItem(key))
        return fallback;
    bool ok = false;
    // Surrounding spaces are ignored, so " 12 " reads as 12.
    const int value = param(key).trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool RouteSettings::boolParam(const QString &key, bool fallback) const
{
    // The match is case-sensitive: "True", an empty value or an absent key gives `fallback`.
    const QString value = param(key);
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return fallback;
}

// The parameters keep their order, e.g. ("/member", {gid 12, gname "A B"}) gives
// "/member?gid=12&gname=A%20B".
QString routeName(const QString &path, const RouteParams &params)
{
    if (params.isEmpty())
        return path;
    QStringList parts;
    for (const auto &[key, value] : params)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return path + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

RouteSettings parseRoute(const QString &name, const QVariant &argument)
{
    RouteSettings s;
    s.name = name;
    s.argument = argument;
    // The first '?' splits: "/member?gid=12" gives path "/member" and query "gid=12". A name
    // without '?' keeps an empty query.
    const qsizetype q = name.indexOf(QLatin1Char('?'));
    s.path = q < 0 ? name : name.left(q);
    if (q >= 0)
        s.query.setQuery(name.mid(q + 1));
    return s;
}

Navigator::Navigator(Resolver resolver, QWidget *parent) : QStackedWidget(parent), m_resolver(std::move(resolver))
{
    setObjectName(QStringLiteral("navigator"));
    g_current = this;
}

Navigator::~Navigator()
{
    // Screens still stacked hand back nothing, so their pushes resume with an invalid QVariant.
    for (Entry &e : m_entries)
        e.completion->complete({});
}

Navigator *Navigator::current()
{
    return g_current;
}

Navigator::Entry Navigator::makeEntry(const QString &name, const QVariant &argument)
{
    Entry e;
    e.name = name;
    e.page = m_resolver(parseRoute(name, argument));
    e.page->setProperty("routeName", name);
    e.completion = std::make_shared<Completion>();
    addWidget(e.page);
    return e;
}

void Navigator::removeEntry(Entry &entry, const QVariant &result)
{
    if (entry.page) {
        removeWidget(entry.page);
        // The screen is deleted later from the event loop, because pop may be called from inside
        // the screen's own handler.
        entry.page->deleteLater();
    }
    entry.completion->complete(result);
}

void Navigator::showTop()
{
    if (m_entries.isEmpty())
        return;
    QWidget *page = m_entries.constLast().page;
    // A screen deleted elsewhere leaves the view as it was and nothing is emitted.
    if (!page)
        return;
    setCurrentWidget(page);
    if (m_fadeMs > 0) {
        // The effect belongs to the page and the animation to the effect. Setting a null effect
        // deletes both once the fade ends. A duration of 0 skips the fade.
        auto *effect = new QGraphicsOpacityEffect(page);
        effect->setOpacity(0.0);
        page->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(m_fadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Drawing through the effect costs on every frame; drop it once the page is opaque.
        connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
        fade->start();
    }
    emit currentRouteChanged(m_entries.constLast().name);
}

QCoro::Task<QVariant> Navigator::push(const QString &name, const QVariant &argument)
{
    if (!m_entries.isEmpty() && m_entries.constLast().name == name)
        co_return QVariant();
    m_entries.append(makeEntry(name, argument));
    // The completion is copied before showTop, so it outlives the entry if the screen leaves
    // first.
    std::shared_ptr<Completion> completion = m_entries.constLast().completion;
    showTop();
    co_return co_await Completion::Awaiter{completion.get()};
}

void Navigator::open(const QString &name, const QVariant &argument)
{
    if (!m_entries.isEmpty() && m_entries.constLast().name == name)
        return;
    m_entries.append(makeEntry(name, argument));
    showTop();
}

void Navigator::replace(const QString &name, const QVariant &argument)
{
    if (!m_entries.isEmpty() && m_entries.constLast().name == name)
        return;
    // The new screen joins the stack before the old one leaves, so the stack is never empty in
    // between.
    Entry fresh = makeEntry(name, argument);
    if (!m_entries.isEmpty()) {
        Entry old = m_entries.takeLast();
        removeEntry(old, {});
    }
    m_entries.append(fresh);
    showTop();
}

void Navigator::replaceAll(const QString &name, const QVariant &argument)
{
    // Unlike the other openers, this one rebuilds even when the route is already shown.
    Entry fresh = makeEntry(name, argument);
    while (!m_entries.isEmpty()) {
        Entry old = m_entries.takeLast();
        removeEntry(old, {});
    }
    m_entries.append(fresh);
    showTop();
}

void Navigator::pop(const QVariant &result)
{
    // With one screen or none, nothing happens and `result` is dropped.
    if (m_entries.size() < 2)
        return;
    Entry old = m_entries.takeLast();
    removeEntry(old, result);
    showTop();
}

QString Navigator::currentRouteName() const
{
    return m_entries.isEmpty() ? QString() : m_entries.constLast().name;
}

QWidget *Navigator::currentPage() const
{
    // Returns null for an empty stack or when the top screen was deleted elsewhere.
    return m_entries.isEmpty() ? nullptr : m_entries.constLast().page.data();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Entry &e : m_entries)
        names.append(e.name);
    return names;
}

} // namespace vorlink
