#pragma once
// A reader of tab-separated text in the strict sense, written for checking the paste against, one
// character at a time: a field that starts with a quote is quoted when every quote after it is
// doubled up to one that stands before a tab, a line end (LF, CR LF or CR) or the end; any other
// field runs to the next tab or line end. Header-only, so that the fuzz targets use it too.

#include <string>
#include <string_view>
#include <vector>

namespace kel::test {

// Each row's fields as a cell holds them: quotes undoubled, every control character (a tab or a
// line break inside a quoted field, CR LF as one) a space. A text ending in a line break has no
// empty row after it.
inline std::vector<std::vector<std::string>> StrictRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows(1);
    const auto endsField = [&](std::size_t at) {
        return at == text.size() || text[at] == '\t' || text[at] == '\r' || text[at] == '\n';
    };
    const auto cellChar = [](char c) { return static_cast<unsigned char>(c) < 0x20 ? ' ' : c; };
    std::size_t i = 0;
    for (;;) {
        std::string field;
        bool quoted = false;
        if (i < text.size() && text[i] == '"') {
            std::size_t j = i + 1;
            std::string inner;
            for (; j < text.size(); ++j) {
                if (text[j] != '"') {
                    const bool crlf = text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n';
                    inner += cellChar(text[j]);
                    j += crlf ? 1 : 0;
                } else if (j + 1 < text.size() && text[j + 1] == '"') {
                    inner += '"';
                    ++j;
                } else {
                    break;
                }
            }
            if (j < text.size() && endsField(j + 1)) {
                quoted = true;
                field = inner;
                i = j + 1;
            }
        }
        if (!quoted)
            for (; !endsField(i); ++i)
                field += cellChar(text[i]);
        rows.back().push_back(field);
        if (i == text.size())
            break;
        if (text[i++] == '\t')
            continue;
        if (text[i - 1] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
        if (i == text.size())
            break;
        rows.emplace_back();
    }
    return rows;
}

// Whether the rows are those of an empty text or of one line break: nothing to paste.
inline bool NothingToPaste(const std::vector<std::vector<std::string>>& rows) {
    return rows.size() == 1 && rows[0].size() == 1 && rows[0][0].empty();
}

} // namespace kel::test
