#pragma once
// A disk that can lose power, for one folder, under the saved state's file access: the system
// calls that change the folder or sync it are taken over in the test program itself (ahead of the
// C library's), carried out as usual, and recorded. What was written stays "in memory" until the
// file is synced, and a name created, renamed or removed until the folder is synced. Cut at one
// of those calls, the disk holds the synced contents and names, plus, in some of the images such
// a cut can leave, what had not been synced yet: all of it, or all of it with the last write
// only begun (a prefix of it) or garbled in its last 512-byte sector; of the names changed since
// the folder's last sync the first k, for every k, as a file system with a journal of its own
// writes them in order. A file comes back as the very file (its inode and time of last write), so
// that a check of a file's identity sees what it would see after a real power cut.
//
// One PowerCut at a time; the program under test runs on the one thread of the test.

#include <map>
#include <set>
#include <string>

namespace kel::test {

// A file as a power cut leaves it: its bytes, and the file itself (a link to it in the store,
// "" for none) with the time of its last write, so that it comes back as the very file a save
// recorded, not a copy.
struct DiskFile {
    std::string bytes;
    std::string inode;
    long long writtenSec = 0;
    long writtenNsec = 0;
    auto operator<=>(const DiskFile&) const = default;
};
// A folder's regular files by name.
using DiskImage = std::map<std::string, DiskFile>;

class PowerCut {
  public:
    // dir ends with '/'. What the folder holds now is on disk. The power is cut just before the
    // cutAt-th call that changes or syncs the folder (counted from 1); 0 never cuts. Each file
    // of the folder, and each one made in it, gets a link in `store` (a folder of the same file
    // system; "" for none), from where an image brings it back.
    PowerCut(std::string dir, std::string store, int cutAt = 0);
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

// Empties the folder and puts the image there: each file with a link in the store comes back as
// itself with the image's bytes and time of last write, the others as new files.
void PutImage(const std::string& dir, const DiskImage& image);
// The folder's regular files as they are, as new files.
DiskImage ImageOf(const std::string& dir);

} // namespace kel::test
