#pragma once
// The settings helpers: each call is one whole read or one whole write of a settings-file entry,
// and a write replaces the file only once its new content is on disk. No Qt.

#include "state/file_commit.h"

#include <cstdint>
#include <string>
#include <string_view>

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

// Several entry writes put in place together: the writes edit the file's bytes in memory, in
// order (one copy of the file, however large); Stage writes the result to the commit that puts
// it in place. Every failure throws "Unable to write to <fileName>".
class IniEdit {
  public:
    explicit IniEdit(std::string fileName);
    void WriteStr(std::string_view section, std::string_view key, std::string_view value);
    void WriteInt(std::string_view section, std::string_view key, std::int32_t value);
    // The last call: the edited text goes to the commit and is given up.
    void Stage(FileCommit& commit);

  private:
    std::string fileName_;
    std::string bytes_;
};

} // namespace kel
