/*
 * Keeps a short list of distinct paths as numbered entries of one settings section. Reading goes
 * through the slots in order and skips blank or repeated ones. Adding reads the list again while
 * holding the folder's commit, reorders it in memory, then stages one edit of all slots and
 * commits it.
 */
#include "state/recent_fleets.h"

#include "common/str.h"
#include "state/file_checks.h"
#include "state/file_commit.h"
#include "state/ini_file.h"
#include "state/saved_state.h"

#include <algorithm>

namespace kel {

namespace {

constexpr const char* kSection = "RecentFleets";

// Slots count from 0 and keys from 1: slot 0 is "File1".
std::string KeyOf(int i) {
    return "File" + std::to_string(i + 1);
}

bool Storable(const std::string& path) {
    return !path.empty() && path.find_first_of("\r\n") == std::string::npos &&
           TrimmedSp(path).size() == path.size();
}

} // namespace

std::vector<std::string> ReadRecentFleets(const std::string& baseDir) {
    std::vector<std::string> paths;
    for (int i = 0; i < kRecentFleets; ++i) {
        std::string path;
        IniReadStr(baseDir + kSettingsFileName, kSection, KeyOf(i), "", path);
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> AddRecentFleet(const std::string& baseDir, const std::string& path) {
    if (!Storable(path))
        return ReadRecentFleets(baseDir);
    // A folder that cannot be made fails as the write.
    MakeFolder(baseDir);
    const std::string settings = baseDir + kSettingsFileName;
    // Read once the folder is the commit's: the list written is the one read.
    FileCommit commit(baseDir);
    std::vector<std::string> paths = ReadRecentFleets(baseDir);
    // Erased first, so a path already listed moves up instead of appearing twice: adding C to A,
    // B, C gives C, A, B.
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (paths.size() > std::size_t(kRecentFleets))
        paths.resize(std::size_t(kRecentFleets));
    IniEdit edit(settings);
    // Slots past the list's end are written empty, which reading skips; otherwise an old entry
    // there would come back.
    for (int i = 0; i < kRecentFleets; ++i)
        edit.WriteStr(kSection, KeyOf(i),
                      std::size_t(i) < paths.size() ? paths[std::size_t(i)] : "");
    edit.Stage(commit);
    commit.Commit();
    return paths;
}

} // namespace kel
