// The result of the last split: a private copy of the source and where each word starts.
// One result is shared by the word splitter and the CSV splitter; each split replaces it.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class SplitResult {
public:
    // Every delimiter byte ends one word, so there is one word more than delimiters.
    // False when the memory for the words cannot be had; the result is then empty.
    bool SplitWords(std::string_view source, std::string_view delimiters);
    // The fields of one CSV line; quote 0 means quote characters are ordinary bytes.
    bool SplitCsv(std::string_view source, char separator, char quote);

    size_t Count() const { return starts_.size(); }
    // Word n (1 ... Count()).
    std::string_view Word(size_t n) const;
    // The byte that ended word n, 0 for the last word.
    char Delimiter(size_t n) const;
    // Where word n starts, counted from the start of word 1 (word 1 is at 1).
    size_t Position(size_t n) const { return starts_[n - 1] - starts_[0] + 1; }

private:
    void Clear();
    void Reset(std::string_view source);

    std::unique_ptr<char[]> text_;
    size_t length_ = 0;
    std::vector<size_t> starts_;  // index in text_ of each word
    // After a word split the copy is left as it was: a word runs up to the delimiter
    // before the next word's start, which is that word's delimiter. A CSV split rewrites
    // fields in place and ends each with a terminator; every field but the last was
    // ended by the separator.
    char csvSeparator_ = '\0';  // 0 after a word split
};
