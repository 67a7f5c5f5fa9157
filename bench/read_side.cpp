// The read side against its floor: from a save file's path to everything the window shows of it, compared with
// the least any reader must do (open the file, read the bytes that hold the values in one call, close it).
// Usage: read_side [benchmark options] SAVE_FILE; the last line is `read_ratio=R`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "save/layout.h"
#include "save/reader.h"
#include "save/view.h"

namespace {

std::string savePath;

void pathToView(benchmark::State& state) {
    for (auto _ : state) {
        const save::ReadResult result = save::readSave(savePath);
        if (result.status != save::ReadStatus::Ok) {
            state.SkipWithError("the save file could not be read");
            return;
        }
        save::SaveView view = save::showSave(result.values);
        benchmark::DoNotOptimize(view);
    }
}

// Every value the window shows lies between the first record and the end of the choice area.
constexpr std::int64_t kFirstByte = save::kRecordAreaOffset;
constexpr std::size_t kSpan = static_cast<std::size_t>(save::kMinimumFileSize - save::kRecordAreaOffset);

void floorOpenPreadClose(benchmark::State& state) {
    std::array<unsigned char, kSpan> bytes;
    for (auto _ : state) {
        const int fd = ::open(savePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, bytes.data(), bytes.size(), kFirstByte) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("the save file could not be read");
            return;
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes);
    }
}

// Prints as usual, without colours, and keeps each benchmark's time per iteration for the ratio: the median
// when the runs are repeated. CPU time (the system calls' included): on a shared machine the wall clock also
// counts the time other programs held the processor.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.function_name)))
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            if (median) medians.insert(run.run_name.function_name);
        }
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [benchmark options] SAVE_FILE\n", argv[0]);
        return 2;
    }
    savePath = argv[1];
    benchmark::RegisterBenchmark("path_to_view", pathToView);
    benchmark::RegisterBenchmark("floor_open_pread_close", floorOpenPreadClose);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double read = reporter.times["path_to_view"];
    const double floor = reporter.times["floor_open_pread_close"];
    if (read <= 0 || floor <= 0) return 1;
    std::fflush(stdout);
    std::printf("read_ratio=%.2f\n", read / floor);
    return 0;
}
