#include "checks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../test_support.h"
#include "names/layer_name.h"
#include "quorvane.h"
#include "simple_split.h"
#include "uvtiles/obj_lines.h"

namespace quorvane::model {

namespace {

struct Recorder {
    std::string text;
    std::string mismatch;
    void passOn(const char* bytes, std::size_t size) { text.append(bytes, size); }
    void texCoord(UvPair uv, bool crlf) {
        char number[maxFixed6Length];
        const std::string u(number, formatFixed6(uv.u, number));
        const std::string v(number, formatFixed6(uv.v, number));
        if (mismatch.empty() && (u != fixed6(uv.u) || v != fixed6(uv.v))) {
            mismatch = "printed " + u + " " + v + ", exactly " + fixed6(uv.u) + " " + fixed6(uv.v);
        }
        text += "[" + u + " " + v + (crlf ? " CRLF]" : " LF]");
    }
};

std::string splitInBlocks(std::string_view source, std::size_t blockSize, std::string& mismatch) {
    Recorder recorder;
    ObjLineSplitter splitter(recorder, 64);
    for (std::size_t at = 0; at < source.size(); at += blockSize) {
        const std::size_t size = std::min(blockSize, source.size() - at);
        const auto block = std::make_unique<char[]>(size);  // so that a read past it is caught
        std::memcpy(block.get(), source.data() + at, size);
        splitter.feed(block.get(), block.get() + size);
    }
    splitter.finish();
    if (mismatch.empty()) mismatch = recorder.mismatch;
    return recorder.text;
}

std::string withCrlf(const std::string& text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return converted;
}

std::string compareFolder(const test::TempDir& folder, const std::map<std::string, std::string>& expected, bool crlf) {
    std::vector<std::string> names = test::listFolder(folder.path());
    names.erase(std::remove(names.begin(), names.end(), "output.obj"), names.end());
    std::vector<std::string> expectedNames;
    for (const auto& [name, content] : expected) expectedNames.push_back(name);
    if (names != expectedNames) {
        std::string text = "files differ: wrote";
        for (const std::string& name : names) text += " " + name;
        text += "; expected";
        for (const std::string& name : expectedNames) text += " " + name;
        return text;
    }
    for (const auto& [name, content] : expected) {
        if (test::readFile(folder.file(name)) != (crlf ? withCrlf(content) : content)) return name + " differs";
    }
    return {};
}

}  // namespace

std::string checkLineSplitting(std::string_view source) {
    std::string mismatch;
    const std::string whole = splitInBlocks(source, source.size() + 1, mismatch);
    for (const std::size_t blockSize : {1, 2, 3, 5, 16, 61}) {
        if (splitInBlocks(source, blockSize, mismatch) != whole) {
            return "blocks of " + std::to_string(blockSize) + " split differently";
        }
    }
    return mismatch;
}

std::string checkSplitAgainstModel(std::string_view source) {
    const std::map<std::string, std::string> expected = splitSource(source);
    for (const LineEnds lineEnds : {LineEnds::AsInSource, LineEnds::Crlf}) {
        test::TempDir folder;
        test::writeFile(folder.file("output.obj"), source);
        const test::Split split = test::splitFolder(folder, {TileNaming::Udim, lineEnds});
        if (split.result.failure) return "the split failed: " + describe(*split.result.failure);
        if (std::string difference = compareFolder(folder, expected, lineEnds == LineEnds::Crlf); !difference.empty()) {
            return difference + (lineEnds == LineEnds::Crlf ? " (Windows line ends)" : "");
        }
    }
    return {};
}

std::string checkLayerName(std::string_view name) {
    std::string buffer(name);
    buffer.push_back('\0');
    const std::size_t length = std::strlen(buffer.c_str());
    if (cleanLayerName(buffer.data()) != 4.0f) return "cleanLayerName did not return 4.0";
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool cleaned = i < length && forbiddenNameChars.find(name[i]) != std::string_view::npos;
        const char expected = cleaned ? '_' : (i < name.size() ? name[i] : '\0');
        if (buffer[i] != expected) return "byte " + std::to_string(i) + " is wrong";
    }
    return {};
}

}  // namespace quorvane::model
