#pragma once
// Word lists: character and column sets, set trims and word extraction. No Qt.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace kel {

// A set of column numbers 0..255, one bit each.
class TColSet {
  public:
    TColSet() = default;
    TColSet(std::initializer_list<int> members) {
        for (int m : members)
            Include(m);
    }
    // A number outside 0..255 is never a member.
    bool Contains(long long n) const { return n >= 0 && n < 256 && bits_.test(std::size_t(n)); }
    void Include(long long n) {
        if (n >= 0 && n < 256)
            bits_.set(std::size_t(n));
    }
    bool Empty() const { return bits_.none(); }
    bool operator==(const TColSet&) const = default;

  private:
    std::bitset<256> bits_;
};

// A set of characters, one bit for each byte value: the delimiters of a word list.
using TCharSet = TColSet;

// The delimiters of column lists: TAB, space, ',', ':', ';' and '|'.
const TCharSet& ListDelims();

inline bool InSet(const TCharSet& set, char c) {
    return set.Contains(static_cast<unsigned char>(c));
}

void TrimRightSet(const TCharSet& set, std::string& s);
void TrimLeftSet(const TCharSet& set, std::string& s);
void TrimSet(const TCharSet& set, std::string& s);

// Results of ExtractWord.
enum : int { kWordFound = 0, kTooFewWords = 99, kNothingLeft = 100 };

// The n-th word (n >= 1) of the cleaned text, words being runs of characters not in `set`;
// n = 0 gives the whole cleaned text. `pos` is the word's 1-based start in the cleaned text.
void ExtractWord(const TCharSet& set, std::string_view text, std::uint8_t n, int& pos,
                 std::string& word, int& code);
bool GetWord(const TCharSet& set, std::string_view text, std::uint8_t n, std::string& word);

} // namespace kel
