#include "report/report.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/error.h"
#include "common/program_info.h"
#include "common/str.h"
#include "common/write_all.h"
#include "report/padding.h"
#include "table/fleet_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

namespace kel {

namespace {

constexpr int kSeparatorWidth = 77;
constexpr const char* kColumnHeader =
    "  N |    NameShip      |Count|  MassShip | MassDrive |Drive|   Speed  | Text";
constexpr const char* kVersionLine = "Version  1.1  [03.05.2001]";

// How each column of a row line is laid out: its width and AlignTo mode (1 centred, 2 right);
// width 0 leaves the text as it is.
struct ColumnLayout {
    int width;
    int mode;
};
constexpr std::array<ColumnLayout, kFleetColumns> kRowLayout = {
    {{4, 2}, {18, 1}, {5, 2}, {11, 2}, {11, 2}, {5, 2}, {10, 2}, {0, 0}}};

// The Cyrillic title lines as the layout holds them, in Windows-1251.
const std::string& TitleLine() {
    static const std::string line =
        std::string(15, ' ') +
        Utf8ToCp1251("Таблица расчета скорости флота при буксировке").value();
    return line;
}
const std::string& SubtitleLine() {
    static const std::string line =
        std::string(23, ' ') + Utf8ToCp1251("(применительно к Телкиве)").value();
    return line;
}

// errno as the user reads it: refusals by the system (permissions, a folder or a read-only
// medium in the way) are "File access denied", a full disk or quota is "Disk full", a missing
// folder or a file standing where a folder should is "Path not found", and anything else
// without a name of its own carries its number, "I/O error 5".
Error IoError(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return Error("Path not found");
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return Error("Invalid filename");
    case EMFILE:
    case ENFILE:
        return Error("Too many open files");
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return Error("File access denied");
    case ENOSPC:
    case EDQUOT:
        return Error("Disk full");
    default:
        return Error("I/O error " + std::to_string(code));
    }
}

// The report file, written line by line with CR LF, each line reaching the system at once so
// that a failure belongs to the line that met it.
class ReportFile : public ReportSink {
  public:
    explicit ReportFile(const std::string& path) {
        do
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0)
            throw IoError(errno);
    }
    ~ReportFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void WriteLine(std::string_view utf8Line) override {
        line_.assign(utf8Line);
        line_ += "\r\n";
        if (!WriteAll(fd_, line_))
            throw IoError(errno);
    }

    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw IoError(errno);
    }

  private:
    int fd_ = -1;
    std::string line_;
};

} // namespace

std::string ReportRowLine(const kvStringGrid& grid, int row) {
    std::string line;
    std::string text;
    for (int col = 0; col < kFleetColumns; ++col) {
        if (col > 0)
            line += '|';
        AssignTrimmed(grid.GetCellText(col, row), text);
        const ColumnLayout layout = kRowLayout[std::size_t(col)];
        AlignTo(text, layout.width, layout.mode);
        line += text;
    }
    TrimRightSp(line);
    return line;
}

void WriteReportTo(ReportSink& sink, kvStringGrid& grid, const std::string& dateText) {
    const auto put = [&sink](std::string_view cp1251) { sink.WriteLine(Cp1251ToUtf8(cp1251)); };
    const std::string equals(kSeparatorWidth, '=');

    sink.WriteLine("Vorlanthex.   Date = " + dateText);
    put("");
    put(TitleLine());
    put(SubtitleLine());
    put("");
    put(equals);
    put(kColumnHeader);
    put(equals);

    std::optional<Error> failure;
    try {
        const int lastRow = grid.RowCount() - 1;
        for (int row = 1; row <= lastRow; ++row) {
            grid.SetRow(row);
            if (row == lastRow)
                put(std::string(kSeparatorWidth, '-'));
            put(ReportRowLine(grid, row));
        }
    } catch (const Error& e) {
        failure = e;
    }
    try {
        const std::array<std::string_view, 5> footer = {equals, kVersionLine, kCreditText,
                                                        kHomePage, ""};
        for (const std::string_view line : footer)
            put(line);
    } catch (const Error& e) {
        if (!failure)
            failure = e;
    }
    if (failure)
        throw *failure;
}

void WriteReport(const std::string& path, kvStringGrid& grid, TColSet& numCols) {
    WriteReport(path, grid, numCols, NowDateTimeText());
}

void WriteReport(const std::string& path, kvStringGrid& grid, TColSet& numCols,
                 const std::string& dateText) {
    FillBlankCells(grid, numCols);
    ReportFile file(path);
    WriteReportTo(file, grid, dateText);
    file.Close();
}

} // namespace kel
