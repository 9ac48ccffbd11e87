// The shared group list as a model: a reload changes only the rows that changed (removes,
// inserts and dataChanged, so that views keep their place), a rename reaches the one row, ticks
// are per record and cleared by a reload, and a rename is announced once, for the one group.
#include "group_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// Every structural signal of a model, as text, in the order it came.
class ChangeLog : public QObject {
public:
    // Connect before the change under test so that log holds the signals in the order they were
    // emitted. rowsInserted and rowsRemoved give inclusive first and last rows, so "insert 1-2"
    // means two rows starting at row 1. A reset is logged as "reset", not as a remove followed by
    // an insert.
    explicit ChangeLog(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int a, int b) { log << QStringLiteral("insert %1-%2").arg(a).arg(b); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int a, int b) { log << QStringLiteral("remove %1-%2").arg(a).arg(b); });
        // Only the rows of the top-left and bottom-right indexes are logged; columns and roles are
        // left out.
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
            log << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
    }
    QStringList log;
};

QList<GROUP> groups(const QString &spec)
{
    // "1:A 2:B" -> groups 1 "A" and 2 "B"
    QList<GROUP> out;
    // Empty items from repeated spaces are skipped, so an empty spec gives an empty list. Each
    // item must contain a colon, because the title is read from parts.at(1).
    for (const QString &item : spec.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        out.append(GROUP(parts.at(0).toInt(), parts.at(1)));
    }
    return out;
}

// Renders the model in the same "gid:title" form that groups() reads, joined by single spaces, so
// a test can compare it with its input spec. The titles come from the display role of column 0.
QString shown(const QAbstractItemModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, 0);
        out << QStringLiteral("%1:%2").arg(index.data(GroupListModel::GidRole).toInt()).arg(index.data().toString());
    }
    return out.join(u' ');
}

} // namespace

class TestGroupListModel : public QObject {
    Q_OBJECT

private slots:
    void reload_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("same list") << u"1:A 2:B"_s << u"1:A 2:B"_s << QStringList{};
        QTest::newRow("a new group at the end") << u"1:A 2:B"_s << u"1:A 2:B 3:C"_s << QStringList{u"insert 2-2"_s};
        QTest::newRow("new groups between") << u"1:A 4:D"_s << u"1:A 2:B 3:C 4:D"_s << QStringList{u"insert 1-2"_s};
        QTest::newRow("a dismissed group") << u"1:A 2:B 3:C"_s << u"1:A 3:C"_s << QStringList{u"remove 1-1"_s};
        // Removals are expected from the back: row 4 first, then rows 1-2. This way each range
        // still holds row numbers that are valid at the time its signal is emitted.
        QTest::newRow("removed runs from the end") << u"1:A 2:B 3:C 4:D 5:E"_s << u"1:A 4:D"_s
                                                   << QStringList{u"remove 4-4"_s, u"remove 1-2"_s};
        QTest::newRow("a renamed group") << u"1:A 2:B 3:C"_s << u"1:A 2:Bee 3:C"_s << QStringList{u"change 1-1"_s};
        // Trace: removing gid 1 (row 0) leaves "2:B 3:C", then 9:Z is inserted at row 2, then the
        // rename of gid 2, which is now at row 0, is reported as "change 0-0".
        QTest::newRow("all at once") << u"1:A 2:B 3:C"_s << u"2:Bee 3:C 9:Z"_s << QStringList{u"remove 0-0"_s, u"insert 2-2"_s, u"change 0-0"_s};
        QTest::newRow("from empty") << u""_s << u"1:A 2:B"_s << QStringList{u"insert 0-1"_s};
        QTest::newRow("to empty") << u"1:A 2:B"_s << u""_s << QStringList{u"remove 0-1"_s};
        // A reorder, or a list with repeated gids, cannot be matched row by row, so the model is
        // expected to reset instead.
        QTest::newRow("reordered") << u"1:A 2:B"_s << u"2:B 1:A"_s << QStringList{u"reset"_s};
        QTest::newRow("duplicate ids") << u"1:A 2:B"_s << u"1:A 1:A"_s << QStringList{u"reset"_s};
    }

    void reload()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, changes);
        GroupListModel model;
        // QAbstractItemModelTester checks every signal the model sends for consistency and fails
        // the test through QtTest when one of them is wrong.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model = groups(before);
        // The log is attached after the first assignment, so only the signals of the second reload
        // are compared.
        ChangeLog log(&model);
        model = groups(after);
        QCOMPARE(log.log, changes);
        QCOMPARE(shown(model), after);
        // NumberRole is expected to be the 1-based position, so it must follow inserts and
        // removals. For example, going from "1:A 4:D" to "1:A 2:B 3:C 4:D" must turn 4:D into
        // number 4, not 2.
        for (int i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.index(i).data(GroupListModel::NumberRole).toInt(), i + 1);
    }

    void ticksBelongToTheRecords()
    {
        GroupListModel model;
        model = groups(QStringLiteral("1:A 2:B 3:C"));
        ChangeLog log(&model);
        // setSelected takes a row number. Ticking row 2 and then row 0 emits one dataChanged each,
        // and ticking a row that is already ticked emits nothing.
        model.setSelected(2, true);
        model.setSelected(0, true);
        model.setSelected(0, true); // no change, no signal
        QCOMPARE(log.log, (QStringList{u"change 2-2"_s, u"change 0-0"_s}));
        QList<int> picked;
        for (const GROUP &g : model.selectedGroups())
            picked << g.gid;
        // selectedGroups comes out in row order, gids 1 then 3, not in the order the ticks were
        // set (row 2 before row 0).
        QCOMPARE(picked, (QList<int>{1, 3}));
        QCOMPARE(model.index(2).data(GroupListModel::SelectedRole).toBool(), true);

        // A reload of the same groups replaces the records: the ticks are gone.
        log.log.clear();
        model = groups(QStringLiteral("1:A 2:B 3:C"));
        // The gids and titles are the same, yet rows 0 and 2 are reported as changed. Only the
        // rows whose tick was lost get a dataChanged.
        QCOMPARE(log.log, (QStringList{u"change 0-0"_s, u"change 2-2"_s}));
        QVERIFY(model.selectedGroups().isEmpty());

        model.setSelected(1, true);
        model.setSelected(2, true);
        log.log.clear();
        // clearSelection signals each ticked row separately, in row order.
        model.clearSelection();
        QCOMPARE(log.log, (QStringList{u"change 1-1"_s, u"change 2-2"_s}));
    }

    void renameReachesOneRow()
    {
        GroupListModel model;
        // Two records share gid 2 here, which is the one case where the row that rename picks can
        // be seen.
        model = groups(QStringLiteral("1:A 2:B 2:B2"));
        ChangeLog log(&model);
        QVERIFY(model.rename(2, QStringLiteral("Bee")));
        // Renaming a group to the title it already has still returns true, because the gid exists,
        // but it sends no second dataChanged; a gid that is not in the list returns false.
        QVERIFY(model.rename(2, QStringLiteral("Bee")));
        QVERIFY(!model.rename(7, QStringLiteral("none")));
        QCOMPARE(log.log, QStringList{u"change 1-1"_s});
        // The first group with that id only.
        QCOMPARE(shown(model), QStringLiteral("1:A 2:Bee 2:B2"));
    }

    void readsLikeAList()
    {
        GroupListModel model;
        // GROUP's third argument is the userId, which is read back below through at() and
        // UserIdRole.
        model = {GROUP(5, QStringLiteral("Five"), 9), GROUP(6, QStringLiteral("Six"))};
        // The model converts to a const QList<GROUP>& and can be iterated, so code written for the
        // plain list can still read it.
        const QList<GROUP> &list = model;
        QCOMPARE(list.size(), 2);
        QCOMPARE(model.at(0).userId, 9);
        QCOMPARE(model.index(0).data(GroupListModel::UserIdRole).toInt(), 9);
        const GROUP six = model.index(1).data(GroupListModel::GroupRole).value<GROUP>();
        QCOMPARE(six.gid, 6);
        QCOMPARE(six.title, QStringLiteral("Six"));
        // rowOfGid returns -1 for a gid that is not in the list.
        QCOMPARE(model.rowOfGid(6), 1);
        QCOMPARE(model.rowOfGid(7), -1);
        int sum = 0;
        for (const GROUP &g : model)
            sum += g.gid;
        QCOMPARE(sum, 11);
        model.clear();
        QVERIFY(model.isEmpty());
    }

    void renameIsAnnounced()
    {
        GroupListModel model;
        model = groups(QStringLiteral("11:Alpha 12:Beta"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy renamed(&model, &GroupListModel::renamed);
        // A failed rename emits neither dataChanged nor renamed. The successful rename that
        // follows emits each of them once, and renamed carries the gid and the new title.
        QVERIFY(!model.rename(13, QStringLiteral("no such group")));
        QVERIFY(model.rename(12, QStringLiteral("Beta 2")));
        QCOMPARE(shown(model), QStringLiteral("11:Alpha 12:Beta 2"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed.first().at(0).toInt(), 12);
        QCOMPARE(renamed.first().at(1).toString(), QStringLiteral("Beta 2"));
    }

    void reloadWithoutApi()
    {
        // A list that is only assigned keeps what it holds.
        GroupListModel model;
        // This model is default-constructed, unlike the GroupListModel(m->api()) in tst_manager.
        // Its reload is expected to return false, keep the rows and emit no reloaded.
        model = groups(QStringLiteral("11:Alpha"));
        QSignalSpy reloaded(&model, &GroupListModel::reloaded);
        // QCoro::waitFor runs an event loop until the task finishes, so the coroutine's result can
        // be read synchronously here.
        QVERIFY(!QCoro::waitFor(model.reload()));
        QCOMPARE(shown(model), QStringLiteral("11:Alpha"));
        QCOMPARE(reloaded.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestGroupListModel)
#include "tst_group_list_model.moc"
