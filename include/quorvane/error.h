// How everything in the library fails: one Error, in one Result. The library owns no sentences:
// an Error says which step failed, on which file, and why, as codes; the host and the tool put
// them into words of their own.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvane {

// The library's own causes, beside the system's error codes.
enum class Errc {
    notRegularFile = 1,  // a pipe, a device, a socket or a folder where a file's bytes are wanted
    sourceChanged,       // the source's size or modification time changed while it was read
    stopped,             // the caller's stop request said so
    badElement,          // a face, line or point cannot be split into tile meshes (see Error::problem)
    tooManyElements,     // a tile mesh would hold more lines of a kind than can be numbered
    badTileNames,        // the names would give two tiles one file, or a file outside the folder
    tileNameIsSource,    // a tile's file would be the source itself
    nameTaken,           // the caller keeps this name for another file (see SplitOptions::beforeWriting)
    outputIsSource,      // the file to write is the source itself
    indexPastLast,       // the cut: an element refers past the last line of a kind, where the
                         // lines the cut adds would go (see Error::problem)
};
// The category of the Errc codes. Its messages are names for logs and debuggers; the host and
// the tool word each cause themselves.
class ErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane"; }
    std::string message(int condition) const override {
        switch (static_cast<Errc>(condition)) {
        case Errc::notRegularFile: return "not a regular file";
        case Errc::sourceChanged: return "source changed";
        case Errc::stopped: return "stopped";
        case Errc::badElement: return "bad element";
        case Errc::tooManyElements: return "too many elements";
        case Errc::badTileNames: return "bad tile names";
        case Errc::tileNameIsSource: return "tile name is the source";
        case Errc::nameTaken: return "name taken";
        case Errc::outputIsSource: return "output is the source";
        case Errc::indexPastLast: return "index past the last line";
        }
        return "unknown";
    }
};
inline const std::error_category& errorCategory() {
    static const ErrorCategory category;
    return category;
}
inline std::error_code make_error_code(Errc code) { return {static_cast<int>(code), errorCategory()}; }

// What is wrong with a face, line or point ("f", "l" or "p" line) of a source.
struct ElementProblem {
    enum class Kind : std::uint8_t {
        None,
        UnreadableCorner,  // a corner that is not v, v/vt, v/vt/vn or v//vn
        NoCorners,
        TooManyCorners,    // more than maxElementCorners
        MixedCorners,      // corners with and without texture indices
        IndexZero,
        IndexBeforeFirst,  // a negative index reaching before the first line of its kind
        IndexPastLast,
    };
    enum class Of : std::uint8_t { TextureCoordinate, Vertex, Normal };
    Kind kind = Kind::None;
    Of of = Of::TextureCoordinate;  // for the index problems: which index
    std::int64_t index = 0;         // the index as the source writes it
    std::uint64_t count = 0;        // IndexPastLast: how many lines of its kind there are
};

// A face with more corners than this is bad: it bounds the memory one line takes.
inline constexpr std::size_t maxElementCorners = std::size_t{1} << 20;

struct Error {
    enum class Step : std::uint8_t {
        OpenSource,    // opening the source to read it
        ReadSource,    // reading it, or what was read (its text, a change, a stop request)
        CreateOutput,  // making a file to write (a tile file, a picture)
        WriteOutput,   // writing it, or giving it its name
    };
    Step step = Step::OpenSource;
    std::string path;             // the file the step was done to
    std::error_code cause;        // the system's code, or an Errc
    std::uint64_t line = 0;       // where in the source, when the cause is in its text; 0 otherwise
    ElementProblem problem = {};  // Errc::badElement, Errc::indexPastLast: what is wrong on that line
    // path is the cut mesh that a call with cutFirst writes and reads before its own
    // work, at its temporary place (which has no file of it once the call ends): neither the
    // source nor a file the call makes.
    bool cutMesh = false;
};

// What an operation gives: its value, and its failures in the order they happened. The value is
// there after a failure too, as far as the operation got: a split that fails half-way still
// names the tile files it completed.
template <class T = void>
struct [[nodiscard]] Result {
    T value{};
    std::vector<Error> errors;

    Result() = default;
    Result(T succeeded) : value(std::move(succeeded)) {}  // NOLINT: a value is a success
    Result(T partial, std::vector<Error> failures) : value(std::move(partial)), errors(std::move(failures)) {}
    bool ok() const { return errors.empty(); }
};

template <>
struct [[nodiscard]] Result<void> {
    std::vector<Error> errors;

    Result() = default;
    Result(std::vector<Error> failures) : errors(std::move(failures)) {}  // NOLINT: as a Result<T>'s
    bool ok() const { return errors.empty(); }
};

// A Result that failed with one error.
inline Result<void> failure(Error error) { return std::vector<Error>{std::move(error)}; }
template <class T>
Result<T> failure(Error error) {
    return {T{}, std::vector<Error>{std::move(error)}};
}

}  // namespace quorvane

template <>
struct std::is_error_code_enum<quorvane::Errc> : std::true_type {};
