#pragma once
// A fresh folder per test, benchmark or fuzz run, removed afterwards, and whole-file helpers for
// checking file bytes. No Qt.

#include "state/step_log.h"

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
    enum class Place {
        Disk,   // the system's temporary folder
        Memory, // /dev/shm where it can be written (else as Disk): no disk traffic for a run of
                // millions of files
    };
    explicit TempDir(Place place = Place::Disk) {
        std::string templ = "/dev/shm/kel_test_XXXXXX";
        if (place == Place::Disk || !::mkdtemp(templ.data())) {
            templ = (std::filesystem::temp_directory_path() / "kel_test_XXXXXX").string();
            if (!::mkdtemp(templ.data()))
                throw std::runtime_error("mkdtemp failed: " + templ);
        }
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

// One folder in memory for the whole process, removed when it ends: for the fuzz targets.
inline const TempDir& ScratchDir() {
    static const TempDir dir(TempDir::Place::Memory);
    return dir;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's bytes; a write that fails throws.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// The lock files that saves keep in their folder, one per user: empty, and there from the
// first save on.
inline bool IsLockFileName(const std::string& name) {
    return name.starts_with(".kelmarund-") && name.ends_with(".lock");
}

// The window's recovery file: the steps since the last full save.
inline bool IsStepFileName(const std::string& name) {
    return name == StepLog::kFileName;
}

// Every file of the folder with its bytes (folders map to "<dir>"), less the lock file and the
// recovery file.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!IsLockFileName(name) && !IsStepFileName(name))
            files[name] = entry.is_directory() ? "<dir>" : ReadBytes(entry.path().string());
    }
    return files;
}

} // namespace kel::test
