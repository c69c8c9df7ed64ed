#pragma once
// A scratch folder for the fuzz targets that go through real files: in /dev/shm when it can be
// written (no disk traffic), else in the temporary folder; removed when the process ends. No Qt.

#include <string>

namespace kel::fuzz {

// Ends with '/'; the same folder for the whole run.
const std::string& ScratchDir();

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

} // namespace kel::fuzz
