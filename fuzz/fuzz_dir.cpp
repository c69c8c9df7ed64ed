/*
 * Makes one scratch folder on first use and moves whole files in and out as raw bytes. A failed
 * write ends the run through Check, but a file that cannot be opened reads as empty.
 */
#include "fuzz/fuzz_dir.h"

#include "fuzz/literal_oracle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kel::fuzz {

namespace {

std::string MakeScratchDir() {
    // /dev/shm when a folder can be made there (it may be missing, or read-only even for root),
    // else the temporary folder.
    std::string templ = "/dev/shm/kel_fuzz_XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        templ = (std::filesystem::temp_directory_path() / "kel_fuzz_XXXXXX").string();
        Check(::mkdtemp(templ.data()) != nullptr, "mkdtemp", templ);
    }
    // Static, so the captureless handler can reach it; built before atexit is called, it is
    // destroyed only after the handler has run.
    static const std::string dir = templ;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return templ + "/";
}

} // namespace

const std::string& ScratchDir() {
    static const std::string dir = MakeScratchDir();
    return dir;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The flush brings a late write error into the stream state before it is tested.
    Check(bool(out.flush()), "writing a scratch file", path);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kel::fuzz
