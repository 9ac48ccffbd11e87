#pragma once
// A lazy map over a sequence that also hands each element's index. Any thread.

#include <QCoro/QCoroGenerator>

#include <iterator>

namespace vorlink {

// f(element, index) for each element of `seq`, lazily, index from 0. Give `f` an explicit
// return type when it builds strings: a QStringBuilder result would refer to temporaries.
template<typename Seq, typename F>
auto mapIndexed(Seq seq, F f) -> QCoro::Generator<decltype(f(*std::begin(seq), 0))>
{
    int index = 0;
    for (auto &&element : seq)
        co_yield f(element, index++);
}

} // namespace vorlink
