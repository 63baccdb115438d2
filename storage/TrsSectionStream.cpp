// The section stream format: a section's content (subsections and keys) as bytes.
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "storage/AppendRaw.h"
#include "storage/TrsStorage.h"
#include "storage/TrsValueLayout.h"

namespace dvel {
namespace {

// Writes a one-byte length, then the UTF-16 code units as raw bytes in host byte order: "ab" takes
// 1 + 4 = 5 bytes. A name over 255 throws before anything is appended, so the length byte never
// wraps.
void PutName(std::string& out, std::u16string_view name) {
  if (name.size() > 255)
    rsError(egOther, "A name longer than 255 characters cannot be written to a section stream.");
  out += static_cast<char>(static_cast<unsigned char>(name.size()));
  out.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
}

[[noreturn]] void Broken() {
  rsError(egOther, "The section stream ends early or is damaged.", ErrorKind::kFile);
}

// Reads exactly sizeof(T) raw bytes in host byte order; a short read throws through Broken instead
// of giving a partial value.
template <typename T>
T Get(std::istream& in) {
  char b[sizeof(T)];
  in.read(b, sizeof(T));
  if (in.gcount() != static_cast<std::streamsize>(sizeof(T))) Broken();
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// The length byte is at most 255, so the fixed 510-byte buffer always holds the name; length 0
// gives an empty name.
std::u16string GetName(std::istream& in) {
  const std::uint8_t length = Get<std::uint8_t>(in);
  const std::size_t bytes = 2 * std::size_t{length};
  char raw[2 * 255];
  in.read(raw, static_cast<std::streamsize>(bytes));
  if (in.gcount() != static_cast<std::streamsize>(bytes)) Broken();
  std::u16string name(length, u'\0');
  std::memcpy(name.data(), raw, bytes);
  return name;
}

}  // namespace

// Both walks keep a stack of their own rather than recursing: a tree may nest as deep as a
// store file allows (65,535 levels).

void TrsStorage::WriteSectionContent(int sectionId, std::string& out) const {
  struct Pending {
    int id;
    Run children;
    int next;  // the child to write next
  };
  std::vector<Pending> stack;
  // A section's counts, then each child's name and content, then its own keys.
  auto open = [&](int id) {
    const Run children = tree_.SectionRunOf(id);
    const Run keys = tree_.KeyRunOf(id);
    AppendRaw<std::int32_t>(out, children.Empty() ? 0 : children.end - children.start);
    AppendRaw<std::int32_t>(out, keys.Empty() ? 0 : keys.end - keys.start);
    stack.push_back({id, children, children.start});
  };
  open(sectionId);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (!top.children.Empty() && top.next < top.children.end) {
      const TrsSectionView s = Section(top.next++);
      PutName(out, s.Name);
      open(s.Id);
      continue;
    }
    // Every child is done here, so the keys that follow the children's content are written now.
    const Run keys = tree_.KeyRunOf(top.id);
    stack.pop_back();
    if (keys.Empty()) continue;
    for (int i = keys.start; i < keys.end; ++i) {
      PutName(out, tree_.KeyName(i));
      AppendKeyValue(out, tree_.KeyValue(i));
    }
  }
}

void TrsStorage::ReadSectionContent(std::istream& in, int sectionId) {
  struct Pending {
    int id;
    std::int32_t children;  // still to read
    std::int32_t keys;
  };
  std::vector<Pending> stack;
  auto open = [&](int id) {
    const std::int32_t n = Get<std::int32_t>(in);
    const std::int32_t k = Get<std::int32_t>(in);
    if (n < 0 || k < 0) Broken();
    stack.push_back({id, n, k});
  };
  open(sectionId);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.children > 0) {
      --top.children;
      const int parentId = top.id;
      const std::u16string name = GetName(in);
      // A section name that is empty or holds a separator could not be reached by a path, so the
      // stream is taken as damaged.
      if (name.empty() || name.find_first_of(u"/\\") != std::u16string::npos) Broken();
      bool found = false;
      // An existing child is reused, so the stream's content merges into it.
      int at = FindChild(parentId, name, found);
      if (!found) at = CreateSection(parentId, name, at);
      // Each subsection arrives as SectionAdd would add it, and is told as such.
      if (Notifying(scnSectionAdd)) Notify(scnSectionAdd, SectionFullName(at));
      open(Section(at).Id);
      continue;
    }
    const int id = top.id;
    const std::int32_t k = top.keys;
    stack.pop_back();
    for (std::int32_t i = 0; i < k; ++i) {
      const std::u16string name = GetName(in);
      // Unlike section names, an empty key name is accepted; only separators are refused.
      if (name.find_first_of(u"/\\") != std::u16string::npos) Broken();
      TrsKeyValue value;
      if (!ReadKeyValue(in, value)) Broken();
      bool found = false;
      int at = FindKey(id, name, found, false);
      if (!found) {
        InsertKey(id, name, at);
        FireKeyAdd(name);
        // Looked up again after the event, whose handler runs in the middle of the insertion; if
        // the key is no longer there, the value is skipped.
        at = FindKey(id, name, found, false);
        if (!found) continue;
      }
      tree_.SetKeyValue(at, value);
      modified_ = true;
    }
  }
  // Keys were inserted and indices shifted, so the cached lookup and the key wrapper are reset.
  cache_.ForgetKey();
  keyWrapper_.SetKey(-1);
}

void TrsStorage::SectionSaveToStream(const TrsPath& path, std::ostream& stream) {
  int id = 0;
  // An empty path means the top level (id 0); a path that does not resolve writes nothing.
  if (!path.View().empty()) {
    const Resolved r = ResolveSection(path.View(), false);
    if (!r.found || r.index < 0) return;
    id = Section(r.index).Id;
  }
  std::string bytes;
  WriteSectionContent(id, bytes);  // throws before anything reaches the stream
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TrsStorage::SectionLoadFromStream(const TrsPath& path, std::istream& stream) {
  const std::u16string former = rootText_;
  int index = -1;
  if (!path.View().empty()) {
    // Missing sections are created; only an unresolvable path returns with nothing changed.
    const Resolved r = ResolveSection(path.View(), true);
    if (!r.found) return;
    index = r.index;
  }
  // The current root is moved to the target so that Clear and the read act on it, and UpdateRuns
  // refreshes its runs.
  root_ = index;
  UpdateRuns();
  try {
    Clear();
    // An empty stream leaves the section cleared.
    if (stream.peek() != std::char_traits<char>::eof()) ReadSectionContent(stream, CurrentRootId());
  } catch (...) {
    SetRootSection(former);
    throw;
  }
  SetRootSection(former);
}

}  // namespace dvel
