// Any delimiter set, word number and text: ExtractWord and GetWord find the words a plain split
// finds; ParseColList collects exactly the listed numbers 0..255.
#include "fuzz/literal_oracle.h"
#include "table/kv_string_grid.h"
#include "table/word_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kel;
using kel::fuzz::Check;

bool In(const TColSet& set, char c) {
    return set.Contains(static_cast<unsigned char>(c));
}

// Drops matching characters from the back, then from the front. The empty test must come first in
// each loop, because a text made only of dropped characters shrinks to nothing. The result still
// points into the caller's bytes.
std::string_view Strip(std::string_view s, auto drop) {
    while (!s.empty() && drop(s.back()))
        s.remove_suffix(1);
    while (!s.empty() && drop(s.front()))
        s.remove_prefix(1);
    return s;
}

struct Word {
    std::size_t start;
    std::string_view text;
};

// The plain reference split. A run of delimiters separates only once, so no word is ever empty:
// "a,,b" split at commas gives "a" from 0 and "b" from 3.
std::vector<Word> Split(const TColSet& set, std::string_view s) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < s.size()) {
        if (In(set, s[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && !In(set, s[i]))
            ++i;
        words.push_back({start, s.substr(start, i - start)});
    }
    return words;
}

void CheckExtractWord(const TColSet& set, std::uint8_t n, std::string_view text) {
    const auto isSpace = [](char c) { return c == ' '; };
    // Spaces go first, then delimiters, then the spaces those delimiters had covered: " , a b ,"
    // with a comma as delimiter ends as "a b". Word starts below count from this stripped text,
    // not from the input.
    const std::string_view clean =
        Strip(Strip(Strip(text, isSpace), [&](char c) { return In(set, c); }), isSpace);
    const std::vector<Word> words = Split(set, clean);

    // Values no correct call leaves behind, so an output that ExtractWord fails to set shows up in
    // the checks.
    int pos = -1;
    int code = -1;
    std::string word = "stale";
    ExtractWord(set, text, n, pos, word, code);
    // Word 0 asks for the whole stripped text and counts as found even when that is empty, so this
    // case must come before the empty one.
    if (n == 0) {
        Check(code == kWordFound && pos == 0 && word == Strip(clean, isSpace), "word 0", text);
    } else if (clean.empty()) {
        Check(code == kNothingLeft && pos == 0 && word.empty(), "nothing left", text);
    } else if (words.size() < n) {
        Check(code == kTooFewWords && pos == 0 && word.empty(), "too few words", text);
    } else {
        // pos counts from 1 and includes the word's leading spaces, while the word itself loses
        // them. In "a ; b" split at semicolons, word 2 starts at index 3, so pos is 4 and the word
        // is "b".
        const Word& w = words[n - 1];
        Check(code == kWordFound && pos == int(w.start) + 1 && word == Strip(w.text, isSpace),
              "word n", text);
    }

    std::string got = "stale";
    const bool found = GetWord(set, text, n, got);
    const std::string_view trimmed = Strip(text, isSpace);
    if (trimmed.empty()) {
        Check(!found && got.empty(), "GetWord on a blank text", text);
    } else {
        // Here ExtractWord, checked above, serves as the reference for GetWord.
        int code2 = 0;
        std::string want;
        ExtractWord(set, trimmed, n, pos, want, code2);
        Check(found == (code2 == kWordFound) && got == want, "GetWord", text);
    }
}

void CheckParseColList(std::string_view text) {
    TColSet want;
    const std::vector<Word> words = Split(ListDelims(), text);
    // Only the first 255 words count, the highest word number a std::uint8_t can hold; later
    // numbers must not appear in the set.
    for (std::size_t i = 0; i < words.size() && i < 255; ++i) {
        const auto value = kel::fuzz::OracleInt(words[i].text);
        if (value && *value >= 0 && *value <= 255)
            want.Include(*value);
    }
    Check(ParseColList(text) == want, "ParseColList", text);
}

} // namespace

// Input: the word number, the number k of delimiters (0 = the column-list delimiters), k
// delimiter bytes, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The two leading bytes are required; -1 tells libFuzzer to keep the input out of its corpus.
    if (size < 2)
        return -1;
    const std::uint8_t n = data[0];
    // At most 7 delimiters, and never more than the bytes present: a second byte of 10 asks for 2,
    // but with one byte left k is 1 and the text is empty.
    const std::size_t k = std::min<std::size_t>(data[1] % 8, size - 2);
    TColSet set;
    for (std::size_t i = 0; i < k; ++i)
        set.Include(data[2 + i]);
    if (k == 0)
        set = ListDelims();
    const std::string_view text(reinterpret_cast<const char*>(data + 2 + k), size - 2 - k);
    CheckExtractWord(set, n, text);
    if (text.size() <= kel::fuzz::kMaxOracleText)
        CheckParseColList(text);
    return 0;
}
