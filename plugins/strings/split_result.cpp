#include "split_result.h"

#include <cstring>

#include "text_functions.h"

void SplitResult::Reset(std::string_view source) {
    words_.clear();
    text_.reset();
    length_ = source.size();
    if (source.empty()) return;
    // Two terminators: a CSV field may look one byte past the end of the text.
    text_.reset(new char[length_ + 2]);
    std::memcpy(text_.get(), source.data(), length_);
    text_[length_] = text_[length_ + 1] = '\0';
}

std::string_view SplitResult::Word(size_t n) const {
    const char* start = text_.get() + words_[n - 1].start;
    return std::string_view(start, std::strlen(start));
}

void SplitResult::SplitWords(std::string_view source, std::string_view delimiters) {
    Reset(source);
    if (source.empty()) return;
    StartWord(0);
    if (delimiters.empty()) return;
    const Text::CharSet set(delimiters);
    char* text = text_.get();
    for (size_t i = 0; i < length_; ++i) {
        if (!set.Has(static_cast<unsigned char>(text[i]))) continue;
        words_.back().delimiter = text[i];
        text[i] = '\0';
        StartWord(i + 1);
    }
}

void SplitResult::SplitCsv(std::string_view source, char separator, char quote) {
    Reset(source);
    if (source.empty()) return;
    char* text = text_.get();
    // A whitespace separator (a tab, say) is still a separator, never skipped as space.
    auto skippable = [&](char c) { return c != separator && Text::IsSpace(static_cast<unsigned char>(c)); };
    size_t pos = 0;
    while (text[pos] != '\0') {
        const char c = text[pos];
        if (quote != '\0' && c == quote) {
            // Quoted field: its content is written in place over the bytes read.
            StartWord(pos + 1);
            size_t read = pos + 1, write = pos + 1;
            size_t contentEnd = 0;  // where the last unpaired quote was read; 0: none yet
            bool inside = true;
            for (;;) {
                const char b = text[read];
                if (b == '\0') {
                    text[contentEnd ? contentEnd : write] = '\0';
                    pos = read;
                    break;
                }
                if (b == separator && !inside) {
                    words_.back().delimiter = separator;
                    text[contentEnd] = '\0';
                    pos = read + 1;
                    break;
                }
                if (b == quote && text[read + 1] == quote) {
                    text[write++] = quote;
                    read += 2;
                } else if (b == quote) {
                    inside = !inside;
                    contentEnd = write;
                    ++read;
                } else {
                    text[write++] = b;
                    ++read;
                }
            }
            if (text[pos] == '\0') break;
            continue;
        }
        if (skippable(c)) {
            ++pos;
            continue;
        }
        // Unquoted field, up to the next separator, without its trailing whitespace.
        StartWord(pos);
        size_t end = pos;
        while (text[end] != '\0' && text[end] != separator) ++end;
        const bool atSeparator = text[end] == separator;
        size_t trimmed = end;
        while (trimmed > pos && Text::IsSpace(static_cast<unsigned char>(text[trimmed - 1]))) --trimmed;
        if (atSeparator) words_.back().delimiter = separator;
        text[trimmed] = '\0';
        if (!atSeparator) break;
        pos = end + 1;
        if (text[pos] == '\0') StartWord(pos);
    }
}
