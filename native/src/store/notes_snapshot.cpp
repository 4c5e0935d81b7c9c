#include "store/notes_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "store/json_text.h"
#include "store/notes_file.h"
#include "sys/heap_release.h"

namespace wisplet::store {
namespace {

// What tells one version of the file from another without reading it. The shell replaces the
// file by a rename, so every write of its own makes a new inode; an outside edit changes the
// times or the size.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    auto same = [](const timespec& x, const timespec& y) {
      return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           same(a.modified, b.modified) && same(a.changed, b.changed);
  }
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The copy, with the path and stamp it was taken from. Guarded by the Store lock.
struct SnapshotCache {
  std::filesystem::path path;
  std::optional<FileStamp> stamp;  // nullopt: the file did not exist
  SharedSnapshot snapshot;
};

SnapshotCache& snapshot_cache(shell::App& app) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (!app.try_state<SnapshotCache>()) app.manage(std::make_shared<SnapshotCache>());
  return *app.try_state<SnapshotCache>();
}

// A list in another form, printed as the shell writes it: the same notes, so that answers are cut
// from it as from a file of its own. Nullopt for text that does not parse or cannot be written.
std::optional<std::string> printed_in_written_form(std::string_view text) {
  Result<NoteList> notes = parse_notes_text(text);
  if (!notes) return std::nullopt;
  Result<std::string> printed = pretty_json_array(*notes);
  if (!printed) return std::nullopt;
  return std::move(*printed);
}

// The JSON text of an array of the given elements, in the order given.
std::string array_text(const std::vector<const NotesText::Element*>& elements) {
  std::string out = "[";
  for (const NotesText::Element* element : elements) {
    if (out.size() > 1) out += ',';
    out.append(element->text);
  }
  out += ']';
  return out;
}

// The elements `keep` is true of, in file order.
template <typename Keep>
std::vector<const NotesText::Element*> elements_where(const std::vector<NotesText::Element>& elements, Keep keep) {
  std::vector<const NotesText::Element*> kept;
  for (const NotesText::Element& element : elements)
    if (keep(element)) kept.push_back(&element);
  return kept;
}

}  // namespace

NotesSnapshot::NotesSnapshot(std::optional<std::string> text) : text_(std::move(text)) {
  // No file is an empty list, which has the written form too.
  written_ = text_ ? split_written_notes(*text_) : std::optional<NotesText>(NotesText{});
  if (written_) return;
  std::optional<std::string> printed = printed_in_written_form(*text_);
  if (!printed || !split_written_notes(*printed)) return;
  text_ = std::move(printed);
  written_ = split_written_notes(*text_);
}

Result<NoteList> NotesSnapshot::notes(const std::filesystem::path& path) const {
  if (!text_) return NoteList{};
  return parse_notes_text(*text_, path);
}

std::optional<std::string> NotesSnapshot::array_text_of(const std::vector<std::string>& ids) const {
  if (!text_) return std::string("[]");
  if (!written_) return std::nullopt;
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  return array_text(elements_where(written_->elements, [&](const NotesText::Element& element) {
    return element.id && wanted.contains(*element.id);
  }));
}

std::optional<std::string> NotesSnapshot::purged_text() const {
  if (!text_) return std::string("[]");
  if (!written_) return std::nullopt;
  return array_text(elements_where(written_->elements, [](const NotesText::Element& element) { return element.purged; }));
}

std::optional<std::string> NotesSnapshot::list_head_text(std::size_t count) const {
  if (!text_) return std::string("[]");
  if (!written_) return std::nullopt;
  const std::vector<NotesText::Element>& elements = written_->elements;
  std::unordered_set<std::string_view> ids;
  ids.reserve(elements.size());
  std::vector<const NotesText::Element*> listed;
  listed.reserve(elements.size());
  for (const NotesText::Element& element : elements) {
    if (!element.id || !ids.insert(*element.id).second) return std::nullopt;
    if (!element.deleted && !element.purged) listed.push_back(&element);
  }
  // Pointers into one vector compare in file order, which settles ties.
  auto before = [](const NotesText::Element* a, const NotesText::Element* b) {
    if (a->pinned != b->pinned) return a->pinned;
    if (a->updated_at != b->updated_at) return a->updated_at > b->updated_at;
    return a < b;
  };
  const std::size_t taken = std::min(count, listed.size());
  std::partial_sort(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(taken), listed.end(),
                    before);
  listed.resize(taken);
  return array_text(listed);
}

Result<NoteList> NotesSnapshot::first_notes_of(const std::vector<std::string>& ids) const {
  NoteList found;
  if (!written_) return found;
  std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  for (const NotesText::Element& element : written_->elements) {
    if (!element.id || wanted.erase(*element.id) == 0) continue;
    Result<nlohmann::json> note = parse_json_text(element.text);
    if (!note) return error(kUnreadableNotesPrefix + note.error());
    found.push_back(std::move(*note));
  }
  return found;
}

Result<SnapshotRead> read_snapshot_locked(shell::App& app, const std::filesystem::path& path) {
  SnapshotCache& cache = snapshot_cache(app);
  const std::optional<FileStamp> stamp = stamp_of(path);
  const bool seen = cache.snapshot && cache.path == path;
  if (seen && stamp && cache.stamp == stamp) return SnapshotRead{cache.snapshot, true};
  // No stamp: no file, or something the reader refuses (a dangling link); the reader tells which.
  const bool was_missing = seen && !cache.snapshot->exists();
  Result<std::optional<std::string>> text = read_notes_text(path);
  if (!text) {
    cache.snapshot.reset();
    return error(text.error());
  }
  const bool still_missing = was_missing && !*text;
  cache.path = path;
  cache.stamp = *text ? stamp : std::nullopt;
  cache.snapshot = std::make_shared<const NotesSnapshot>(std::move(*text));
  // The copy it replaced, and what reading and splitting this one took, are freed now.
  sys::release_free_heap_soon();
  return SnapshotRead{cache.snapshot, still_missing};
}

Result<SharedSnapshot> write_snapshot_locked(shell::App& app, const std::filesystem::path& path,
                                             std::string text) {
  SnapshotCache& cache = snapshot_cache(app);
  if (Result<void> written = write_notes_text_atomic(path, text); !written) {
    cache.snapshot.reset();
    return error(written.error());
  }
  auto snapshot = std::make_shared<const NotesSnapshot>(std::move(text));
  cache.path = path;
  cache.stamp = stamp_of(path);
  cache.snapshot = snapshot;
  if (!cache.stamp) cache.snapshot.reset();  // gone again at once: read it afresh next time
  sys::release_free_heap_soon();
  return SharedSnapshot(std::move(snapshot));
}

Result<SharedSnapshot> write_notes_locked(shell::App& app, const std::filesystem::path& path,
                                          const NoteList& notes) {
  Result<std::string> text = pretty_json_array(notes);
  if (!text) return error(unwritable_note_text(path, text.error()));
  return write_snapshot_locked(app, path, std::move(*text));
}

}  // namespace wisplet::store
