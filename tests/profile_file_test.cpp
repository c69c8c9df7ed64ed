/*
 * Checks how INI-style text is read and edited by section and key. Both tests are tables of cases,
 * and a case goes down two routes that must agree: over the whole text in a string, and over the
 * same bytes handed out in pieces by PieceReader. For reading, both routes call ProfileGetString
 * and compare with one expected value. For writing, ProfileSetString changes a string write by
 * write, while PlanProfileWrites gets the same writes in one batch with the old text, and the
 * pieces it returns are joined into the new text. Small pieces make line ends and names fall
 * across two reads.
 */
#include "common/str.h"
#include "state/profile_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kel;
using namespace std::string_literals;

namespace {

// `text` as a file whose reads give at most `piece` bytes each.
ReadChunk PieceReader(const std::string& text, std::size_t piece) {
    // The text is held by reference, so the caller's string must outlive the reader. The position
    // lives in the closure and only moves forward, so a second pass over the text needs a new
    // reader.
    return [&text, piece, pos = std::size_t(0)](char* buf, std::size_t size) mutable {
        // The smallest of buffer, piece and remaining bytes wins. Five bytes with a piece of 2
        // come as 2, 2, 1 and then 0, which is how the end shows. Since n never exceeds what
        // remains, pos cannot pass the size and the unsigned subtraction cannot wrap.
        const std::size_t n = std::min({size, piece, text.size() - pos});
        std::copy_n(text.data() + pos, n, buf);
        pos += n;
        return long(n);
    };
}

} // namespace

// A lookup settles on the first section whose name matches, ignoring case, and does not go on to a
// later one: with [S] a=1, [T], [s] b=2, asking S for b gives the default. A header right after a
// byte-order mark is the exception, as it gives way to a later section of the same name even if
// that one lacks the key.
TEST(ProfileFile, Reading) {
    // Blanks around a value in the file go first, then one pair of matching quotes, and the cut to
    // 2047 bytes comes last. The order shows in the long quoted case: cutting first would lose the
    // closing quote and leave the opening one in the result. Section and key arguments lose only
    // spaces, so a tab in them prevents a match, though tabs around names in the file are dropped.
    struct Case {
        const char* name;
        // A found key with an empty value yields an empty string, not def. The default itself
        // loses trailing spaces and is cut to 2047 bytes, but keeps its leading spaces, tabs and
        // quotes. In most rows it is "d", a text that no key there holds, so getting "d" means the
        // key was not found.
        std::string file, section, key, def, expected;
    } cases[] = {
        {"crlf", "[S]\r\nk=v\r\n", "S", "k", "d", "v"},
        {"lf_only", "[S]\nk=v\n", "S", "k", "d", "v"},
        {"cr_only", "[S]\rk=v\rz=w", "S", "z", "d", "w"},
        {"last_line_without_break", "[S]\r\nk=v", "S", "k", "d", "v"},
        {"case_insensitive", "[SeCtIoN]\r\nKeY=VaLuE\r\n", "section", "KEY", "d", "VaLuE"},
        {"indented_lines", " \t\v[S]\r\n\t k=v\r\n", "S", "k", "d", "v"},
        {"blank_lines_ignored", "\r\n\r\n[S]\r\n\r\nk=v\r\n", "S", "k", "d", "v"},
        {"args_lose_spaces", "[S]\r\nk=v\r\n", "  S ", " k  ", "d", "v"},
        {"tab_in_section_arg_matters", "[S]\r\nk=v\r\n", "\tS", "k", "d", "d"},
        {"tab_in_key_arg_matters", "[S]\r\nk=v\r\n", "S", "k\t", "d", "d"},
        {"key_and_value_trimmed_in_file", "[S]\r\n k \t= \t v \v\r\n", "S", "k", "d", "v"},
        {"inner_spaces_of_key", "[S]\r\nkey ;nocomment=x\r\n", "S", "key ;nocomment", "d", "x"},
        {"split_at_first_equals", "[S]\r\nk=a=b\r\n", "S", "k", "d", "a=b"},
        {"no_inline_comment", "[S]\r\nk=v ;c #d\r\n", "S", "k", "d", "v ;c #d"},
        {"comment_line", "[S]\r\n;k=v\r\n", "S", ";k", "d", "d"},
        {"indented_comment_line", "[S]\r\n  ;k=v\r\n", "S", "k", "d", "d"},
        {"hash_is_no_comment", "[S]\r\n#k=v\r\n", "S", "#k", "d", "v"},
        {"double_quotes", "[S]\r\nk=\" a b \"\r\n", "S", "k", "d", " a b "},
        {"single_quotes", "[S]\r\nk='x'\r\n", "S", "k", "d", "x"},
        {"mismatched_quotes", "[S]\r\nk=\"x'\r\n", "S", "k", "d", "\"x'"},
        {"one_pair_only", "[S]\r\nk=\"\"x\"\"\r\n", "S", "k", "d", "\"x\""},
        {"lone_quote", "[S]\r\nk=\"\r\n", "S", "k", "d", "\""},
        {"quotes_after_trim", "[S]\r\nk=  'x'  \r\n", "S", "k", "d", "x"},
        {"empty_value_is_not_default", "[S]\r\nk=\r\n", "S", "k", "d", ""},
        {"line_without_equals_is_no_key", "[S]\r\nk\r\n", "S", "k", "d", "d"},
        {"header_name_trimmed", "[ \tS\v ]\r\nk=v\r\n", "S", "k", "d", "v"},
        {"text_after_header_ignored", "[S]k=v\r\nk=w\r\n", "S", "k", "d", "w"},
        {"nothing_after_header_is_a_key", "[S]k=v\r\n", "S", "k", "d", "d"},
        {"header_without_bracket", "[S\r\nk=v\r\n", "S", "k", "d", "v"},
        {"bracket_inside_name", "[[sec]\r\nk=v\r\n", "[sec", "k", "d", "v"},
        {"no_leading_bracket_no_header", "[T]\r\nS]\r\nk=v\r\n", "S]", "k", "d", "d"},
        {"before_first_header_unreachable", "k=v\r\n[S]\r\n", "", "k", "d", "d"},
        {"before_first_header_space_section", "k=v\r\n[S]\r\n", " ", "k", "d", "d"},
        {"explicit_empty_section", "k=w\r\n[]\r\nk=v\r\n", " ", "k", "d", "v"},
        {"first_section_wins", "[S]\r\na=1\r\n[T]\r\n[s]\r\nb=2\r\n", "S", "b", "d", "d"},
        {"first_key_wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "d", "1"},
        {"key_of_next_section", "[S]\r\n[T]\r\nk=v\r\n", "S", "k", "d", "d"},
        {"missing_section", "[S]\r\nk=v\r\n", "T", "k", "d", "d"},
        {"empty_file", "", "S", "k", "d", "d"},
        {"default_loses_trailing_spaces", "", "S", "k", "  dflt  ", "  dflt"},
        {"default_keeps_trailing_tab", "", "S", "k", "dflt\t", "dflt\t"},
        {"default_not_unquoted", "", "S", "k", "\"d\"", "\"d\""},
        // A text editor's byte-order mark does not hide the first section (Windows would).
        {"utf8_bom_passed_over", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "d", "v"},
        {"utf8_bom_only_at_the_start", "\r\n\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "d", "d"},
        {"utf8_bom_later_sections", "\xEF\xBB\xBF[S]\r\nk=v\r\n[T]\r\nk=w\r\n", "T", "k", "d", "w"},
        // ... unless the name comes again: Windows, which cannot see the first header, wrote
        // the later one, and reads it.
        {"utf8_bom_section_again", "\xEF\xBB\xBF[S]\r\nk=v\r\n[T]\r\n[s]\r\nk=w\r\n", "S", "k", "d",
         "w"},
        {"utf8_bom_section_again_without_the_key", "\xEF\xBB\xBF[S]\r\nk=v\r\n[S]\r\nj=w\r\n", "S",
         "k", "d", "d"},
        {"utf8_bom_first_line_no_header_of_it", "\xEF\xBB\xBF\r\n[S]\r\nk=v\r\n[S]\r\nk=w\r\n", "S",
         "k", "d", "v"},
        {"bytes_unchanged", "[S]\r\nk=\xCA\xF0\xE5\xE9\xF1\xE5\xF0\r\n", "S", "k", "d",
         "\xCA\xF0\xE5\xE9\xF1\xE5\xF0"},
        {"value_2047_whole", "[S]\r\nk=" + std::string(2047, 'a'), "S", "k", "d",
         std::string(2047, 'a')},
        {"value_cut_to_2047", "[S]\r\nk=" + std::string(3000, 'a'), "S", "k", "d",
         std::string(2047, 'a')},
        {"quoted_value_longer_than_a_read", "[S]\r\nk=\"" + std::string(5 << 20, 'q') + "\"  ", "S",
         "k", "d", std::string(2047, 'q')},
        {"key_after_a_long_line", "[S]\r\n" + std::string(5 << 20, '\0') + "\nk=v", "S", "k", "d",
         "v"},
        {"default_cut_to_2047", "", "S", "k", std::string(3000, 'b'), std::string(2047, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileGetString(c.file, c.section, c.key, c.def), c.expected);
        // Read from a file piece by piece, the pieces ending anywhere (a CR LF split too).
        for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(1) << 20}) {
            SCOPED_TRACE(piece);
            // The cases with 5 MiB lines would need millions of reads at 1 or 2 bytes each, so
            // they run with the 1 MiB piece only, which still splits their long line over several
            // reads.
            if (piece > 2 || c.file.size() < 100000) {
                EXPECT_EQ(ProfileGetString(PieceReader(c.file, piece), c.section, c.key, c.def),
                          c.expected);
            }
        }
    }
}

// A replaced line keeps its text up to and including the equals sign, and the rest becomes the
// value and CR LF, whatever ended the line before: "[S]\nk=1\nz=2\n" with k set to 2 becomes
// "[S]\nk=2\r\nz=2\n". A new key goes behind the section's last key line, ahead of trailing
// comments and blank lines. A missing section is added at the end, after a CR LF if the last line
// had no end.
TEST(ProfileFile, WritingEditsTheTextInPlace) {
    struct Write {
        std::string section, key, value;
    };
    struct Case {
        const char* name;
        std::string before;
        // Order matters. Writing b and then c leaves them in that order, because the new b line is
        // then the last key line. Two writes of ;x come out reversed, because the first one made a
        // comment line, which does not move the insertion point, so the second again lands right
        // after a=1.
        std::vector<Write> writes;
        // Compared byte for byte, so line ends, junk and NUL bytes outside the written lines have
        // to survive. A line of NUL bytes does not count as blank: in the last case the new key
        // lands after it.
        std::string after;
    } cases[] = {
        {"new_file", "", {{"S", "k", "v"}}, "[S]\r\nk=v\r\n"},
        {"args_lose_spaces", "", {{" S ", "  k ", "v"}}, "[S]\r\nk=v\r\n"},
        {"value_verbatim", "", {{"S", "k", " v "}}, "[S]\r\nk= v \r\n"},
        {"empty_value", "", {{"S", "k", ""}}, "[S]\r\nk=\r\n"},
        {"replaced_where_it_stands",
         "; c\r\n[Sec]\r\nKey=old\r\nz=1\r\n",
         {{"sec", "KEY", "new"}},
         "; c\r\n[Sec]\r\nKey=new\r\nz=1\r\n"},
        {"replaced_last_line_gets_crlf",
         "[SectionName]\r\nTestKey=TestValue",
         {{"SectionName", "TestKey", "TestValue2"}},
         "[SectionName]\r\nTestKey=TestValue2\r\n"},
        {"replaced_lf_line_gets_crlf_others_kept",
         "[S]\nk=1\nz=2\n",
         {{"S", "k", "2"}},
         "[S]\nk=2\r\nz=2\n"},
        {"replaced_keeps_text_before_equals",
         "[S]\r\n\t k = old\r\n",
         {{"S", "k", "new"}},
         "[S]\r\n\t k =new\r\n"},
        {"first_duplicate_updated",
         "[S]\r\nk=1\r\nk=2\r\n",
         {{"S", "k", "3"}},
         "[S]\r\nk=3\r\nk=2\r\n"},
        {"new_key_after_last_key_before_comments_and_blanks",
         "[S]\r\na=1\r\n;c\r\n\r\n[T]\r\n",
         {{"S", "b", "2"}},
         "[S]\r\na=1\r\nb=2\r\n;c\r\n\r\n[T]\r\n"},
        {"new_keys_in_order",
         "[S]\r\na=1\r\n",
         {{"S", "b", "2"}, {"S", "c", "3"}},
         "[S]\r\na=1\r\nb=2\r\nc=3\r\n"},
        {"header_only_section", "[S]\r\n[T]\r\n", {{"S", "k", "v"}}, "[S]\r\nk=v\r\n[T]\r\n"},
        {"header_only_last_line", "[S]", {{"S", "k", "v"}}, "[S]\r\nk=v\r\n"},
        {"after_last_key_without_break", "[S]\r\na=1", {{"S", "k", "v"}}, "[S]\r\na=1\r\nk=v\r\n"},
        {"cr_only_file", "[S]\ra=1\r", {{"S", "b", "2"}}, "[S]\ra=1\rb=2\r\n"},
        {"missing_section_appended_without_blank_line",
         "[S]\r\na=1\r\n",
         {{"T", "k", "v"}},
         "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
        {"missing_section_after_unterminated_line",
         "[S]\r\na=1",
         {{"T", "k", "v"}},
         "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
        {"missing_section_after_lf", "[S]\na=1\n", {{"T", "k", "v"}}, "[S]\na=1\n[T]\r\nk=v\r\n"},
        {"first_of_duplicate_sections",
         "[S]\r\na=1\r\n[S]\r\nb=2\r\n",
         {{"S", "b", "3"}},
         "[S]\r\na=1\r\nb=3\r\n[S]\r\nb=2\r\n"},
        {"comment_keys_pile_up_in_reverse",
         "[S]\r\na=1\r\n",
         {{"S", ";x", "1"}, {"S", ";x", "2"}},
         "[S]\r\na=1\r\n;x=2\r\n;x=1\r\n"},
        {"other_bytes_kept",
         "junk\r\nk=v\r\n\0x\r\n[S]\r\na=1\r\n# not a comment\n"s,
         {{"S", "a", "2"}},
         "junk\r\nk=v\r\n\0x\r\n[S]\r\na=2\r\n# not a comment\n"s},
        {"utf8_bom_kept",
         "\xEF\xBB\xBF[S]\r\nk=v\r\n",
         {{"S", "k", "w"}, {"T", "a", "1"}},
         "\xEF\xBB\xBF[S]\r\nk=w\r\n[T]\r\na=1\r\n"},
        {"utf8_bom_alone", "\xEF\xBB\xBF", {{"S", "k", "v"}}, "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        {"utf8_bom_section_again_takes_the_writes",
         "\xEF\xBB\xBF[S]\r\nk=v\r\n[S]\r\nj=1\r\n",
         {{"S", "k", "w"}, {"S", "j", "2"}},
         "\xEF\xBB\xBF[S]\r\nk=v\r\n[S]\r\nj=2\r\nk=w\r\n"},
        // Later writes see what earlier ones made.
        {"new_keys_in_order_and_rewritten",
         "[S]\r\nk=1\r\n;c\r\n\r\n[T]\r\n",
         {{"S", "a", "1"}, {"T", "x", "1"}, {"s", "b", "2"}, {"S", "A", "3"}},
         "[S]\r\nk=1\r\na=3\r\nb=2\r\n;c\r\n\r\n[T]\r\nx=1\r\n"},
        {"appended_section_found_again",
         "[S]\r\nk=1",
         {{"N", "a", "1"}, {"n", "b", "2"}, {"N", "a", "3"}, {"S", "k", "4"}},
         "[S]\r\nk=4\r\n[N]\r\na=3\r\nb=2\r\n"},
        {"unended_key_line_rewritten_after_a_new_key",
         "[S]\r\nk=old",
         {{"S", "j", "1"}, {"S", "k", "new"}},
         "[S]\r\nk=new\r\nj=1\r\n"},
        {"unended_empty_value",
         "[S]\r\nk=",
         {{"S", "k", "1"}, {"S", "j", "2"}},
         "[S]\r\nk=1\r\nj=2\r\n"},
        {"unended_header_only", "[S]", {{"S", "a", "1"}, {"S", "b", "2"}}, "[S]\r\na=1\r\nb=2\r\n"},
        {"lf_and_cr_line_ends",
         "[S]\nk=1\rj=2\n\r\n[T]\r",
         {{"S", "j", "3"}, {"S", "z", "4"}, {"T", "t", "5"}, {"U", "u", "6"}},
         "[S]\nk=1\rj=3\r\nz=4\r\n\r\n[T]\rt=5\r\n[U]\r\nu=6\r\n"},
        {"long_blank_runs_in_names",
         "[" + std::string(5000, ' ') + "S\t" + std::string(5000, ' ') + "]\r\nk" +
             std::string(3000, '\t') + "=1\r\nk" + std::string(3000, ' ') + "x=2\r\n" +
             std::string(10000, '\0') + "\r\n",
         {{"S", "k", "3"}, {"S", "k x", "4"}},
         "[" + std::string(5000, ' ') + "S\t" + std::string(5000, ' ') + "]\r\nk" +
             std::string(3000, '\t') + "=3\r\nk" + std::string(3000, ' ') + "x=2\r\n" +
             std::string(10000, '\0') + "\r\nk x=4\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A working copy, because c.before is needed unchanged below, both as input for the plan
        // and as the source of the bytes its pieces refer to.
        std::string text = c.before;
        std::vector<ProfileWrite> writes;
        for (const auto& w : c.writes) {
            ProfileSetString(text, w.section, w.key, w.value);
            writes.push_back({w.section, w.key, w.value});
            std::string readBack;
            // Values are stored verbatim but lose their outer blanks when read: " v " is written
            // as "k= v " and comes back as "v". Reading would also strip a pair of quotes and cut
            // at 2047 bytes, which this expectation does not imitate, so the values in the table
            // have neither.
            AssignTrimmed(w.value, readBack);
            if (w.key[0] != ';') { // such keys are never found again
                // The default "?" is a value that no case writes, so a lost key cannot pass for an
                // empty value.
                EXPECT_EQ(ProfileGetString(text, w.section, w.key, "?"), readBack);
            }
        }
        EXPECT_EQ(text, c.after);
        // The same file made in one pass over the old one, read in pieces of every size that
        // splits a CR LF or a name.
        for (const std::size_t piece : {1, 2, 3, 7, 4096}) {
            SCOPED_TRACE(piece);
            // The plan sees the old text and the whole list of writes at once, so it has to work
            // out by itself what the string route gets by searching the edited text again after
            // each write.
            const auto plan = PlanProfileWrites(PieceReader(c.before, piece), writes);
            if (!plan) {
                // Having no plan is accepted only when the first write of the case has a key
                // starting with a semicolon. Only that first write is looked at, so a new case of
                // this sort must put such a key first.
                EXPECT_TRUE(c.writes[0].key[0] == ';') << "only names that make lines of "
                                                          "their own are edited whole";
                continue;
            }
            std::string made;
            // Each piece stands for a run of old bytes followed by new text, and from counts in
            // the old text, not in the result. For k=2 in "[S]\nk=1\nz=2\n", bytes 0 to 5 plus
            // "2\r\n", then bytes 8 to 11 with no text, would give the right result. An offset
            // beyond the old text makes append throw.
            for (const ProfilePiece& p : *plan)
                made.append(c.before, p.from, p.size).append(p.text);
            EXPECT_EQ(made, c.after);
        }
    }
}
