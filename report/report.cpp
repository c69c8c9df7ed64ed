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

// The width of each column of a row line: NameShip is centred in its width, the others are
// right-aligned, and the text column (width 0) is written as it is.
constexpr std::array<int, kFleetColumns> kColumnWidths = {4, 18, 5, 11, 11, 5, 10, 0};

// The Cyrillic title lines, 15 and 23 spaces in.
constexpr const char* kTitleLine = "               Таблица расчета скорости флота при буксировке";
constexpr const char* kSubtitleLine = "                       (применительно к Телкиве)";

// errno as the user reads it: refusals by the system (permissions, a folder or a read-only
// medium in the way) are "File access denied", a full disk or quota is "Disk full", a missing
// folder or a file standing where a folder should is "Path not found", and anything else
// without a name of its own carries its number, "I/O error 5".
Error IoError(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return Error(kPathNotFound);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return Error(kInvalidFilename);
    case EMFILE:
    case ENFILE:
        return Error(kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return Error(kFileAccessDenied);
    case ENOSPC:
    case EDQUOT:
        return Error(kDiskFull);
    default:
        return ErrorWith(kIoError, std::to_string(code));
    }
}

// The report file, written with CR LF line ends in blocks of about kBlockBytes: one system call
// a line would cost as much as making the lines.
class ReportFile : public ReportSink {
  public:
    explicit ReportFile(const std::string& path) {
        do
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0)
            throw IoError(errno);
        buffer_.reserve(kBlockBytes + 4096);
    }
    ~ReportFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void WriteLine(std::string_view utf8Line) override {
        buffer_.append(utf8Line).append("\r\n");
        if (buffer_.size() >= kBlockBytes)
            Flush();
    }
    // The lines held are dropped even when their write fails: the next part starts afresh.
    void Flush() override {
        const bool written = WriteAll(fd_, buffer_);
        buffer_.clear();
        if (!written)
            throw IoError(errno);
    }

    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw IoError(errno);
    }

  private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    int fd_ = -1;
    std::string buffer_;
};

} // namespace

std::string ReportRowLine(const kvStringGrid& grid, int row) {
    std::string line;
    std::string text;
    for (int col = 0; col < kFleetColumns; ++col) {
        if (col > 0)
            line += '|';
        // GetCellText gives the text without its surrounding spaces already.
        const int width = kColumnWidths[std::size_t(col)];
        if (col == kColNameShip) {
            text = grid.GetCellText(col, row);
            AlignTo(text, width, kAlignCentre);
        } else {
            AssignPadded(grid.GetCellText(col, row), ' ', width, false, text);
        }
        line += text;
    }
    TrimRightSp(line);
    return line;
}

void WriteReportTo(ReportSink& sink, kvStringGrid& grid, const std::string& dateText) {
    const std::string equals(kSeparatorWidth, '=');
    const std::string dateLine = "Vorlanthex.   Date = " + dateText;
    const std::array<std::string_view, 8> header = {dateLine, "",     kTitleLine,    kSubtitleLine,
                                                    "",       equals, kColumnHeader, equals};
    for (const std::string_view line : header)
        sink.WriteLine(line);
    sink.Flush();

    std::optional<Error> failure;
    try {
        const int lastRow = grid.RowCount() - 1;
        for (int row = 1; row <= lastRow; ++row) {
            grid.SetRow(row);
            if (row == lastRow)
                sink.WriteLine(std::string(kSeparatorWidth, '-'));
            // The report's one conversion: a row line is laid out in the cells' own Windows-1251,
            // one byte a character, so that its columns line up.
            sink.WriteLine(Cp1251ToUtf8(ReportRowLine(grid, row)));
        }
        sink.Flush();
    } catch (const Error& e) {
        failure = e;
    }
    try {
        const std::array<std::string_view, 5> footer = {equals, kVersionLine, kCreditText,
                                                        kHomePage, ""};
        for (const std::string_view line : footer)
            sink.WriteLine(line);
        sink.Flush();
    } catch (const Error& e) {
        if (!failure)
            failure = e;
    }
    if (failure)
        throw *failure;
}

void WriteReport(const std::string& path, kvStringGrid& grid) {
    WriteReport(path, grid, NowDateTimeText());
}

void WriteReport(const std::string& path, kvStringGrid& grid, const std::string& dateText) {
    FillBlankCells(grid);
    ReportFile file(path);
    WriteReportTo(file, grid, dateText);
    file.Close();
}

} // namespace kel
