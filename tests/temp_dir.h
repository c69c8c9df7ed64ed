#pragma once
// A fresh folder per test, removed afterwards, and whole-file helpers for checking file bytes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace kel::test {

class TempDir {
  public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "kel_test_XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = templ + "/";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Ends with '/'.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lock files that saves keep in their folder, one per user: empty, and there from the
// first save on.
inline bool IsLockFileName(const std::string& name) {
    return name.starts_with(".kelmarund-") && name.ends_with(".lock");
}

// Every file of the folder with its bytes (folders map to "<dir>"), less the lock file.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (!IsLockFileName(entry.path().filename().string()))
            files[entry.path().filename().string()] =
                entry.is_directory() ? "<dir>" : ReadBytes(entry.path().string());
    return files;
}

} // namespace kel::test
