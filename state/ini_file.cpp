/*
 * Reads and writes single entries of a settings file by way of the profile functions. A read hands
 * the file over piece by piece, so it can stop once the value is settled. A write is kept in an
 * IniEdit, staged into a FileCommit and put in place by Commit. Stage must come after the last
 * write, since it works out the new content from the writes kept until then.
 */
#include "state/ini_file.h"

#include "common/error.h"
#include "common/str.h"
#include "state/input_file.h"
#include "state/profile_file.h"
#include "table/literals.h"

#include <cerrno>

namespace kel {

namespace {

// A file that cannot be opened, whatever the reason, reads like an empty one: the lookup runs over
// no text and gives the default.
std::string StoredValue(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string_view def) {
    int error = 0;
    auto file = InputFile::Open(fileName, error);
    if (!file)
        return ProfileGetString(std::string_view(), section, key, def);
    return ProfileGetString([&](char* buf, std::size_t size) { return file->Read(buf, size); },
                            section, key, def);
}

} // namespace

void IniReadStr(const std::string& fileName, std::string_view section, std::string_view key,
                std::string_view def, std::string& dest) {
    dest = StoredValue(fileName, section, key, def);
    // The lookup strips blanks and then one pair of quotes, so spaces that stood inside the quotes
    // are still there: a stored " a " comes out as a only after this.
    TrimSp(dest);
}

void IniWriteStr(const std::string& fileName, std::string_view section, std::string_view key,
                 std::string_view value) {
    IniEdit edit(fileName);
    edit.WriteStr(section, key, value);
    FileCommit commit(DirectoryOf(fileName));
    edit.Stage(commit);
    commit.Commit();
}

std::int32_t IniReadInt(const std::string& fileName, std::string_view section, std::string_view key,
                        std::int32_t def) {
    std::string text = StoredValue(fileName, section, key, "");
    // For "0x1F" the erase leaves "x1F", whose first character then becomes '$'. A bare "0x" and a
    // signed "-0x1F" go to the parser as they stand.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        // "0x1F" becomes "$1F" in place (a replace() here draws a false -Wrestrict warning from
        // GCC 12 with the sanitizers).
        text.erase(0, 1)[0] = '$';
    return ParseIntLiteral(text).value_or(def);
}

void IniWriteInt(const std::string& fileName, std::string_view section, std::string_view key,
                 std::int32_t value) {
    IniWriteStr(fileName, section, key, std::to_string(value));
}

IniEdit::IniEdit(std::string fileName) : fileName_(std::move(fileName)) {}

void IniEdit::WriteStr(std::string_view section, std::string_view key, std::string_view value) {
    std::string trimmed;
    AssignTrimmed(value, trimmed);
    // Only the value is trimmed here; section and key lose their spaces in the lookup. The order
    // is kept because a later write to the same entry has to win.
    writes_.push_back({std::string(section), std::string(key), std::move(trimmed)});
}

void IniEdit::WriteInt(std::string_view section, std::string_view key, std::int32_t value) {
    WriteStr(section, key, std::to_string(value));
}

void IniEdit::Stage(FileCommit& commit) {
    StagedFile& staged = commit.Stage(fileName_, FileMessages::Settings);
    const Error failure = WriteFailure(FileMessages::Settings, fileName_);
    int error = 0;
    auto file = InputFile::Open(fileName_, error);
    // Only a missing file may be started afresh. Going on after another error would replace an
    // existing file with one that holds nothing but the new entries.
    if (!file && error != ENOENT)
        throw failure;
    std::vector<ProfilePiece> pieces;
    if (file) {
        bool readFailed = false;
        auto plan = PlanProfileWrites(
            [&](char* buf, std::size_t size) {
                const long n = file->Read(buf, size);
                // The plan is nullopt both for a failed read and for writes that need the whole
                // text; this flag tells the two apart.
                readFailed = readFailed || n < 0;
                return n;
            },
            writes_);
        if (readFailed)
            throw failure;
        if (plan)
            pieces = std::move(*plan);
    }
    // A plan ends with a piece for the rest of the file even when that is empty, so no pieces
    // means no plan, never an unchanged file.
    if (pieces.empty()) {
        // No file yet, or writes that may make lines of their own: edited as one text.
        std::string text;
        if (file) {
            auto bytes = ReadWholeFile(fileName_, error);
            if (!bytes)
                throw failure;
            text = std::move(*bytes);
        }
        // Each write works on the text the one before it left, so it finds sections and keys made
        // just now.
        for (const ProfileWrite& w : writes_)
            ProfileSetString(text, w.section, w.key, w.value);
        pieces.push_back({0, 0, std::move(text)});
    }
    for (const ProfilePiece& piece : pieces) {
        // The whole-text piece has size 0, which also keeps *file from being touched when there is
        // no old file.
        if (piece.size > 0)
            staged.CopyFrom(*file, piece.from, piece.size);
        staged.Write(piece.text);
    }
    staged.Finish();
}

} // namespace kel
