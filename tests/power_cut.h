#pragma once
// A disk that can lose power, for one folder, under the saved state's file access: the system
// calls that change the folder or sync it are taken over in the test program itself (ahead of the
// C library's), carried out as usual, and recorded. What was written stays "in memory" until the
// file is synced, and a name created, renamed or removed until the folder is synced. Cut at one
// of those calls, the disk holds the synced contents and names, plus, in some of the images such
// a cut can leave, what had not been synced yet: all of it, or all of it with the last write
// only begun (a prefix of it) or garbled in its last 512-byte sector, the names changed since the
// folder's last sync kept none, half or all of the way.
//
// One PowerCut at a time; the program under test runs on the one thread of the test.

#include <map>
#include <set>
#include <string>

namespace kel::test {

// A folder's regular files and their bytes, by name.
using DiskImage = std::map<std::string, std::string>;

class PowerCut {
  public:
    // dir ends with '/'. What the folder holds now is on disk. The power is cut just before the
    // cutAt-th call that changes or syncs the folder (counted from 1); 0 never cuts.
    explicit PowerCut(std::string dir, int cutAt = 0);
    ~PowerCut();
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;

    // The calls counted so far.
    int Calls() const;
    // Whether the cut came: the images are taken then.
    bool Cut() const;
    // The different images the cut may leave; when the cut did not come, those of a cut now.
    std::set<DiskImage> Images() const;
};

// Empties the folder and writes the image into it.
void PutImage(const std::string& dir, const DiskImage& image);

} // namespace kel::test
