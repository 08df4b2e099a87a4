// cradle_encipher: enciphers asset files (or a whole folder) with the game's asset cipher.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "kit/decipher/YKCipher.h"

namespace fs = std::filesystem;

namespace {

// Enciphers one file or a whole folder tree with a table built from a key file, or copies it
// nearly unchanged with --plain. main reads the arguments, has readKey load and check the key,
// builds the table once and passes it read-only to the file work. processFolder lists the files
// and hands each to processFile, which reads it whole into memory, changes the bytes there and
// writes them out. Wrong usage exits with 2, a failed step with 1.
const char* const kUsage =
    "usage: cradle_encipher [--plain] --key-file KEYFILE INPUT OUTPUT\n"
    "  INPUT and OUTPUT are both files or both folders (a folder is copied whole, recursively).\n"
    "  default: every file is enciphered (the game deciphers it as it reads it).\n"
    "  --plain: files are copied unchanged, except a file that ends with the cipher trailer by\n"
    "           chance: it is enciphered, since a plain copy would lose its last three bytes when read.\n"
    "  KEYFILE holds the key (ASCII letters and digits; trailing white space ignored).\n";

bool readFile(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stream buffer iterators take the raw bytes, white space included, and assign replaces what
    // out held.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // The error code is not looked at here: if the folder could not be made, opening the file
    // below fails and reports it. A bare file name has no parent to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The key is read from a file so that it never shows on a command line; error messages never quote it.
bool readKey(const fs::path& path, std::string& key) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        std::fprintf(stderr, "cradle_encipher: cannot read the key file %s\n", path.c_str());
        return false;
    }
    key.assign(bytes.begin(), bytes.end());
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    // Tested after trimming, so a file holding only white space counts as empty too.
    if (key.empty()) {
        std::fprintf(stderr, "cradle_encipher: the key file %s is empty\n", path.c_str());
        return false;
    }
    for (char c : key) {
        // The cast matters because isalnum is undefined for negative char values. The program
        // keeps the default "C" locale, so only ASCII letters and digits pass.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            std::fprintf(stderr, "cradle_encipher: the key must be ASCII letters and digits\n");
            return false;
        }
    }
    return true;
}

bool processFile(const fs::path& in, const fs::path& out, bool plain, const uint8_t* table) {
    std::vector<uint8_t> bytes;
    // The input is read and closed before the output is opened, so opening the output cannot cut
    // short what is still to be read.
    if (!readFile(in, bytes)) {
        std::fprintf(stderr, "cradle_encipher: cannot read %s\n", in.c_str());
        return false;
    }
    if (plain) {
        // A true result means the bytes were changed in place, which is worth telling the user
        // since --plain normally copies them as they are.
        if (yk_cipher::protectPlain(bytes, table))
            std::printf(
                "cradle_encipher: %s ends with the cipher trailer; enciphered so it reads back whole\n",
                in.c_str());
    } else {
        yk_cipher::encipher(bytes, table);
    }
    if (!writeFile(out, bytes)) {
        std::fprintf(stderr, "cradle_encipher: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

bool processFolder(const fs::path& in, const fs::path& out, bool plain, const uint8_t* table) {
    std::error_code ec;
    // The list is complete before the first write; otherwise, with the output folder inside the
    // input folder, the walk could meet files this run had just made.
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(in, ec), end; !ec && it != end; it.increment(ec)) {
        // Only regular files are kept, so an empty folder has no counterpart in the output.
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "cradle_encipher: cannot walk %s\n", in.c_str());
        return false;
    }
    bool ok = true;
    // The path below the input folder is kept: in/a/b.png goes to out/a/b.png. One failed file
    // does not stop the rest, but makes the result false.
    for (const fs::path& f : files) ok = processFile(f, out / fs::relative(f, in), plain, table) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool plain = false;
    const char* keyFile = nullptr;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            plain = true;
        } else if (std::strcmp(argv[i], "--key-file") == 0 && i + 1 < argc) {
            keyFile = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "cradle_encipher: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else {
            // A lone "-" also lands here and is taken as a path, not as standard input.
            paths.push_back(argv[i]);
        }
    }
    if (!keyFile || paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string key;
    // The key is checked before anything is written, so a bad key leaves the output untouched.
    if (!readKey(keyFile, key)) return 1;
    uint8_t table[yk_cipher::kTableSize];
    yk_cipher::buildTable(key.data(), key.size(), table);

    const fs::path in = paths[0], out = paths[1];
    std::error_code ec;
    // The kind of INPUT decides how OUTPUT is used. With ec a missing path gives false instead of
    // an exception and falls through to the message below.
    if (fs::is_directory(in, ec)) return processFolder(in, out, plain, table) ? 0 : 1;
    if (!fs::is_regular_file(in, ec)) {
        std::fprintf(stderr, "cradle_encipher: no such file or folder %s\n", in.c_str());
        return 1;
    }
    return processFile(in, out, plain, table) ? 0 : 1;
}
