// quorvane_bench: the UV tile split measured against a plain baseline and against plain file
// copies, each run in a process of its own for its CPU time, wall time and peak memory.
//
//   quorvane_bench suite LIBRARY WORKDIR DATAFILE [--quick]
//   quorvane_bench contents WORKDIR          full copies against per-tile meshes, split by faces
//   quorvane_bench threads LIBRARY WORKDIR DATAFILE   the export with 1, 2, 4 and 8 writer threads
//   quorvane_bench shapes LIBRARY WORKDIR    the export on meshes of other shapes and on one tile
//   quorvane_bench run library|baseline|floor|copyrange|writefloor|scan|faces|full|own FOLDER [LIBRARY|COPIES]
//   quorvane_bench run calls|baselinecalls FOLDER CALLS [LIBRARY]   the split called again and again
//                                                                   in one process
//   quorvane_bench run floorcalls FOLDER CALLS [COPIES]   the crash-safe floor (crash_safe_floor.h)
//                                                         called as often
//   quorvane_bench generate PATH BYTES TILES [quads]   a mesh (quads: see MeshShape::Quads)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseline.h"
#include "crash_safe_floor.h"
#include "mesh_generator.h"
#include "quorvane/faces.h"
#include "quorvane/split.h"

namespace {

namespace fs = std::filesystem;

// argv[0], which measure passes to execv with "run" to start each measured child; execv does not
// search PATH, so this must be a path to the executable.
const char* self = nullptr;

// ---- the measured work, each in its own process -------------------------------------------

int runLibrary(const std::string& folder, const std::string& library) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with exit code 3
    // instead of during the timed call.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return 3;
    using HostForm = float (*)(const char*, double, const void*, int, const void*, int, void**);
    // The symbol goes through a plain function pointer type before the cast to the host's
    // signature; the call passes the folder, 1.0, two null arrays with zero counts and a null
    // out-pointer.
    const auto process = reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(::dlsym(handle, "processUvTiles")));
    if (process == nullptr) return 3;
    // Only a result of exactly 1.0f counts as success; anything else exits with 4, which measure
    // turns into an exception.
    return process(folder.c_str(), 1.0, nullptr, 0, nullptr, 0, nullptr) == 1.0f ? 0 : 4;
}

// Copies the whole source tiles times through std::filesystem; overwrite_existing lets a copy
// replace one left by an earlier run, and a failure throws, which main turns into exit code 1.
int runFloor(const std::string& folder, int copies) {
    for (int i = 0; i < copies; ++i) {
        fs::copy_file(folder + "output.obj", folder + "copy_" + std::to_string(i) + ".obj",
                      fs::copy_options::overwrite_existing);
    }
    return 0;
}

// The floor as one process that copies in the kernel would reach it: copy_file_range, once per
// tile file.
int runCopyRangeFloor(const std::string& folder, int copies) {
    const int source = ::open((folder + "output.obj").c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return 3;
    // lseek to the end gives the size; moving this descriptor's offset does not matter, because
    // copy_file_range below is given its own offset.
    const off_t size = ::lseek(source, 0, SEEK_END);
    for (int i = 0; i < copies; ++i) {
        const std::string path = folder + "copy_" + std::to_string(i) + ".obj";
        const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (target < 0) return 3;
        // The offset starts at 0 for every target, and copy_file_range advances it by the bytes
        // copied, so the loop ends when the whole source has gone into this file; a return of 0 or
        // -1 exits with 4.
        loff_t in = 0;
        while (in < size) {
            const ssize_t copied = ::copy_file_range(source, &in, target, nullptr, static_cast<std::size_t>(size - in), 0);
            if (copied <= 0) return 4;
        }
        ::close(target);
    }
    ::close(source);
    return 0;
}

// The floor of writing alone: as many bytes as the source, written once per tile file with plain
// writes of 64 KiB, from one buffer of the source's first bytes that stays in the cache, as the
// tile files' buffers do. (From a copy of the whole source in memory it came out slower than the
// export itself: every write then reads its bytes from main memory.)
int runWriteFloor(const std::string& folder, int copies) {
    // The size comes from the whole source, but only its first 64 KiB are read, and that one
    // buffer is written again and again: a 100 MB source takes 1526 writes per file, the last one
    // short.
    const std::uint64_t size = fs::file_size(folder + "output.obj");
    std::vector<char> buffer(64 * 1024);
    std::ifstream in(folder + "output.obj", std::ios::binary);
    // For a source under 64 KiB, wanted is capped at the source size below, so only the bytes read
    // are ever written.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    for (int i = 0; i < copies; ++i) {
        const std::string path = folder + "copy_" + std::to_string(i) + ".obj";
        const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (target < 0) return 3;
        for (std::uint64_t at = 0; at < size;) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
            const ssize_t written = ::write(target, buffer.data(), wanted);
            if (written <= 0) return 4;
            at += static_cast<std::uint64_t>(written);
        }
        ::close(target);
    }
    return 0;
}

// Prints the scan's own time, without the process's start, for its read rate.
int runScan(const std::string& folder) {
    // The clock covers only the plan call, not process start or exit; the printed number reaches
    // measure as innerSeconds, from which the suite derives the read rate.
    const auto start = std::chrono::steady_clock::now();
    quorvane::RunOptions run;
    // One thread, so the rate shown is that of a single pass over the source.
    run.threads = quorvane::Threads::exactly(1);
    const quorvane::Result<quorvane::Plan> scan = quorvane::plan(folder + "output.obj", folder, quorvane::SplitOptions{}, run);
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.6f\n", std::chrono::duration<double>(end - start).count());
    return scan.ok() ? 0 : 4;
}

// The tool's face scan: every face judged by tile, in one pass (the generated meshes' faces
// refer only backwards).
int runFaces(const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    // Like runScan, prints only its own time; the report's face count is checked after the clock
    // stops.
    const quorvane::Result<quorvane::FaceReport> scan = quorvane::reportFaces(folder + "output.obj", {});
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.6f\n", std::chrono::duration<double>(end - start).count());
    // A scan that finds no faces exits with 4 too, so a mesh without faces cannot pass as a fast
    // scan.
    return !scan.ok() || scan.value.faces == 0 ? 4 : 0;
}

// The tool's split by faces, writing full copies or per-tile meshes.
int runFaceSplit(const std::string& folder, quorvane::Mode mode) {
    quorvane::SplitOptions options;
    options.mode = mode;
    const quorvane::Result<quorvane::Plan> result = quorvane::split(folder + "output.obj", folder, options);
    // Success needs a non-empty file list whose last entry was written; earlier entries are not
    // checked.
    return result.ok() && !result.value.files.empty() && result.value.files.back().written ? 0 : 4;
}

// The export (or the baseline, or the crash-safe floor of copies files) called calls times in this
// one process, as a host splitting one small object after another calls it; prints the calls per
// second.
int runCalls(const std::string& folder, int calls, const std::string& library, int floorCopies = 0) {
    using HostForm = float (*)(const char*, double, const void*, int, const void*, int, void**);
    // Left null when no library is named; then floorCopies chooses between the crash-safe floor
    // (above 0) and the baseline.
    HostForm process = nullptr;
    if (!library.empty()) {
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return 3;
        process = reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(::dlsym(handle, "processUvTiles")));
        if (process == nullptr) return 3;
    }
    // The export's messages would fill the pipe: they go where the baseline's do not, nowhere.
    const int kept = ::dup(1);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nowhere, 1);
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    // The clock covers only the calls, after dlopen and the redirection.
    for (int call = 0; call < calls; ++call) {
        if (process != nullptr) {
            // The export's result is ignored here, unlike in runLibrary; only floor failures set
            // failed.
            process(folder.c_str(), 1.0, nullptr, 0, nullptr, 0, nullptr);
        } else if (floorCopies > 0) {
            // A failed floor call marks the run as failed but the loop goes on, so the rate still
            // counts every call.
            failed = !bench::crashSafeFloor(folder, floorCopies) || failed;
        } else {
            bench::baselineSplit(folder);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Flushes stdio output buffered during the calls into /dev/null before the real stdout comes
    // back; without it the rate would follow that output into the kept stdout.
    std::fflush(stdout);
    ::dup2(kept, 1);
    // Calls per second, e.g. 500 calls in 2.5 s print 200.0; measure reads it into innerSeconds
    // although it is a rate.
    std::printf("%.1f\n", calls / seconds);
    return failed ? 4 : 0;
}

// arguments[0] is the method and arguments[1] the folder, which must end in a separator because
// every path here is built by concatenation; a missing argument makes at throw and a bad number
// makes stoi throw, both caught in main as exit code 1.
int runMethod(const std::vector<std::string>& arguments) {
    const std::string& method = arguments.at(0);
    const std::string& folder = arguments.at(1);
    if (method == "library") return runLibrary(folder, arguments.at(2));
    if (method == "baseline") {
        bench::baselineSplit(folder);
        return 0;
    }
    if (method == "floor") return runFloor(folder, std::stoi(arguments.at(2)));
    if (method == "copyrange") return runCopyRangeFloor(folder, std::stoi(arguments.at(2)));
    if (method == "writefloor") return runWriteFloor(folder, std::stoi(arguments.at(2)));
    if (method == "calls") return runCalls(folder, std::stoi(arguments.at(2)), arguments.at(3));
    if (method == "baselinecalls") return runCalls(folder, std::stoi(arguments.at(2)), "");
    if (method == "floorcalls") {
        // COPIES defaults to 1; an explicit 0 leaves floorCopies at 0, so runCalls runs the
        // baseline instead.
        return runCalls(folder, std::stoi(arguments.at(2)), "", arguments.size() > 3 ? std::stoi(arguments.at(3)) : 1);
    }
    if (method == "scan") return runScan(folder);
    if (method == "faces") return runFaces(folder);
    if (method == "full") return runFaceSplit(folder, quorvane::Mode::Faces);
    if (method == "own") return runFaceSplit(folder, quorvane::Mode::Meshes);
    // An unknown method exits with 2, which measure reports as a failed run.
    return 2;
}

// ---- measuring ----------------------------------------------------------------------------

struct Sample {
    // User plus system time of the child, from wait4.
    double cpuSeconds = 0;
    // From just before fork to after wait4, so it includes process start and exec.
    double wallSeconds = 0;
    // ru_maxrss, which Linux gives in kilobytes, over 1024.
    double peakMiB = 0;
    double innerSeconds = 0;  // what the run printed about itself, if anything
};

// Runs "self run ARGS" in a child process with its stdout sent to a temporary file, and returns
// the child's times, peak memory and first printed number.
Sample measure(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{self, "run"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into the strings of all, which must outlive the execv call; data() gives
    // a non-const char* since C++17.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Flushes every stream before fork so text still buffered in the parent is not written a
    // second time by the child.
    std::fflush(nullptr);
    std::FILE* printed = std::tmpfile();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::fileno(printed), 1);
        ::execv(self, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    // A non-zero exit or a death by signal throws, which ends the whole suite with the method's
    // name in the message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("run failed: " + arguments[0]);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    double inner = 0;
    std::rewind(printed);
    // A run that prints nothing, or nothing numeric first, records 0 inner seconds.
    if (std::fscanf(printed, "%lf", &inner) != 1) inner = 0;
    std::fclose(printed);
    // Peak memory in MiB, e.g. a ru_maxrss of 204800 KiB gives 200.0.
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), std::chrono::duration<double>(end - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0, inner};
}

struct Summary {
    double median = 0;
    double low = 0;
    double high = 0;
};

// Takes the values by copy so sorting leaves the caller's order alone, and needs at least one
// value; an even count averages the middle two, so {1, 3, 4, 9} gives 3.5, with low 1 and high 9.
Summary summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

struct MethodResult {
    Summary cpu;
    Summary wall;
    Summary inner;
    double peakMiB = 0;  // the highest of the runs
};

// CPU, wall and inner times are summarized separately, so their medians can come from different
// runs.
MethodResult summarizeRuns(const std::vector<Sample>& samples) {
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> inner;
    MethodResult result;
    for (const Sample& sample : samples) {
        cpu.push_back(sample.cpuSeconds);
        wall.push_back(sample.wallSeconds);
        inner.push_back(sample.innerSeconds);
        result.peakMiB = std::max(result.peakMiB, sample.peakMiB);
    }
    result.cpu = summarize(cpu);
    result.wall = summarize(wall);
    result.inner = summarize(inner);
    return result;
}

// ---- the suite ----------------------------------------------------------------------------

bool sameBytes(const fs::path& a, const fs::path& b) {
    // Files of different sizes are rejected without reading either.
    if (fs::file_size(a) != fs::file_size(b)) return false;
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    std::vector<char> leftBlock(1 << 20);
    std::vector<char> rightBlock(1 << 20);
    // Both files are read in 1 MiB blocks; with equal sizes both reach end of file on the same
    // block, where the short read ends the loop after its partial block is compared.
    while (left && right) {
        left.read(leftBlock.data(), static_cast<std::streamsize>(leftBlock.size()));
        right.read(rightBlock.data(), static_cast<std::streamsize>(rightBlock.size()));
        if (left.gcount() != right.gcount() ||
            !std::equal(leftBlock.begin(), leftBlock.begin() + left.gcount(), rightBlock.begin())) {
            return false;
        }
    }
    return true;
}

// Deletes everything but the source, the library directory set aside by checkSameBytes included;
// sync flushes dirty pages so the next timed run does not pay for this run's writeback.
void removeOutputs(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "output.obj") fs::remove_all(entry.path());
    }
    ::sync();
}

// Only regular files are listed, so the library directory set aside is left out; sorting makes two
// listings comparable as vectors.
std::vector<std::string> outputNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "output.obj") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The library and the baseline must write the same files byte for byte, and the floor exact
// copies of the source. The library's files are kept aside while the baseline writes its own.
void checkSameBytes(const fs::path& folder, const std::string& library, int tiles) {
    // Trailing slash, because the run methods append file names directly to the folder.
    const std::string prefix = folder.string() + "/";
    const fs::path aside = folder / "library";
    removeOutputs(folder);
    // The library writes first, and its files are moved aside so the baseline writes into a folder
    // holding only the source and that directory.
    measure({"library", prefix, library});
    const std::vector<std::string> fromLibrary = outputNames(folder);
    fs::create_directory(aside);
    for (const std::string& name : fromLibrary) fs::rename(folder / name, aside / name);
    measure({"baseline", prefix});
    // Both must write exactly one file per tile, under the same names.
    if (fromLibrary.size() != static_cast<std::size_t>(tiles) || outputNames(folder) != fromLibrary) {
        throw std::runtime_error("library and baseline wrote different files in " + folder.string());
    }
    for (const std::string& name : fromLibrary) {
        if (!sameBytes(aside / name, folder / name)) throw std::runtime_error(name + " differs in " + folder.string());
    }
    removeOutputs(folder);
    // The floor with one copy, compared with the source itself.
    measure({"floor", prefix, "1"});
    if (!sameBytes(folder / "copy_0.obj", folder / "output.obj")) {
        throw std::runtime_error("the floor's copy differs in " + folder.string());
    }
    removeOutputs(folder);
}

struct Config {
    // Target size of the generated source in bytes.
    std::uint64_t bytes;
    int tiles;
    // Rounds; each round runs every method once.
    int runs;
};

// Whole units by integer division: 1,500,000,000 gives "1 GB" and 10,000,000 gives "10 MB".
std::string sizeLabel(std::uint64_t bytes) {
    if (bytes >= 1'000'000'000) return std::to_string(bytes / 1'000'000'000) + " GB";
    return std::to_string(bytes / 1'000'000) + " MB";
}

int runSuite(const std::string& library, const fs::path& work, const std::string& dataFile, bool quick) {
    std::vector<Config> configs;
    const std::vector<std::uint64_t> sizes =
        quick ? std::vector<std::uint64_t>{10'000'000} : std::vector<std::uint64_t>{10'000'000, 100'000'000, 1'000'000'000};
    for (const std::uint64_t bytes : sizes) {
        for (const int tiles : {1, 10, 100}) {
            // 100 copies of 1 GB would not fit on the disk.
            if (bytes >= 1'000'000'000 && tiles == 100) continue;
            // 5 rounds at 10 MB, 3 at 100 MB and above.
            configs.push_back({bytes, tiles, bytes >= 100'000'000 ? 3 : 5});
        }
    }
    const std::vector<std::string> methods{"library", "baseline", "floor", "scan", "faces"};
    std::FILE* data = std::fopen(dataFile.c_str(), "w");
    std::fprintf(data, "# bytes tiles method cpu_median cpu_low cpu_high wall_median wall_low wall_high peak_mib\n");
    std::printf("| source | tiles | method | CPU s (median, range) | wall s (median, range) | peak MiB | CPU / floor | wall / floor | CPU / baseline |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Config& config : configs) {
        const fs::path folder = work / ("mesh-" + std::to_string(config.bytes) + "-" + std::to_string(config.tiles));
        fs::create_directories(folder);
        // An existing source is reused as it is, whatever generated it, so a mesh changed in the
        // generator needs its folder deleted.
        if (!fs::exists(folder / "output.obj")) bench::generateMesh((folder / "output.obj").string(), config.bytes, config.tiles);
        const double sourceBytes = static_cast<double>(fs::file_size(folder / "output.obj"));
        // The outputs are compared before any timing, and a mismatch throws and ends the suite.
        checkSameBytes(folder, library, config.tiles);
        const std::string prefix = folder.string() + "/";

        std::map<std::string, std::vector<Sample>> samples;
        for (int run = 0; run < config.runs; ++run) {
            for (std::size_t m = 0; m < methods.size(); ++m) {
                // Interleaved, starting each round with another method.
                const std::string& method = methods[(m + static_cast<std::size_t>(run)) % methods.size()];
                std::vector<std::string> arguments{method, prefix};
                if (method == "library") arguments.push_back(library);
                // The floor makes one copy per tile, as many files as the split writes.
                if (method == "floor") arguments.push_back(std::to_string(config.tiles));
                samples[method].push_back(measure(arguments));
                // Each run starts from a folder that holds only the source.
                removeOutputs(folder);
            }
        }
        std::map<std::string, MethodResult> results;
        // Every method is summarized before printing, so the library's row can divide by the
        // floor's and the baseline's medians.
        for (const std::string& method : methods) results[method] = summarizeRuns(samples[method]);
        for (const std::string& method : methods) {
            const MethodResult& result = results[method];
            std::fprintf(data, "%.0f %d %s %.4f %.4f %.4f %.4f %.4f %.4f %.1f\n", sourceBytes, config.tiles, method.c_str(),
                         result.cpu.median, result.cpu.low, result.cpu.high, result.wall.median, result.wall.low,
                         result.wall.high, result.peakMiB);
            // Rows other than the library, scan and face scan leave the ratio cells empty.
            char ratios[128] = "| | |";
            if (method == "library") {
                std::snprintf(ratios, sizeof ratios, "| %.2f | %.2f | %.3f |", result.cpu.median / results["floor"].cpu.median,
                              result.wall.median / results["floor"].wall.median,
                              result.cpu.median / results["baseline"].cpu.median);
            } else if (method == "scan" || method == "faces") {
                // The read rate is source bytes over the median inner time: 100 MB in 0.05 s gives
                // 2.00 GB/s.
                std::snprintf(ratios, sizeof ratios, "| %s reads %.2f GB/s | |", method == "scan" ? "scan" : "face scan",
                              sourceBytes / result.inner.median / 1e9);
            }
            std::printf("| %s | %d | %s | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.1f %s\n", sizeLabel(config.bytes).c_str(),
                        config.tiles, method.c_str(), result.cpu.median, result.cpu.low, result.cpu.high, result.wall.median,
                        result.wall.low, result.wall.high, result.peakMiB, ratios);
            std::fflush(stdout);
        }
    }
    std::fclose(data);
    return 0;
}

// Sums the sizes of the regular files beside the source, that is, what the last run wrote.
std::uint64_t outputBytes(const fs::path& folder) {
    std::uint64_t bytes = 0;
    for (const std::string& name : outputNames(folder)) bytes += fs::file_size(folder / name);
    return bytes;
}

// Per-tile meshes against full copies, both split by faces, on 100 MB in 10 and in 100 tiles:
// interleaved rounds, medians and ranges, and the bytes each writes.
int runContents(const fs::path& work) {
    std::printf("| source | tiles | content | CPU s (median, range) | wall s (median, range) | peak MiB | bytes written |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const int tiles : {10, 100}) {
        const fs::path folder = work / ("mesh-100000000-" + std::to_string(tiles));
        fs::create_directories(folder);
        if (!fs::exists(folder / "output.obj")) bench::generateMesh((folder / "output.obj").string(), 100'000'000, tiles);
        const std::string prefix = folder.string() + "/";
        const std::vector<std::string> methods{"full", "own"};
        std::map<std::string, std::vector<Sample>> samples;
        std::map<std::string, std::uint64_t> written;
        // Five rounds alternate full copies and per-tile meshes, rotating which goes first.
        for (int run = 0; run < 5; ++run) {
            for (std::size_t m = 0; m < methods.size(); ++m) {
                const std::string& method = methods[(m + static_cast<std::size_t>(run)) % methods.size()];
                // Outputs are removed before each run, not after, so they are still there to be
                // counted once the run ends.
                removeOutputs(folder);
                samples[method].push_back(measure({method, prefix}));
                // Overwritten each round, so the table shows the bytes of the last run of each
                // method.
                written[method] = outputBytes(folder);
            }
        }
        removeOutputs(folder);
        for (const std::string& method : methods) {
            const MethodResult result = summarizeRuns(samples[method]);
            std::printf("| 100 MB | %d | %s | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.1f | %.1f MB |\n", tiles,
                        method == "full" ? "full copies" : "own faces", result.cpu.median, result.cpu.low,
                        result.cpu.high, result.wall.median, result.wall.low, result.wall.high, result.peakMiB,
                        static_cast<double>(written[method]) / 1e6);
            std::fflush(stdout);
        }
    }
    return 0;
}

// Reads /proc/vmstat as pairs of name and count; gives 0 when compact_stall is absent, and the
// difference over the run is then 0 as well.
std::uint64_t compactStalls() {
    std::ifstream vmstat("/proc/vmstat");
    std::string key;
    std::uint64_t value = 0;
    while (vmstat >> key >> value) {
        if (key == "compact_stall") return value;
    }
    return 0;
}

// The export with 1, 2, 4 and 8 writer threads (QUORVANE_THREADS) against copy_file_range once
// per tile in one process, and against plain writes of the source from memory, on 100 MB in 10
// tiles and 10 MB in 100: interleaved rounds, medians and ranges, and the kernel's compaction
// stalls over the run, which distort every ratio.
int runThreads(const std::string& library, const fs::path& work, const std::string& dataFile) {
    std::FILE* data = std::fopen(dataFile.c_str(), "w");
    if (data == nullptr) throw std::runtime_error("cannot write " + dataFile);
    std::fprintf(data, "# bytes tiles threads(0: floor) cpu_median wall_median wall_low wall_high\n");
    std::printf("| source | tiles | contender | CPU s (median, range) | wall s (median, range) | peak MiB | wall / floor |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const std::uint64_t stallsBefore = compactStalls();
    // Eleven rounds of six contenders for each of the two meshes.
    for (const Config& config : {Config{100'000'000, 10, 11}, Config{10'000'000, 100, 11}}) {
        const fs::path folder = work / ("mesh-" + std::to_string(config.bytes) + "-" + std::to_string(config.tiles));
        fs::create_directories(folder);
        if (!fs::exists(folder / "output.obj")) bench::generateMesh((folder / "output.obj").string(), config.bytes, config.tiles);
        const std::string prefix = folder.string() + "/";
        const std::vector<std::string> contenders{"floor", "writes", "1", "2", "4", "8"};
        std::map<std::string, std::vector<Sample>> samples;
        for (int run = 0; run < config.runs; ++run) {
            for (std::size_t m = 0; m < contenders.size(); ++m) {
                const std::string& contender = contenders[(m + static_cast<std::size_t>(run)) % contenders.size()];
                removeOutputs(folder);
                // The two floors write one file per tile, as many as the export.
                if (contender == "floor" || contender == "writes") {
                    const char* method = contender == "floor" ? "copyrange" : "writefloor";
                    samples[contender].push_back(measure({method, prefix, std::to_string(config.tiles)}));
                } else {
                    ::setenv("QUORVANE_THREADS", contender.c_str(), 1);
                    samples[contender].push_back(measure({"library", prefix, library}));
                    ::unsetenv("QUORVANE_THREADS");
                }
            }
        }
        removeOutputs(folder);
        // The copy_file_range floor's median wall time, which divides every contender's, the
        // floor's own included, which shows 1.00.
        const double floorWall = summarizeRuns(samples["floor"]).wall.median;
        for (const std::string& contender : contenders) {
            const MethodResult result = summarizeRuns(samples[contender]);
            const std::string name = contender == "floor"    ? "copy_file_range floor"
                                     : contender == "writes" ? "write floor (from memory)"
                                                             : "export, " + contender + (contender == "1" ? " thread" : " threads");
            if (contender != "writes") {  // the plot shows the export against the copy_file_range floor
                // In the data file the floor's threads column is 0.
                std::fprintf(data, "%llu %d %s %.4f %.4f %.4f %.4f\n", static_cast<unsigned long long>(config.bytes),
                             config.tiles, contender == "floor" ? "0" : contender.c_str(), result.cpu.median,
                             result.wall.median, result.wall.low, result.wall.high);
            }
            std::printf("| %s | %d | %s | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.1f | %.2f |\n",
                        sizeLabel(config.bytes).c_str(), config.tiles, name.c_str(), result.cpu.median, result.cpu.low,
                        result.cpu.high, result.wall.median, result.wall.low, result.wall.high, result.peakMiB,
                        result.wall.median / floorWall);
            std::fflush(stdout);
        }
    }
    // Stalls counted over both meshes and every contender, from the first reading before the loop
    // to the reading here.
    std::printf("\ncompact_stall during the run: %llu\n",
                static_cast<unsigned long long>(compactStalls() - stallsBefore));
    std::fclose(data);
    return 0;
}

// The export, on one thread and by default, against the copy_file_range floor on 100 MB meshes
// of each shape: one tile, ten tiles, coordinates interleaved with vertices, CR LF line ends, and
// faces of 30 corners. Interleaved rounds, medians and ranges.
int runShapes(const std::string& library, const fs::path& work) {
    // A name for the table, the shape the generator makes, and the tile count.
    struct Shape {
        const char* name;
        bench::MeshShape shape;
        int tiles;
    };
    const Shape shapes[] = {
        {"sections", bench::MeshShape::Sections, 1},      {"sections", bench::MeshShape::Sections, 10},
        {"interleaved", bench::MeshShape::Interleaved, 10}, {"CR LF", bench::MeshShape::Crlf, 10},
        {"30-corner faces", bench::MeshShape::LongFaces, 10},
    };
    std::printf("| mesh, 100 MB | tiles | contender | CPU s (median, range) | wall s (median, range) | CPU / floor | wall / floor |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Shape& shape : shapes) {
        const fs::path folder =
            work / ("shape-" + std::to_string(static_cast<int>(shape.shape)) + "-" + std::to_string(shape.tiles));
        fs::create_directories(folder);
        if (!fs::exists(folder / "output.obj")) {
            bench::generateMesh((folder / "output.obj").string(), 100'000'000, shape.tiles, shape.shape);
        }
        const std::string prefix = folder.string() + "/";
        const std::vector<std::string> contenders{"floor", "1", "default"};
        std::map<std::string, std::vector<Sample>> samples;
        for (int run = 0; run < 7; ++run) {
            for (std::size_t m = 0; m < contenders.size(); ++m) {
                const std::string& contender = contenders[(m + static_cast<std::size_t>(run)) % contenders.size()];
                removeOutputs(folder);
                if (contender == "floor") {
                    samples[contender].push_back(measure({"copyrange", prefix, std::to_string(shape.tiles)}));
                } else {
                    // default sets nothing; the unsetenv after each library run keeps a thread
                    // count from reaching later runs.
                    if (contender == "1") ::setenv("QUORVANE_THREADS", "1", 1);
                    samples[contender].push_back(measure({"library", prefix, library}));
                    ::unsetenv("QUORVANE_THREADS");
                }
            }
        }
        removeOutputs(folder);
        // Every contender's CPU and wall medians are divided by the floor's of the same mesh.
        const MethodResult floor = summarizeRuns(samples["floor"]);
        for (const std::string& contender : contenders) {
            const MethodResult result = summarizeRuns(samples[contender]);
            const std::string name = contender == "floor" ? "copy_file_range floor"
                                     : contender == "1"   ? "export, 1 thread"
                                                          : "export, default threads";
            std::printf("| %s | %d | %s | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.2f | %.2f |\n", shape.name, shape.tiles,
                        name.c_str(), result.cpu.median, result.cpu.low, result.cpu.high, result.wall.median,
                        result.wall.low, result.wall.high, result.cpu.median / floor.cpu.median,
                        result.wall.median / floor.wall.median);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

// Dispatches on the first word and the argument count; any exception becomes exit code 1, and
// anything unmatched prints the usage and exits with 2.
int main(int argc, char** argv) {
    self = argv[0];
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        // The form measure uses to start each child; it needs a method and a folder after "run".
        if (arguments.size() >= 3 && arguments[0] == "run") {
            return runMethod({arguments.begin() + 1, arguments.end()});
        }
        if (arguments.size() == 4 && arguments[0] == "generate") {
            bench::generateMesh(arguments[1], std::stoull(arguments[2]), std::stoi(arguments[3]));
            return 0;
        }
        // Only an exact fifth argument "quads" picks the quads shape; any other fifth word falls
        // through to the usage.
        if (arguments.size() == 5 && arguments[0] == "generate" && arguments[4] == "quads") {
            bench::generateMesh(arguments[1], std::stoull(arguments[2]), std::stoi(arguments[3]), bench::MeshShape::Quads);
            return 0;
        }
        if (arguments.size() == 2 && arguments[0] == "contents") return runContents(arguments[1]);
        if (arguments.size() == 4 && arguments[0] == "threads") return runThreads(arguments[1], arguments[2], arguments[3]);
        if (arguments.size() == 3 && arguments[0] == "shapes") return runShapes(arguments[1], arguments[2]);
        if (arguments.size() >= 4 && arguments[0] == "suite") {
            // --quick counts only as the fifth argument; anything after DATAFILE that is not
            // --quick is ignored.
            const bool quick = arguments.size() > 4 && arguments[4] == "--quick";
            return runSuite(arguments[1], arguments[2], arguments[3], quick);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane_bench: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: quorvane_bench suite LIBRARY WORKDIR DATAFILE [--quick]\n"
                         "       quorvane_bench contents WORKDIR\n"
                         "       quorvane_bench threads LIBRARY WORKDIR DATAFILE\n"
                         "       quorvane_bench shapes LIBRARY WORKDIR\n"
                         "       quorvane_bench generate PATH BYTES TILES [quads]\n");
    return 2;
}
