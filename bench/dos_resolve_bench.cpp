// Resolving DOS names with each resolver: openat2 with RESOLVE_BENEATH, and
// the walk taken where openat2 is refused. A data file opened in C:\, in a
// folder, through a linked folder, through a link that climbs by "..",
// that one also while four threads rename files elsewhere (openat2 then
// answers EAGAIN and is asked again or left to the walk), and a folder of
// 50 files listed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/posix/beneath.h"
#include "tevrak/testing/test_devices.h"

namespace fs = std::filesystem;

namespace {

const fs::path& drive() {
    static const fs::path path = [] {
        char tmpl[] = "/tmp/tevrak-resolvebench.XXXXXX";
        fs::path p = ::mkdtemp(tmpl);
        fs::create_directories(p / "data");
        std::ofstream(p / "rock1.sus") << "x";
        for (int k = 1; k <= 50; ++k) std::ofstream(p / "data" / ("rock" + std::to_string(k) + ".sus")) << "x";
        fs::create_symlink("data", p / "sub");
        fs::create_directories(p / "deep");
        fs::create_symlink("../data/rock7.sus", p / "deep" / "up.sus");
        std::atexit([] { fs::remove_all(drive()); });
        return p;
    }();
    return path;
}

void BM_openFile(benchmark::State& state, tevrak::Resolver resolver, const char* name) {
    if (resolver == tevrak::Resolver::openat2 && tevrak::availableResolver() != resolver) {
        state.SkipWithError("openat2 is refused here");
        return;
    }
    tevrak::DosFileSystem files{{{'C', drive()}}, tevrak::host::resolutionOf(resolver)};
    for (auto _ : state) benchmark::DoNotOptimize(static_cast<bool>(files.openFile(name, tevrak::host::Access::read)));
}

void BM_openFileWhileRenaming(benchmark::State& state, tevrak::Resolver resolver, const char* name) {
    if (resolver == tevrak::Resolver::openat2 && tevrak::availableResolver() != resolver) {
        state.SkipWithError("openat2 is refused here");
        return;
    }
    tevrak::DosFileSystem files{{{'C', drive()}}, tevrak::host::resolutionOf(resolver)};
    tevrak::RenameStorm storm;
    for (auto _ : state) benchmark::DoNotOptimize(static_cast<bool>(files.openFile(name, tevrak::host::Access::read)));
}

void BM_list(benchmark::State& state, tevrak::Resolver resolver) {
    if (resolver == tevrak::Resolver::openat2 && tevrak::availableResolver() != resolver) {
        state.SkipWithError("openat2 is refused here");
        return;
    }
    tevrak::DosFileSystem files{{{'C', drive()}}, tevrak::host::resolutionOf(resolver)};
    for (auto _ : state) benchmark::DoNotOptimize(files.list("C:\\SUB").size());
}

constexpr auto openat2 = tevrak::Resolver::openat2;
constexpr auto walk = tevrak::Resolver::walk;

BENCHMARK_CAPTURE(BM_openFile, root_openat2, openat2, "ROCK1.SUS");
BENCHMARK_CAPTURE(BM_openFile, root_walk, walk, "ROCK1.SUS");
BENCHMARK_CAPTURE(BM_openFile, folder_openat2, openat2, "DATA\\ROCK7.SUS");
BENCHMARK_CAPTURE(BM_openFile, folder_walk, walk, "DATA\\ROCK7.SUS");
BENCHMARK_CAPTURE(BM_openFile, linked_openat2, openat2, "SUB\\ROCK7.SUS");
BENCHMARK_CAPTURE(BM_openFile, linked_walk, walk, "SUB\\ROCK7.SUS");
BENCHMARK_CAPTURE(BM_openFile, climbing_openat2, openat2, "DEEP\\UP.SUS");
BENCHMARK_CAPTURE(BM_openFile, climbing_walk, walk, "DEEP\\UP.SUS");
BENCHMARK_CAPTURE(BM_openFileWhileRenaming, climbing_openat2, openat2, "DEEP\\UP.SUS");
BENCHMARK_CAPTURE(BM_openFileWhileRenaming, climbing_walk, walk, "DEEP\\UP.SUS");
BENCHMARK_CAPTURE(BM_list, linked_openat2, openat2);
BENCHMARK_CAPTURE(BM_list, linked_walk, walk);

}  // namespace
