#include "state/ini_file.h"

#include "common/error.h"
#include "common/str.h"
#include "state/profile_file.h"
#include "table/literals.h"

#include <cerrno>

namespace kel {

namespace {

std::string StoredValue(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string_view def) {
    int error = 0;
    auto file = InputFile::Open(fileName, error);
    if (!file)
        return ProfileGetString(std::string_view(), section, key, def);
    return ProfileGetString([&](char* buf, std::size_t size) { return file->Read(buf, size); },
                            section, key, def);
}

Error WriteFailure(const std::string& fileName) {
    return ErrorWith("Unable to write to %s", fileName);
}

} // namespace

void IniReadStr(const std::string& fileName, std::string_view section, std::string_view key,
                std::string_view def, std::string& dest) {
    dest = StoredValue(fileName, section, key, def);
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
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        text.replace(0, 2, "$");
    return ParseIntLiteral(text).value_or(def);
}

void IniWriteInt(const std::string& fileName, std::string_view section, std::string_view key,
                 std::int32_t value) {
    IniWriteStr(fileName, section, key, std::to_string(value));
}

IniEdit::IniEdit(std::string fileName) : fileName_(std::move(fileName)) {
    int error = 0;
    // Room for the entries a save adds, so that adding them does not move the whole file.
    if (auto bytes = ReadWholeFile(fileName_, error, 4096))
        bytes_ = std::move(*bytes);
    else if (error != ENOENT)
        throw WriteFailure(fileName_);
}

void IniEdit::WriteStr(std::string_view section, std::string_view key, std::string_view value) {
    std::string trimmed;
    AssignTrimmed(value, trimmed);
    ProfileSetString(bytes_, section, key, trimmed);
}

void IniEdit::WriteInt(std::string_view section, std::string_view key, std::int32_t value) {
    WriteStr(section, key, std::to_string(value));
}

void IniEdit::Stage(FileCommit& commit) {
    const std::string failure = WriteFailure(fileName_).what();
    StagedFile& staged = commit.Stage(fileName_, failure, failure);
    staged.Write(bytes_);
    staged.Finish();
    // The text is on its way to disk: a huge one need not stay in memory while the commit waits.
    std::string().swap(bytes_);
}

} // namespace kel
