// Whole-file text access of the core library: side files such as invoice
// footers. Files are in code page 852 on disk; texts are UTF-8 in memory.
// By name: the class `Plik` answers `wczytaj(path)` (text, or nothing) and
// `zapiszPlik(path, text)` (logical) as class messages.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/object.h"

struct stat;
extern "C" rt::ClassObject* PLIK();

namespace core {

class Plik : public rt::Object {
 public:
  RT_CLASS(PLIK)

  // The whole file as UTF-8 text, line breaks as stored; nothing when the file
  // is missing or cannot be read (a folder, no permission).
  static std::optional<std::string> wczytaj(const std::filesystem::path& path);

  // Replaces the whole file with the text in code page 852 (characters the
  // code page lacks become '?'). Atomic: a temporary file in the same folder,
  // flushed and renamed over the file, so a failure leaves the old file whole.
  // Returns false, leaving no temporary file, when it cannot be written.
  static bool zapiszPlik(const std::filesystem::path& path, std::string_view text);
};

// Raw-byte helpers shared with the settings objects; no code-page conversion.
// writeFileAtomically: the new content goes to a temporary file in the same
// folder, is flushed and renamed over `path`, and the folder is flushed;
// returns 0, or the errno of the failure with no temporary file left. The
// temporary file is anonymous (O_TMPFILE) until its content is whole, so a
// process killed while writing leaves no name behind; it gets a name
// (".NAME.tmp-PID-N.HOST") only for the rename, and such names of dead
// processes of this machine are removed by a later write of the file (each
// process's first write of it, then every 64th). The new file keeps the mode
// of the one it replaces, and its group where the owner may set it; a new
// file gets what the umask gives, without any access for other users. A
// `path` that is a symbolic link is written through it: the file it points
// to is replaced, the link stays.
// readWholeFile/readWholeFd: every byte, or nothing when the file is missing,
// a folder or unreadable.
int writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same with the content written by `writeContent` into the open temporary
// file (false, with errno set, when it fails).
int writeFileAtomically(const std::filesystem::path& path,
                        const std::function<bool(int fd)>& writeContent);
// The same for a caller that already knows the file: `file` is the file itself,
// no symbolic link (the caller followed them), and `old` its status as the
// caller found it (nullptr: a new file), so neither is looked up again.
int replaceFileAtomically(const std::filesystem::path& file, const struct stat* old,
                          const std::function<bool(int fd)>& writeContent);
// Writes every byte to fd, retrying short writes; false (errno set) on failure.
bool writeAllBytes(int fd, std::string_view bytes);
std::optional<std::string> readWholeFile(const std::filesystem::path& path);
std::optional<std::string> readWholeFd(int fd);
// The same into `bytes`, its room reused; false, with `bytes` empty, when
// there is nothing to read.
bool readWholeFileInto(const std::filesystem::path& path, std::string& bytes);
bool readWholeFdInto(int fd, std::string& bytes);
// Where a read put a file's bytes in its buffer: from `from` to `end`.
struct ReadPlace {
  std::size_t from = 0, end = 0;
  std::size_t size() const { return end - from; }
  // The file's bytes in the buffer they were read into.
  std::string_view in(std::string_view bytes) const { return bytes.substr(from, size()); }
};
// The same for a file whose size the caller has from its status (0: not
// known): no status is taken, and a read that stops short at that size or
// past it is taken for the end. With `place`, the file's bytes begin at a
// 64-byte boundary of `bytes` (`from` under 64), where the kernel copies them
// out of the page cache at full speed, and the buffer keeps its length, what
// lies outside the file's bytes left as it was: a buffer kept from read to
// read is then never cleared only to be read over.
bool readFdInto(int fd, std::size_t size, std::string& bytes, ReadPlace* place = nullptr);

}  // namespace core
