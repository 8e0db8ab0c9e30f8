// Cost of the Oracle scalar functions that the embedded server calls once per row.
#include "platform/db/Value.h"
#include "server/dialect/Functions.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <optional>
#include <vector>

namespace {

using platform::db::DayCount;
using platform::db::Value;
namespace fn = server::dialect;

// NVL with a null first argument, so the timed path is the one that returns the replacement zero.
void BM_Nvl(benchmark::State& state) {
    // A default-constructed Value is the null argument.
    const Value null;
    const Value zero = Value::fromInteger(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::nvl(null, zero));
    }
}
BENCHMARK(BM_Nvl);

void BM_DecodeIntegers(benchmark::State& state) {
    // In DECODE terms: expression 7, search 0 with result 1, default 7. Since 7 does not equal 0,
    // the search fails and the default is returned.
    const std::vector<Value> args = {Value::fromInteger(7), Value::fromInteger(0),
                                     Value::fromInteger(1), Value::fromInteger(7)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::decode(args));
    }
}
BENCHMARK(BM_DecodeIntegers);

void BM_DecodeText(benchmark::State& state) {
    // Expression "A" equals the first search "A", so the text-comparison match returns
    // "Automática".
    const std::vector<Value> args = {Value::fromString(QStringLiteral("A")),
                                     Value::fromString(QStringLiteral("A")),
                                     Value::fromString(QStringLiteral("Automática")),
                                     Value::fromString(QStringLiteral("Manual"))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::decode(args));
    }
}
BENCHMARK(BM_DecodeText);

void BM_ConcatTextAndNumbers(benchmark::State& state) {
    // Mixes text, an integer, a null Value and a float, so concat converts each number and meets a
    // null part in one call.
    const std::vector<Value> parts = {
        Value::fromString(QStringLiteral("Caixa ")), Value::fromInteger(1234), Value(),
        Value::fromString(QStringLiteral(" peso ")), Value::fromFloat(12.345)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::concat(parts));
    }
}
BENCHMARK(BM_ConcatTextAndNumbers);

void BM_ToCharOrderNumber(benchmark::State& state) {
    const Value order = Value::fromFloat(123456);
    // Each 0 in the model forces a digit, so the six-digit order number is padded with leading
    // zeros to nine digits.
    const std::optional<QString> model = QStringLiteral("000000000");
    const fn::Nls nls;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::toChar(order, model, std::nullopt, nls));
    }
}
BENCHMARK(BM_ToCharOrderNumber);

void BM_ToCharWeightWithNlsParams(benchmark::State& state) {
    const Value weight = Value::fromFloat(12.5);
    const std::optional<QString> model = QStringLiteral("990D00");
    // The parameter makes the decimal character D a comma, so 12.5 comes out with 50 after a
    // comma.
    const std::optional<QString> params = QStringLiteral("NLS_NUMERIC_CHARACTERS=',.'");
    const fn::Nls nls;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::toChar(weight, model, params, nls));
    }
}
BENCHMARK(BM_ToCharWeightWithNlsParams);

void BM_ToCharTime(benchmark::State& state) {
    // The fraction .6275 of a day is 15.06 hours, so HH24:MI yields 15:03.
    const Value when = Value::fromDate(DayCount{45300.6275});
    const std::optional<QString> model = QStringLiteral("HH24:MI");
    const fn::Nls nls;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::toChar(when, model, std::nullopt, nls));
    }
}
BENCHMARK(BM_ToCharTime);

void BM_ToDate(benchmark::State& state) {
    const Value text = Value::fromString(QStringLiteral("17/05/2024 15:40:30"));
    // The model matches the text field for field: day, month, four-digit year, then a 24-hour time
    // with seconds.
    const std::optional<QString> model = QStringLiteral("DD/MM/YYYY HH24:MI:SS");
    const fn::Nls nls;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn::toDate(text, model, nls));
    }
}
BENCHMARK(BM_ToDate);

void BM_TruncDate(benchmark::State& state) {
    const Value when = Value::fromDate(DayCount{45300.6275});
    for (auto _ : state) {
        // With no format, trunc drops the .6275 time part and keeps the day.
        benchmark::DoNotOptimize(fn::trunc(when, std::nullopt));
    }
}
BENCHMARK(BM_TruncDate);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
