// The native half of the quorvane Python module: the library's calls, each run on a thread of its
// own while the caller's thread waits without the interpreter's lock, answering Ctrl-C and
// handing events to a progress callback. Results are built as the plain objects of
// quorvane/_types.py; failures are raised as the exceptions of quorvane/_errors.py, in one place
// (raiseFailure). Only the library's public headers are used.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quorvane/cut.h"
#include "quorvane/faces.h"
#include "quorvane/mesh_arrays.h"
#include "quorvane/names.h"
#include "quorvane/split.h"
#include "quorvane/version.h"
#if defined(QUORVANE_PYTHON_FORMATS)
#  include "quorvane/asset.h"
#endif

namespace py = pybind11;
using namespace py::literals;

namespace quorvane::python {

namespace {

using Observer = std::function<void(const Event&)>;

// ---- Watching a call from the caller's thread ------------------------------------------------

bool isProgress(const Event& event) { return event.kind == Event::Kind::Scanning || event.kind == Event::Kind::Writing; }

// What the library's thread leaves for the caller's: events in order, and whether the call is
// over. A progress event replaces the one of its kind still waiting, so a slow callback never
// holds the work back; any other event (the source opened, a tile file begun) waits until the
// caller has handled it, so that an exception raised on it stops the work before that file is
// written.
class Mailbox {
public:
    // Progress events take no ticket and never wait. A Scanning event arriving while the last
    // waiting event is also Scanning overwrites it, so ten scans posted between two wake-ups reach
    // the callback as the tenth alone. Any other event is numbered by posted_ and blocks the
    // library's thread until handled() reaches its number. The first such event, for example, gets
    // ticket 1, and its poster sleeps until the caller reports 1 or more.
    void post(const Event& event) {
        std::unique_lock lock(mutex_);
        if (isProgress(event)) {
            // Only the newest entry is compared, so progress events of the two kinds that
            // alternate are all kept, in order.
            if (!events_.empty() && events_.back().kind == event.kind) {
                events_.back() = event;
            } else {
                events_.push_back(event);
            }
            changed_.notify_all();
            return;
        }
        events_.push_back(event);
        const std::uint64_t ticket = ++posted_;
        changed_.notify_all();
        // The wait gives up the lock, so collect() and handled() can run while this poster sleeps.
        changed_.wait(lock, [&] { return handled_ >= ticket; });
    }
    // Called once, by the worker after the work has returned or thrown, so that the caller's loop
    // can end.
    void finish() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        // Notifying after the lock is dropped is enough: the flag was set under it, and collect()
        // tests it under it.
        changed_.notify_all();
    }
    struct Delivery {
        std::deque<Event> events;
        std::uint64_t upTo = 0;  // the tickets these events answer
        bool finished = false;
    };
    // Waits up to the interval for events or the end.
    Delivery collect(std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        // Returns at the latest after the interval even when nothing came, so the caller can still
        // look at signals every interval.
        changed_.wait_for(lock, interval, [this] { return finished_ || !events_.empty(); });
        Delivery delivery;
        // Swapping under the lock takes every waiting event in one step and leaves the queue empty
        // for the next posts.
        delivery.events.swap(events_);
        // Every ticket up to posted_ belongs to an event in this delivery or in an earlier one,
        // because both are read under the same lock. Acknowledging upTo therefore releases exactly
        // the posters whose events have been handed over.
        delivery.upTo = posted_;
        delivery.finished = finished_;
        return delivery;
    }
    // The events up to this ticket were handled: their posters go on.
    void handled(std::uint64_t upTo) {
        {
            const std::lock_guard lock(mutex_);
            handled_ = upTo;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    // The number of blocking events posted so far, which is also the last ticket given out.
    std::uint64_t posted_ = 0;
    // The highest ticket the caller has finished with. Posters wait while it is below their own
    // ticket.
    std::uint64_t handled_ = 0;
    bool finished_ = false;
};

// How often the caller's thread looks at Python's signals while the library works.
constexpr std::chrono::milliseconds signalInterval{50};

// The module is imported again on every call. Python's import hands back the module already in
// sys.modules after the first time.
py::module_ typesModule() { return py::module_::import("quorvane._types"); }

py::object eventObject(const Event& event) {
    // Indexed by the enum's value, so the names must stay in the order of Event::Kind. A kind
    // added there needs its name here, in the same place.
    static const char* const kinds[] = {"source_opened", "coordinates_outside", "tile_file_started", "scanning", "writing"};
    return typesModule().attr("Event")("kind"_a = kinds[static_cast<int>(event.kind)], "path"_a = event.path,
                                       "count"_a = event.count, "bytes_done"_a = event.bytesDone,
                                       "bytes_total"_a = event.bytesTotal, "first_tile"_a = event.firstTile,
                                       "last_tile"_a = event.lastTile, "tile_count"_a = event.tileCount);
}

// Hands the events to the callback and checks for Ctrl-C; what either raises is kept for the
// caller, and stops the work.
void serveCaller(const std::deque<Event>& events, const py::object& progress, std::exception_ptr& raised,
                 std::atomic<bool>& stop) {
    // After the first exception, no more callbacks run. The events are still acknowledged by the
    // caller's loop, so posters are released all the same.
    if (raised) return;
    try {
        // Runs Python's pending signal handlers. After Ctrl-C this leaves KeyboardInterrupt set,
        // which error_already_set takes as the exception to keep. It is checked on every wake-up,
        // before any event is handed on.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        // Events go to the callback in the order they were posted. With no callback, no observer
        // is installed, so the deque is always empty.
        for (const Event& event : events) progress(eventObject(event));
    } catch (...) {
        raised = std::current_exception();
        // The library sees this through stopRequested and ends with Errc::stopped. The kept
        // exception is raised instead of that failure.
        stop = true;
    }
}

// Runs work on a thread of its own. The caller's thread waits off the interpreter's lock, so
// other Python threads run meanwhile, and wakes for events and to look at signals: Ctrl-C
// (KeyboardInterrupt) or an exception from the callback asks the library to stop, which it does
// leaving only complete files, and is raised once the library has returned.
template <class T>
Result<T> runWatched(const std::function<Result<T>(const RunOptions&, const Observer&)>& work, RunOptions run,
                     const py::object& progress) {
    // The mailbox, the flag and the result live on this frame and are shared by reference with the
    // worker. The join below keeps them alive until the worker is done.
    Mailbox mailbox;
    std::atomic<bool> stop{false};
    // A relaxed load is enough because the flag carries no other data. The library only needs to
    // see it in the end.
    run.stopRequested = [&stop] { return stop.load(std::memory_order_relaxed); };
    Observer observer;
    // Without a progress callback the observer stays empty, so the library posts nothing and never
    // blocks waiting for the caller.
    if (!progress.is_none()) observer = [&mailbox](const Event& event) { mailbox.post(event); };

    Result<T> result;
    std::exception_ptr failedInWork;
    // Exceptions are caught inside the thread because one leaving a std::thread's function would
    // end the process through std::terminate.
    std::thread worker([&] {
        try {
            result = work(run, observer);
        } catch (...) {
            failedInWork = std::current_exception();  // std::bad_alloc, raised as MemoryError
        }
        // Reached on both success and exception, so the loop below always ends.
        mailbox.finish();
    });
    std::exception_ptr raised;
    // After finished is seen the loop runs no more rounds. Events posted before finish() arrive in
    // that same delivery and are still served.
    for (bool finished = false; !finished;) {
        Mailbox::Delivery delivery;
        {
            // The interpreter's lock is off only while waiting. It is taken back when the block
            // ends, before any Python object is touched.
            const py::gil_scoped_release unlocked;
            delivery = mailbox.collect(signalInterval);
        }
        serveCaller(delivery.events, progress, raised, stop);
        // Acknowledged every round, even after an exception or with nothing delivered, so a poster
        // waiting on its ticket is never left hanging.
        mailbox.handled(delivery.upTo);
        finished = delivery.finished;
    }
    worker.join();
    // An exception kept on the caller's side comes before the worker's. A Ctrl-C therefore
    // surfaces as KeyboardInterrupt, not as the library's stopped failure.
    if (raised) std::rethrow_exception(raised);
    if (failedInWork) std::rethrow_exception(failedInWork);
    return result;
}

// ---- Failures -------------------------------------------------------------------------------

const char* stepName(Error::Step step) {
    // These names become the exception's step. A value outside the enum gives "unknown".
    switch (step) {
    case Error::Step::OpenSource: return "open_source";
    case Error::Step::ReadSource: return "read_source";
    case Error::Step::CreateOutput: return "create_output";
    case Error::Step::WriteOutput: return "write_output";
    }
    return "unknown";
}

// Only reached for causes of the library's own category, so the int is one of Errc's values. Any
// other value gives "unknown".
const char* errcName(int value) {
    switch (static_cast<Errc>(value)) {
    case Errc::notRegularFile: return "not_regular_file";
    case Errc::sourceChanged: return "source_changed";
    case Errc::stopped: return "stopped";
    case Errc::badElement: return "bad_element";
    case Errc::tooManyElements: return "too_many_elements";
    case Errc::badTileNames: return "bad_tile_names";
    case Errc::tileNameIsSource: return "tile_name_is_source";
    case Errc::nameTaken: return "name_taken";
    case Errc::outputIsSource: return "output_is_source";
    case Errc::indexPastLast: return "index_past_last";
    }
    return "unknown";
}

// The name of the problem's kind, as the Python half receives it.
const char* problemKindName(ElementProblem::Kind kind) {
    switch (kind) {
    case ElementProblem::Kind::None: return "none";
    case ElementProblem::Kind::UnreadableCorner: return "unreadable_corner";
    case ElementProblem::Kind::NoCorners: return "no_corners";
    case ElementProblem::Kind::TooManyCorners: return "too_many_corners";
    case ElementProblem::Kind::MixedCorners: return "mixed_corners";
    case ElementProblem::Kind::IndexZero: return "index_zero";
    case ElementProblem::Kind::IndexBeforeFirst: return "index_before_first";
    case ElementProblem::Kind::IndexPastLast: return "index_past_last";
    }
    return "unknown";
}

const char* problemOfName(ElementProblem::Of of) {
    switch (of) {
    case ElementProblem::Of::TextureCoordinate: return "texture_coordinate";
    case ElementProblem::Of::Vertex: return "vertex";
    case ElementProblem::Of::Normal: return "normal";
    }
    return "unknown";
}

// A face or failure with no problem gets None in Python, not an object with kind "none".
py::object problemObject(const ElementProblem& problem) {
    if (problem.kind == ElementProblem::Kind::None) return py::none();
    return typesModule().attr("ElementProblem")("kind"_a = problemKindName(problem.kind), "of"_a = problemOfName(problem.of),
                                                "index"_a = problem.index, "count"_a = problem.count);
}

// The library's cause as the exception takes it: its own code's name, or the system's errno.
py::object causeCode(const std::error_code& cause) {
    // The std::errc causes the headers name (file_exists, invalid_argument, not_enough_memory) are
    // of the generic category, not the library's, so they reach Python as their integer value.
    if (cause.category() == errorCategory()) return py::str(errcName(cause.value()));
    return py::int_(cause.value());
}

// The one place where a failed Result becomes a Python exception: the first failure, raised as
// quorvane.Error (its subclass for the cause), carrying what the call got done as `partial`.
[[noreturn]] void raiseFailure(const std::vector<Error>& errors, const py::object& partial) {
    // Only the first failure is raised. Any further ones in the vector are dropped.
    const Error& error = errors.front();
    // The Python half picks the exception's class from the step and cause and builds the instance.
    // This side only passes the fields along.
    const py::object exception = py::module_::import("quorvane._errors")
                                     .attr("error_from_library")("step"_a = stepName(error.step), "path"_a = error.path,
                                                                 "cause"_a = causeCode(error.cause), "line"_a = error.line,
                                                                 "problem"_a = problemObject(error.problem),
                                                                 "cut_mesh"_a = error.cutMesh, "partial"_a = partial);
    // Sets Python's current error to that instance and its own class. error_already_set then
    // carries it through pybind11 unchanged to the Python caller.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

template <class T, class Convert>
py::object valueOrRaise(const Result<T>& result, Convert convert) {
    // The value is converted before the check, so that a failed split still passes its plan as
    // partial, with written marking the files completed before the failure.
    py::object value = convert(result.value);
    if (!result.ok()) raiseFailure(result.errors, value);
    return value;
}

// ---- Results as plain objects ---------------------------------------------------------------

py::object tileObject(Tile tile) { return typesModule().attr("Tile")(tile.u, tile.v); }

py::object cutReportObject(const CutReport& report) {
    return typesModule().attr("CutReport")(
        "faces_cut"_a = report.facesCut, "pieces"_a = report.pieces, "faces_widened"_a = report.facesWidened,
        "faces_left_whole"_a = report.facesLeftWhole, "faces_over_limit"_a = report.facesOverLimit,
        "lines_cut"_a = report.linesCut, "places_not_shared"_a = report.placesNotShared,
        "vertices_added"_a = report.verticesAdded, "coordinates_added"_a = report.coordinatesAdded,
        "normals_added"_a = report.normalsAdded);
}

// Without a cut asked for, the report's counts are all untouched, so None is given in their place.
py::object optionalCut(const CutReport& report, bool cutFirst) { return cutFirst ? cutReportObject(report) : py::none(); }

py::object planObject(const Plan& plan, bool cutFirst) {
    // Files keep the plan's order, by u and then by v.
    py::list files;
    for (const TileFile& file : plan.files) {
        files.append(typesModule().attr("TileFile")("tile"_a = tileObject(file.tile), "path"_a = file.path,
                                                    "coordinates"_a = file.coordinates, "written"_a = file.written));
    }
    return typesModule().attr("Plan")("files"_a = files, "coordinates_outside"_a = plan.coordinatesOutside,
                                      "cut"_a = optionalCut(plan.cut, cutFirst));
}

py::object tileCountsObject(const TileCounts& counts) {
    return typesModule().attr("TileCounts")("coordinates"_a = counts.coordinates, "on_border"_a = counts.onBorder,
                                            "faces"_a = counts.faces, "spanning_faces"_a = counts.spanningFaces);
}

// mesh: for a mesh in memory, whose faces are told by their index rather than a line.
py::object listedFaceObject(const ListedFace& face, const MeshArrays* mesh) {
    // A face's tiles and its coordinates become a list of Tile objects and a list of (u, v)
    // tuples.
    py::list tiles;
    for (Tile tile : face.tiles) tiles.append(tileObject(tile));
    py::list coordinates;
    for (UvPair uv : face.coordinates) coordinates.append(py::make_tuple(uv.u, uv.v));
    return typesModule().attr("ListedFace")(
        "kind"_a = face.kind == ListedFace::Kind::Spanning ? "spanning" : "bad", "line"_a = face.line,
        "problem"_a = problemObject(face.problem), "tiles"_a = tiles, "coordinates"_a = coordinates,
        "corners"_a = face.corners,
        "face"_a = mesh != nullptr ? py::object(py::int_(faceOfLine(*mesh, face.line))) : py::none());
}

// tiles becomes a dict from each tile to its counts, and findings keeps the report's order of
// listed faces.
py::object faceReportObject(const FaceReport& report, const MeshArrays* mesh = nullptr) {
    py::dict tiles;
    for (const TileCounts& counts : report.tiles) tiles[tileObject(counts.tile)] = tileCountsObject(counts);
    py::list findings;
    for (const ListedFace& face : report.listed) findings.append(listedFaceObject(face, mesh));
    return typesModule().attr("FaceReport")(
        "tiles"_a = tiles, "coordinates"_a = report.coordinates, "coordinates_outside"_a = report.coordinatesOutside,
        "coordinates_on_border"_a = report.coordinatesOnBorder, "faces"_a = report.faces,
        "spanning_faces"_a = report.spanningFaces, "bad_faces"_a = report.badFaces,
        "untextured_faces"_a = report.untexturedFaces, "faces_outside"_a = report.facesOutside, "findings"_a = findings);
}

// ---- Options from the module's words --------------------------------------------------------

// A scheme's name or a template; anything else was checked by the Python half.
TileNames tileNamesOf(const std::string& names) {
    // The three scheme words are tested first, so a template spelled exactly "udim", "uv" or
    // "uvtile" is read as that scheme.
    if (names == "udim") return TileNames(TileNaming::Udim);
    if (names == "uv") return TileNames(TileNaming::UvIndex);
    if (names == "uvtile") return TileNames(TileNaming::UvTile);
    return TileNames::fromTemplate(names);
}

// Any word other than "coordinates" or "meshes" gives Faces.
Mode modeOf(const std::string& mode) {
    if (mode == "coordinates") return Mode::Coordinates;
    if (mode == "meshes") return Mode::Meshes;
    return Mode::Faces;
}

// No value means no cut. Any value, 0 included, asks for a cut with that maxTiles.
std::optional<CutOptions> cutOptionsOf(const std::optional<std::uint64_t>& maxCutTiles) {
    if (!maxCutTiles) return std::nullopt;
    return CutOptions{.maxTiles = *maxCutTiles};
}

RunOptions runOptionsOf(unsigned threads, bool sync) {
    RunOptions run;
    // Threads::exactly(0) is the automatic count, so threads=0 from Python lets the machine
    // decide.
    run.threads = Threads::exactly(threads);
    run.syncToDisk = sync;
    return run;
}

SplitOptions splitOptionsOf(const std::string& names, const std::string& mode, bool offset,
                            const std::optional<std::uint64_t>& maxCutTiles) {
    // form.crlf keeps the platform default and filesAtOnce stays 0, the library's default. The
    // observer is added per call in planOrSplit.
    SplitOptions options;
    options.names = tileNamesOf(names);
    options.mode = modeOf(mode);
    options.form.offset = offset;
    options.cutFirst = cutOptionsOf(maxCutTiles);
    return options;
}

// ---- The calls ------------------------------------------------------------------------------

using SplitCall = Result<Plan> (*)(const std::string&, const std::string&, const SplitOptions&, const RunOptions&);

// Serves both plan and split, which share one signature. The plan binding always passes sync as
// false.
py::object planOrSplit(SplitCall call, const std::string& source, const std::string& prefix, const std::string& names,
                       const std::string& mode, bool offset, std::optional<std::uint64_t> maxCutTiles, unsigned threads,
                       bool sync, const py::object& progress) {
    const SplitOptions options = splitOptionsOf(names, mode, offset, maxCutTiles);
    const Result<Plan> result = runWatched<Plan>(
        [&](const RunOptions& run, const Observer& observer) {
            // The observer is tied to this run's mailbox, so it is set on a copy made inside the
            // work rather than on the shared options.
            SplitOptions observed = options;
            observed.observer = observer;
            return call(source, prefix, observed, run);
        },
        runOptionsOf(threads, sync), progress);
    // The plan's cut report is shown only when a cut was asked for.
    return valueOrRaise(result, [&](const Plan& plan) { return planObject(plan, maxCutTiles.has_value()); });
}

// Even without a progress callback the call runs watched, so the interpreter's lock is released
// and Ctrl-C still stops it.
py::object reportFacesCall(const std::string& source, std::size_t listLimit, unsigned threads) {
    FaceReportOptions options;
    options.listLimit = listLimit;
    const Result<FaceReport> result = runWatched<FaceReport>(
        [&](const RunOptions& run, const Observer&) { return reportFaces(source, options, run); },
        runOptionsOf(threads, false), py::none());
    return valueOrRaise(result, [](const FaceReport& report) { return faceReportObject(report); });
}

// Threads are left automatic because cut reads the source on one thread whatever
// RunOptions::threads says.
py::object cutCall(const std::string& source, const std::string& out, std::uint64_t maxCutTiles, bool sync) {
    const CutOptions options{.maxTiles = maxCutTiles};
    const Result<CutReport> result = runWatched<CutReport>(
        [&](const RunOptions& run, const Observer&) { return cut(source, out, options, run); }, runOptionsOf(0, sync),
        py::none());
    return valueOrRaise(result, cutReportObject);
}

// A contiguous buffer of T (the Python half makes it so) as a span, read while the lock is off:
// the caller's arrays must not change meanwhile.
template <class T>
std::span<const T> spanOf(const py::buffer& buffer, const char* name) {
    // The size and format string must both match exactly. A buffer of another type, or one whose
    // format is spelled differently (with a byte-order prefix, say), raises TypeError.
    const py::buffer_info info = buffer.request();
    if (info.itemsize != static_cast<py::ssize_t>(sizeof(T)) || info.format != py::format_descriptor<T>::format()) {
        throw py::type_error(std::string(name) + " is not a buffer of " + py::format_descriptor<T>::format());
    }
    // info.size counts items, not bytes. The span points into the Python object's own memory and
    // copies nothing.
    return {static_cast<const T*>(info.ptr), static_cast<std::size_t>(info.size)};
}

// The name keeps its default, "mesh in memory". An empty corner_vertices buffer means one vertex
// per corner, in order.
MeshArrays meshArraysOf(const py::buffer& positions, const py::buffer& uvs, const py::buffer& faceSizes,
                        const py::buffer& cornerVertices) {
    return {spanOf<float>(positions, "positions"), spanOf<float>(uvs, "uvs"), spanOf<std::uint32_t>(faceSizes, "face_sizes"),
            spanOf<std::uint32_t>(cornerVertices, "corner_vertices")};
}

// The mesh is passed on to the result so that each finding also carries its face index.
py::object reportArraysCall(const py::buffer& positions, const py::buffer& uvs, const py::buffer& faceSizes,
                            const py::buffer& cornerVertices, std::size_t listLimit, unsigned threads) {
    const MeshArrays mesh = meshArraysOf(positions, uvs, faceSizes, cornerVertices);
    FaceReportOptions options;
    options.listLimit = listLimit;
    const Result<FaceReport> result = runWatched<FaceReport>(
        [&](const RunOptions& run, const Observer&) { return reportFaces(mesh, options, run); },
        runOptionsOf(threads, false), py::none());
    return valueOrRaise(result, [&](const FaceReport& report) { return faceReportObject(report, &mesh); });
}

// Reads the arrays as the OBJ text objTextOf would write and cuts that, writing the result to out.
py::object cutArraysCall(const py::buffer& positions, const py::buffer& uvs, const py::buffer& faceSizes,
                         const py::buffer& cornerVertices, const std::string& out, std::uint64_t maxCutTiles, bool sync) {
    const MeshArrays mesh = meshArraysOf(positions, uvs, faceSizes, cornerVertices);
    const CutOptions options{.maxTiles = maxCutTiles};
    const Result<CutReport> result = runWatched<CutReport>(
        [&](const RunOptions& run, const Observer&) { return cut(mesh, out, options, run); }, runOptionsOf(0, sync),
        py::none());
    return valueOrRaise(result, cutReportObject);
}

#if defined(QUORVANE_PYTHON_FORMATS)

// "gltf", "usda" and "obj" are tested first. Any other word gives Glb.
AssetFormat assetFormatOf(const std::string& format) {
    if (format == "gltf") return AssetFormat::Gltf;
    if (format == "usda") return AssetFormat::Usda;
    if (format == "obj") return AssetFormat::ObjWithMaterials;
    return AssetFormat::Glb;
}

// parts keep the report's order. cut is None unless a cut was asked for.
py::object assetReportObject(const AssetReport& report, bool cutFirst) {
    py::list parts;
    for (const AssetPart& part : report.parts) {
        parts.append(typesModule().attr("AssetPart")("name"_a = part.name, "material"_a = part.material,
                                                     "tile"_a = tileObject(part.tile), "texture"_a = part.texture,
                                                     "faces"_a = part.faces));
    }
    return typesModule().attr("AssetReport")(
        "files"_a = report.files, "parts"_a = parts, "faces_ear_clipped"_a = report.facesEarClipped,
        "faces_fanned_unclipped"_a = report.facesFannedUnclipped, "faces_not_finite"_a = report.facesNotFinite,
        "faces_left_out"_a = report.facesLeftOut, "lines_and_points_left_out"_a = report.linesAndPointsLeftOut,
        "unused_lines_left_out"_a = report.unusedLinesLeftOut, "cut"_a = optionalCut(report.cut, cutFirst));
}

using AssetCall = Result<AssetReport> (*)(const std::string&, const std::string&, const AssetOptions&, const RunOptions&);

// Parts and texture names are templates made with TileNames::forParts, whose names may meet by
// design. When textures is absent, the options keep their default.
py::object assetCall(AssetCall call, const std::string& source, const std::string& prefix, const std::string& format,
                     const std::string& parts, const std::optional<std::string>& textures, bool offset,
                     std::size_t clipCorners, std::optional<std::uint64_t> maxCutTiles, const std::string& unit,
                     bool sync) {
    AssetOptions options;
    options.format = assetFormatOf(format);
    options.parts = TileNames::forParts(parts);
    if (textures) options.textures = TileNames::forParts(*textures);
    options.form.offset = offset;
    options.maxCornersToClip = clipCorners;
    options.cutFirst = cutOptionsOf(maxCutTiles);
    // lengthUnitOfSymbol gives nothing for an unknown symbol. Metres are then used, though the
    // Python half has already refused such symbols.
    options.unit = lengthUnitOfSymbol(unit).value_or(LengthUnit::Meter);  // checked in Python
    const Result<AssetReport> result = runWatched<AssetReport>(
        [&](const RunOptions& run, const Observer&) { return call(source, prefix, options, run); },
        runOptionsOf(0, sync), py::none());
    return valueOrRaise(result, [&](const AssetReport& report) { return assetReportObject(report, maxCutTiles.has_value()); });
}

// Runs on the caller's thread with the interpreter's lock held: it is not watched, takes no
// progress callback and cannot be stopped.
std::vector<std::string> assetFilesCall(const std::string& source, const std::string& prefix, const std::string& format) {
    return assetFiles(source, prefix, assetFormatOf(format));
}

#endif

// The keyword names given here are the ones the Python half passes, so a renamed parameter has to
// change on both sides.
void defineCalls(py::module_& module) {
    module.def(
        "plan",
        [](const std::string& source, const std::string& prefix, const std::string& names, const std::string& mode,
           bool offset, std::optional<std::uint64_t> maxCutTiles, unsigned threads, const py::object& progress) {
            return planOrSplit(&quorvane::plan, source, prefix, names, mode, offset, maxCutTiles, threads, false, progress);
        },
        "source"_a, "prefix"_a, "names"_a, "mode"_a, "offset"_a, "max_cut_tiles"_a, "threads"_a, "progress"_a);
    module.def(
        "split",
        [](const std::string& source, const std::string& prefix, const std::string& names, const std::string& mode,
           bool offset, std::optional<std::uint64_t> maxCutTiles, unsigned threads, bool sync, const py::object& progress) {
            return planOrSplit(&quorvane::split, source, prefix, names, mode, offset, maxCutTiles, threads, sync, progress);
        },
        "source"_a, "prefix"_a, "names"_a, "mode"_a, "offset"_a, "max_cut_tiles"_a, "threads"_a, "sync"_a, "progress"_a);
    // No progress callback reaches report_faces. Events exist only for plan and split.
    module.def("report_faces", &reportFacesCall, "source"_a, "list_limit"_a, "threads"_a);
    module.def("cut", &cutCall, "source"_a, "out"_a, "max_cut_tiles"_a, "sync"_a);
    // Bound directly, so it runs on the caller's thread with the lock held.
    module.def("default_cut_path", &defaultCutPath, "source"_a);
    module.def("report_arrays", &reportArraysCall, "positions"_a, "uvs"_a, "face_sizes"_a, "corner_vertices"_a,
               "list_limit"_a, "threads"_a);
    module.def("cut_arrays", &cutArraysCall, "positions"_a, "uvs"_a, "face_sizes"_a, "corner_vertices"_a, "out"_a,
               "max_cut_tiles"_a, "sync"_a);
    // The result has the same length as the name, with only the nine characters cleanedLayerName
    // lists turned into '_'.
    module.def("clean_name", [](const std::string& name) { return cleanedLayerName(name); }, "name"_a);
#if defined(QUORVANE_PYTHON_FORMATS)
    // Tells the Python half whether the asset calls below exist in this build.
    module.attr("has_formats") = true;
    module.def(
        "plan_asset",
        [](const std::string& source, const std::string& prefix, const std::string& format, const std::string& parts,
           const std::optional<std::string>& textures, bool offset, std::size_t clipCorners,
           std::optional<std::uint64_t> maxCutTiles, const std::string& unit) {
            return assetCall(&planAsset, source, prefix, format, parts, textures, offset, clipCorners, maxCutTiles, unit,
                             false);
        },
        "source"_a, "prefix"_a, "format"_a, "parts"_a, "textures"_a, "offset"_a, "clip_corners"_a, "max_cut_tiles"_a,
        "unit"_a);
    module.def(
        "write_asset",
        [](const std::string& source, const std::string& prefix, const std::string& format, const std::string& parts,
           const std::optional<std::string>& textures, bool offset, std::size_t clipCorners,
           std::optional<std::uint64_t> maxCutTiles, const std::string& unit, bool sync) {
            return assetCall(&writeAsset, source, prefix, format, parts, textures, offset, clipCorners, maxCutTiles, unit,
                             sync);
        },
        "source"_a, "prefix"_a, "format"_a, "parts"_a, "textures"_a, "offset"_a, "clip_corners"_a, "max_cut_tiles"_a,
        "unit"_a, "sync"_a);
    module.def("asset_files", &assetFilesCall, "source"_a, "prefix"_a, "format"_a);
#else
    module.attr("has_formats") = false;
#endif
}

}  // namespace

}  // namespace quorvane::python

PYBIND11_MODULE(_native, module) {
    module.doc() = "The library's calls behind the quorvane module; use quorvane itself.";
    // The library's version string, readable from Python as _native.version.
    module.attr("version") = QUORVANE_VERSION_STRING;
    quorvane::python::defineCalls(module);
}
