#pragma once
// The settings helpers: each call is one whole read or one whole write of a settings-file entry,
// and a write replaces the file only once its new content is on disk. No Qt.

#include "state/file_commit.h"
#include "state/profile_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// dest := the stored value (default when the file, section or key is missing), less its spaces.
void IniReadStr(const std::string& fileName, std::string_view section, std::string_view key,
                std::string_view def, std::string& dest);
// Stores the value less its spaces. Throws "Unable to write to <fileName>".
void IniWriteStr(const std::string& fileName, std::string_view section, std::string_view key,
                 std::string_view value);
// An integer literal; "0x"/"0X" in front of a longer text reads as "$". Otherwise def.
std::int32_t IniReadInt(const std::string& fileName, std::string_view section, std::string_view key,
                        std::int32_t def);
void IniWriteInt(const std::string& fileName, std::string_view section, std::string_view key,
                 std::int32_t value);

// Several entry writes put in place together: the writes are kept, in order, and Stage makes
// the new file from the old one in one pass, copying the unchanged bytes as they stand, so that a
// huge file is held in memory neither once nor twice. Every failure throws "Unable to write to
// <fileName>".
class IniEdit {
  public:
    explicit IniEdit(std::string fileName);
    void WriteStr(std::string_view section, std::string_view key, std::string_view value);
    void WriteInt(std::string_view section, std::string_view key, std::int32_t value);
    // The last call: the new file goes to the commit.
    void Stage(FileCommit& commit);

  private:
    std::string fileName_;
    std::vector<ProfileWrite> writes_;
};

} // namespace kel
