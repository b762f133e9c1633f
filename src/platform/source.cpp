/*
 * Makes a Source in one of three ways: from a path opened here, from a File already open, or from
 * text in memory. Its stamp is taken when it is made and compared whole by checkUnchanged. A text
 * has no handle, so its reads copy from the string and its check always passes.
 */
#include "source.h"

#include <cstring>

namespace quorvane {

Result<Source> Source::open(const std::string& path) {
    FileStamp stamp;
    Result<File> file = File::openForReading(path, &stamp);
    if (!file.ok()) return {Source{}, std::move(file.errors)};
    Source source;
    source.path_ = path;
    source.file_ = std::move(file.value);
    source.stamp_ = stamp;
    // Only a file opened at path itself marks its id as path's; ofFile leaves this false, so
    // fileId() gives nullptr.
    source.idOfPath_ = true;
    return {std::move(source)};
}

Result<Source> Source::ofFile(File file, std::string path) {
    const Result<FileStamp> stamp = file.stamp();
    if (!stamp.ok()) return {Source{}, stamp.errors};
    Source source;
    source.path_ = std::move(path);
    source.file_ = std::move(file);
    source.stamp_ = stamp.value;
    return {std::move(source)};
}

Source Source::ofText(std::string path, std::string_view text, std::size_t blockSize) {
    Source source;
    source.path_ = std::move(path);
    source.text_ = text;
    source.stamp_.size = text.size();
    // A block size of 0 becomes 1, so read() still advances.
    source.textBlockSize_ = std::max<std::size_t>(blockSize, 1);
    return source;
}

Result<std::size_t> Source::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
    if (!isText()) return file_.readAt(buffer, size, offset);
    if (offset >= text_.size()) return {0};
    // For a 10-byte text, offset 8 and size 5 give count 2.
    const std::size_t count = std::min<std::size_t>(size, text_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, text_.data() + offset, count);
    return {count};
}

Result<void> Source::checkUnchanged() const {
    if (isText()) return {};
    const Result<FileStamp> now = file_.stamp();
    if (!now.ok()) return {now.errors};
    // Size, modification time and file id must all match the stamp taken at opening.
    if (now.value != stamp_) return failure(Error{Error::Step::ReadSource, path_, Errc::sourceChanged});
    return {};
}

}  // namespace quorvane
