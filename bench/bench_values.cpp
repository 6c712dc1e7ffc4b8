// Decimal text of floating-point numbers (narrow and wide) and date text parsing.

#include <cstring>

#include <benchmark/benchmark.h>

#include "access/values/DateTime.h"
#include "access/values/FloatToString.h"
#include "access/values/Value.h"

using MorvexLibrary::DateTime;
using MorvexLibrary::Value;
using TessaleoLibrary::ConvertFloatToString;

namespace {

// The benchmarks pick a sample by its position, so the argument ranges registered below must stay
// within this array.
const double floatSamples[] = {123.456, 0.1, 1.0 / 3, 1e20, 9.5e-5, -2.5, 1e300, 0.0};

template <typename TypeChar>
void BM_ConvertFloatToString(benchmark::State& state)
{
    const double value = floatSamples[state.range(0)];
    TypeChar buffer[64];
    int count = 0;
    for (auto _ : state) {
        ConvertFloatToString<TypeChar>(value, buffer, 64, &count, 15, '.');
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK_TEMPLATE(BM_ConvertFloatToString, char)->DenseRange(0, 7);
// The wide form runs on three of the samples only: 123.456, 1e20 and 1e300.
BENCHMARK_TEMPLATE(BM_ConvertFloatToString, SQLWCHAR)->Arg(0)->Arg(3)->Arg(6);

void BM_FloatValueText(benchmark::State& state)
{
    Value value;
    value.setValue(3.14159274f);
    // One pointer serves all iterations: it starts null, getString receives its address each time,
    // and the array it holds at the end is released once after the loop.
    char* text = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(value.getString(&text));
    delete[] text;
}
BENCHMARK(BM_FloatValueText);

const char* const dateSamples[] = {"11/5/07", "5 November 2007",
                                   "Sunday, March 4, 2007 10:30:00 pst", "2/29/2000"};

void BM_DateConvert(benchmark::State& state)
{
    const char* text = dateSamples[state.range(0)];
    // Measured before the loop, so that strlen is not part of the time.
    const int length = static_cast<int>(strlen(text));
    for (auto _ : state)
        benchmark::DoNotOptimize(DateTime::convert(text, length));
}
BENCHMARK(BM_DateConvert)->DenseRange(0, 3);

void BM_DateText(benchmark::State& state)
{
    // The date is set once; the loop times only its formatting into the same buffer.
    DateTime date{60369};
    char buffer[16];
    for (auto _ : state)
        benchmark::DoNotOptimize(date.getString(sizeof(buffer), buffer));
}
BENCHMARK(BM_DateText);

}  // namespace
