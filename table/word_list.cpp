/*
 * Splits text into words at the characters of a delimiter set. GetWord rejects blank text and
 * hands the rest to ExtractWord, which trims a copy and scans it for the n-th run of other
 * characters, so neighbouring delimiters give no empty word between them.
 */
#include "table/word_list.h"

#include "common/str.h"

namespace kel {

const TCharSet& ListDelims() {
    static const TCharSet delims{'\t', ' ', ',', ':', ';', '|'};
    return delims;
}

void TrimRightSet(const TCharSet& set, std::string& s) {
    auto end = s.size();
    while (end > 0 && InSet(set, s[end - 1]))
        --end;
    s.erase(end);
}

void TrimLeftSet(const TCharSet& set, std::string& s) {
    std::size_t begin = 0;
    while (begin < s.size() && InSet(set, s[begin]))
        ++begin;
    s.erase(0, begin);
}

void TrimSet(const TCharSet& set, std::string& s) {
    TrimRightSet(set, s);
    TrimLeftSet(set, s);
}

void ExtractWord(const TCharSet& set, std::string_view text, std::uint8_t n, int& pos,
                 std::string& word, int& code) {
    pos = 0;
    std::string work(text);
    TrimSp(work);
    TrimSet(set, work);
    TrimSp(work);
    word.clear();
    if (n == 0) {
        word = work;
        code = kWordFound;
    } else if (work.empty()) {
        code = kNothingLeft;
    } else {
        code = kTooFewWords;
        int counter = 0;
        std::size_t i = 0;
        while (i < work.size()) {
            while (i < work.size() && InSet(set, work[i]))
                ++i;
            if (i == work.size())
                break;
            const std::size_t start = i;
            while (i < work.size() && !InSet(set, work[i]))
                ++i;
            // With ListDelims, "a, b;c" and n = 2, the second run starts at index 3, so pos is 4
            // and the word is "b".
            if (++counter == n) {
                pos = static_cast<int>(start) + 1;
                word = work.substr(start, i - start);
                code = kWordFound;
                break;
            }
        }
    }
    TrimSp(word);
    if (!word.empty())
        code = kWordFound;
}

// The text must not be a view of `word`, which is cleared before the text is read. Text made of
// delimiters alone, such as ",;", gives false for n = 1 but true with an empty word for n = 0.
bool GetWord(const TCharSet& set, std::string_view text, std::uint8_t n, std::string& word) {
    word.clear();
    const std::string_view t = TrimmedSp(text);
    if (t.empty())
        return false;
    int pos = 0;
    int code = 0;
    ExtractWord(set, t, n, pos, word, code);
    return code == kWordFound;
}

} // namespace kel
