// The result of the last split: a private copy of the source, cut into words in place.
// One result is shared by the word splitter and the CSV splitter; each split replaces it.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class SplitResult {
public:
    // Every delimiter byte ends one word, so there is one word more than delimiters.
    void SplitWords(std::string_view source, std::string_view delimiters);
    // The fields of one CSV line; quote 0 means quote characters are ordinary bytes.
    void SplitCsv(std::string_view source, char separator, char quote);

    size_t Count() const { return words_.size(); }
    // Word n (1 ... Count()).
    std::string_view Word(size_t n) const;
    // The byte that ended word n, 0 for the last word.
    char Delimiter(size_t n) const { return words_[n - 1].delimiter; }
    // Where word n starts, counted from the start of word 1 (word 1 is at 1).
    size_t Position(size_t n) const { return words_[n - 1].start - words_[0].start + 1; }

private:
    struct Entry {
        size_t start;    // index in text_
        char delimiter;  // the byte that ended the word, 0 at the end of the text
    };
    void Reset(std::string_view source);
    void StartWord(size_t at) { words_.push_back({at, '\0'}); }

    std::unique_ptr<char[]> text_;
    size_t length_ = 0;
    std::vector<Entry> words_;
};
