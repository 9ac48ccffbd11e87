#pragma once
// The countries offered for a phone number, loaded once per run on first use and shared by every
// screen that asks for one.
// Thread: UI thread.

#include "records.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

namespace vorlink {

class WebApi;

class CountryList : public QObject {
    Q_OBJECT
public:
    // `api` outlives the list.
    explicit CountryList(const WebApi *api, QObject *parent = nullptr);

    const QList<COUNTRY> &list() const { return m_countries; }
    operator const QList<COUNTRY> &() const { return m_countries; }
    bool isEmpty() const { return m_countries.isEmpty(); }

    // Loads the list from "/getCountry" when it is empty ("result" read as COUNTRY; a first
    // entry titled "China" in English is dropped) and emits changed(). A failure leaves it empty,
    // and the next call tries again.
    QCoro::Task<void> load();
    // Replaces the list (one loaded before), emitting changed().
    void assign(const QList<COUNTRY> &countries);
    void clear() { assign({}); }

Q_SIGNALS:
    void changed();

private:
    const WebApi *const m_api;
    QList<COUNTRY> m_countries;
};

} // namespace vorlink
