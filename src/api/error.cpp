#include "quorvane/error.h"

namespace quorvane {

namespace {

// Names for logs and debuggers; the host and the tool word each cause themselves.
class ErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane"; }
    std::string message(int condition) const override {
        switch (static_cast<Errc>(condition)) {
        case Errc::notRegularFile: return "not a regular file";
        case Errc::sourceChanged: return "source changed";
        case Errc::stopped: return "stopped";
        case Errc::badElement: return "bad element";
        case Errc::tooManyElements: return "too many elements";
        }
        return "unknown";
    }
};

}  // namespace

const std::error_category& errorCategory() {
    static const ErrorCategory category;
    return category;
}

}  // namespace quorvane
