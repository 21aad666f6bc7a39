#include "split_result.h"

#include <cstring>
#include <new>

#include "text_functions.h"

void SplitResult::Clear() {
    starts_.clear();
    text_.reset();
    length_ = 0;
    csvSeparator_ = '\0';
}

void SplitResult::Reset(std::string_view source) {
    Clear();
    // The word list of an earlier, much longer text is not kept for ever; room for as many
    // words as this text can have is kept for the next split of its kind.
    if (starts_.capacity() / 2 > source.size() + 1) std::vector<size_t>().swap(starts_);
    if (source.empty()) return;
    // Two terminators: a CSV field may look one byte past the end of the text.
    text_.reset(new char[source.size() + 2]);
    length_ = source.size();
    std::memcpy(text_.get(), source.data(), length_);
    text_[length_] = text_[length_ + 1] = '\0';
}

std::string_view SplitResult::Word(size_t n) const {
    const char* start = text_.get() + starts_[n - 1];
    if (csvSeparator_) return std::string_view(start, std::strlen(start));
    const size_t end = n < starts_.size() ? starts_[n] - 1 : length_;
    return std::string_view(start, end - starts_[n - 1]);
}

char SplitResult::Delimiter(size_t n) const {
    if (n >= starts_.size()) return '\0';
    return csvSeparator_ ? csvSeparator_ : text_[starts_[n] - 1];
}

bool SplitResult::SplitWords(std::string_view source, std::string_view delimiters) {
    try {
        Reset(source);
        if (source.empty()) return true;
        starts_.push_back(0);
        if (delimiters.empty()) return true;
        bool isDelimiter[256] = {};
        for (char c : delimiters) isDelimiter[static_cast<unsigned char>(c)] = true;
        const char* text = text_.get();
        const size_t length = length_;
        for (size_t i = 0; i < length; ++i)
            if (isDelimiter[static_cast<unsigned char>(text[i])]) starts_.push_back(i + 1);
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

bool SplitResult::SplitCsv(std::string_view source, char separator, char quote) {
    try {
        Reset(source);
        if (source.empty()) return true;
        csvSeparator_ = separator;
        char* text = text_.get();
        // A whitespace separator (a tab, say) is still a separator, never skipped as space.
        auto skippable = [&](char c) { return c != separator && Text::IsSpace(static_cast<unsigned char>(c)); };
        size_t pos = 0;
        while (text[pos] != '\0') {
            const char c = text[pos];
            if (quote != '\0' && c == quote) {
                // Quoted field: its content is written in place over the bytes read.
                starts_.push_back(pos + 1);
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
            starts_.push_back(pos);
            size_t end = pos;
            while (text[end] != '\0' && text[end] != separator) ++end;
            const bool atSeparator = text[end] == separator;
            size_t trimmed = end;
            while (trimmed > pos && Text::IsSpace(static_cast<unsigned char>(text[trimmed - 1]))) --trimmed;
            text[trimmed] = '\0';
            if (!atSeparator) break;
            pos = end + 1;
            if (text[pos] == '\0') starts_.push_back(pos);
        }
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}
