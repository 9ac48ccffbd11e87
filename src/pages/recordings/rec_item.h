#pragma once
// One group's recording of a day, as the recording list answer describes it, and the list of a
// chosen day: a model that loads the day's recording list, confirms the sizes at the check address
// and keeps the recordings that have a size.
// Thread: UI thread.

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <QCoro/QCoroTask>

namespace vorlink {

class Manager;

struct REC_ITEM {
    int gid = 0;
    QString name;
    QString date;
    int fsize = 0;
    QString dlurl;
    QString lengthText;

    // "gid", "name", "date", "size" (into fsize), "dlurl"; missing fields are empty or 0.
    static REC_ITEM fromJson(const QJsonObject &json);
    // The estimated playing time from fsize: (fsize - 26) / 178 blocks of 200 ms.
    void calcLength();
    void setFsize(int size)
    {
        fsize = size;
        calcLength();
    }
    friend bool operator==(const REC_ITEM &, const REC_ITEM &) = default;
};

// The text posted to the size check: every gid followed by ",".
QString recordingCheckText(const QList<REC_ITEM> &items);
// Applies the size check's answer (a list of {"gid", "fsize"}) and drops the records whose size
// is below 1. False when the answer is not a list (the list is then left as it was).
bool applyRecordingSizes(QList<REC_ITEM> &items, const QJsonValue &answer);

class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, LengthRole, ItemRole };
    enum class State { Idle, Loading, Checking, Failed, Loaded };
    Q_ENUM(State)

    // `transport` (the web API and its size check) outlives the model.
    explicit RecordListModel(Manager *transport, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<REC_ITEM> &items() const { return m_items; }
    State state() const { return m_state; }
    QString date() const { return m_date; }

    // Empties the list and loads the recordings of `date1` (yyyy-MM-dd). A later call supersedes
    // an earlier one that is still running.
    QCoro::Task<void> load(QString date1);

Q_SIGNALS:
    void stateChanged(vorlink::RecordListModel::State state);

private:
    void setState(State state);

    Manager *const m_transport;
    QList<REC_ITEM> m_items;
    State m_state = State::Idle;
    QString m_date;
    int m_generation = 0;
};

} // namespace vorlink

Q_DECLARE_METATYPE(vorlink::REC_ITEM)
