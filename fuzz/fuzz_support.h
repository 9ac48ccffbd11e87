#pragma once
// What every fuzz target shares: property checks that end the run with a message (the fuzzer then
// keeps the input), and the seed inputs a target writes for itself.
//
// A target defines LLVMFuzzerTestOneInput and vorlink::fuzz::seeds(). Started with
// VORLINK_FUZZ_WRITE_SEEDS=DIR it writes its seeds into DIR and exits instead of fuzzing.

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::vorlink::fuzz::propertyFailed(#condition, __FILE__, __LINE__))

namespace vorlink::fuzz {

[[noreturn]] void propertyFailed(const char *condition, const char *file, int line);

// The seed inputs of this target: a handful of valid ones, built with the product's own writers
// where it has them.
QList<QByteArray> seeds();

} // namespace vorlink::fuzz
