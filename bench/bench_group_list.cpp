// A reload of the shared group list, as the views see it: GroupListModel::assign (rows that
// changed only) next to the plain way (reset and copy), each with a filter proxy listening as
// the group list screen's does. Read the results as ratios of one run.
#include "group_list_model.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

using namespace vorlink;

namespace {

QList<GROUP> groups(int count, int renamed)
{
    QList<GROUP> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(GROUP(1000 + i, QStringLiteral("Group %1%2").arg(i).arg(i == renamed ? QStringLiteral(" new") : QString())));
    return out;
}

// The reference: a model that shows a reload by resetting.
class ResetModel : public QAbstractListModel {
public:
    void assign(const QList<GROUP> &g)
    {
        beginResetModel();
        m_groups = g;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_groups.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_groups.at(index.row()).title) : QVariant();
    }

private:
    QList<GROUP> m_groups;
};

template <typename Model>
void reload(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<GROUP> a = groups(count, -1);
    const QList<GROUP> b = groups(count, count / 2); // one group renamed
    Model model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString(QStringLiteral("1"));
    model.assign(a);
    bool flip = false;
    for (auto _ : state) {
        model.assign(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

void BM_ReloadRowByRow(benchmark::State &state)
{
    reload<GroupListModel>(state);
}
void BM_ReloadByReset(benchmark::State &state)
{
    reload<ResetModel>(state);
}

} // namespace

BENCHMARK(BM_ReloadRowByRow)->Arg(50)->Arg(1000);
BENCHMARK(BM_ReloadByReset)->Arg(50)->Arg(1000);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
