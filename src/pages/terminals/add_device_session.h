#pragma once
// What adding terminals does without widgets: the chosen groups, the attempts made on this
// screen (oldest first, one row each) and sending one add request per IMEI. An answer may hold one
// IMEI or a pasted list (one per line, or separated by blanks, commas or semicolons); each IMEI
// of a list is checked and sent in turn. Thread: UI thread.

#include "records.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>

namespace vorlink {

class WebApi;

// The result of one attempt.
struct PUSH_IMEI {
    QString imei;   // as sent
    QString status; // the server's "msg"
    bool isok = false;
};

class PushImeiModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const QList<PUSH_IMEI> &attempts() const { return m_attempts; }
    void append(const PUSH_IMEI &attempt);

private:
    QList<PUSH_IMEI> m_attempts;
};

class AddDeviceSession : public QObject {
    Q_OBJECT
public:
    // `api` outlives the session.
    explicit AddDeviceSession(const WebApi *api, QObject *parent = nullptr);

    PushImeiModel *attempts() const { return m_attempts; }
    const QList<GROUP> &chosen() const { return m_chosen; }
    // A non-empty choice replaces the previous one; an empty one keeps it.
    void choose(const QList<GROUP> &groups);
    void removeChosen(int index);
    // The body of the add request: the chosen group ids in order ([-1] for "Select All").
    QList<int> groupIds() const;

    // The IMEIs of an answer, in order.
    static QStringList splitImeis(const QString &answer);
    // Handles the input dialog's answer: a single IMEI must be exactly 15 characters long
    // (else nothing happens) and pass the IMEI rule (else "errqrcode" is shown for 3 seconds);
    // in a list, an IMEI that fails the rule gets a red row of its own and is not sent.
    QCoro::Task<void> submit(QString answer);
    // Sends one IMEI and appends its attempt.
    QCoro::Task<void> addOne(QString imei);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void chosenChanged();

private:
    const WebApi *const m_api;
    PushImeiModel *m_attempts;
    QList<GROUP> m_chosen;
    bool m_busy = false;
};

} // namespace vorlink
