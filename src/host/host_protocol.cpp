/*
 * Maps the host's mode and QUORVANE_THREADS to split settings, words the split's events and
 * failures as host texts, and runs a split that prints them. Events are a variant that EventText
 * words through std::visit. splitWithHostMessages picks the face-based or the plain split, wraps
 * the caller's observer so each event's text is printed as it happens, and prints each failure's
 * text once the split has returned.
 */
#include "host_protocol.h"

#include "faces/face_split.h"
#include "platform/environment.h"

namespace quorvane {

namespace {

// One overload per event alternative; std::visit needs every alternative handled, so a new event
// type does not compile until it is worded here.
struct EventText {
    std::string operator()(const SourceOpened& event) const { return "Opening file:" + event.path + "\n"; }
    std::string operator()(const TileFileStarted& event) const { return "writing: " + event.path + "\n"; }
    std::string operator()(const CoordinatesOutsideGrid& event) const {
        return "texture coordinates outside tiles 0 to 511, in no tile file: " + std::to_string(event.count) + "\n";
    }
    // Progress gives an empty text, which printIfAny drops.
    std::string operator()(const SplitProgress&) const { return {}; }
};

}  // namespace

TileNaming namingForMode(double mode) {
    const bool useUdimNames = mode == 1.0;
    return useUdimNames ? TileNaming::Udim : TileNaming::UvIndex;
}

std::string hostMessage(const SplitEvent& event) { return std::visit(EventText{}, event); }

unsigned writerThreadsFromEnvironment() {
    const std::optional<std::string> value = environmentVariable("QUORVANE_THREADS");
    // 0 is the library's default; at most three digits keeps the value below 1000, so the sum
    // below cannot overflow.
    if (!value || value->empty() || value->size() > 3) return 0;
    unsigned threads = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') return 0;
        threads = threads * 10 + static_cast<unsigned>(c - '0');
    }
    // "064" gives 64; "0" and anything above 256 give the default.
    return threads >= 1 && threads <= 256 ? threads : 0;
}

std::string hostMessage(const SplitFailure& failure) {
    switch (failure.step) {
    case SplitFailure::Step::OpenSource:
    case SplitFailure::Step::CreateTile:
        return "\nCannot open the file: " + failure.path;
    case SplitFailure::Step::ReadSource:
        return "\nCannot read the file: " + failure.path;
    case SplitFailure::Step::WriteTile:
        return "\nCannot write the file: " + failure.path;
    case SplitFailure::Step::Stopped:  // only a caller that asked for it; the host never does
        return {};
    }
    return {};
}

SplitResult splitWithHostMessages(const std::string& sourcePath, const std::string& outputPrefix, const SplitOptions& options,
                                  const std::function<void(const std::string&)>& print,
                                  const SplitObserver& alsoTell) {
    // Empty texts never reach print, so silent events and a stopped read cause no writes at all.
    const auto printIfAny = [&print](const std::string& text) {
        if (!text.empty()) print(text);
    };
    // Captures by reference; the observer is used only during this call, while printIfAny and
    // alsoTell are still alive.
    const SplitObserver observer = [&](const SplitEvent& event) {
        printIfAny(hostMessage(event));
        if (alsoTell) alsoTell(event);
    };
    // Either the rule or the content asking for faces sends the split to splitUvTilesByFaces; both
    // paths take the same observer and return the same result type.
    const bool byFaces = options.rule == TileRule::Faces || options.content == TileContent::OwnFaces;
    SplitResult result = byFaces ? splitUvTilesByFaces(sourcePath, outputPrefix, options, observer)
                                 : splitUvTiles(sourcePath, outputPrefix, options, observer);
    // Failures come after every event's text, in the order the result holds them.
    for (const SplitFailure& failure : result.failures) printIfAny(hostMessage(failure));
    return result;
}

}  // namespace quorvane
