/*
 * Reads the index file into a two-level tree of templates with their page titles beneath, then
 * sorts each level by storage name order. LoadIndexTree reads the file within kMaxIndexFileSize
 * and turns a read failure into IndexFileError naming the file. CountIndexNodes adds up both
 * levels.
 */
#include "pages/IndexTree.h"

#include <algorithm>

#include "pages/PageBook.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
#include "user/DisplayText.h"

namespace dvel {
namespace {

// Each node is moved out together with its children and moved back in sorted order. The stable
// sort keeps equal names in file order.
void SortLevel(std::vector<IndexTreeNode>& nodes) {
  // Converted once per node, not once per comparison.
  std::vector<std::pair<std::u16string, IndexTreeNode>> keyed;
  keyed.reserve(nodes.size());
  for (IndexTreeNode& n : nodes) keyed.emplace_back(NarrowToWide(n.text), std::move(n));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return CompareNames(a.first, b.first) < 0; });
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = std::move(keyed[i].second);
}

}  // namespace

IndexTree ParseIndexTree(std::string_view text) {
  IndexTree tree;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only a CR at the very end of the line is removed; a CR inside the line stays in the text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '\t' && !tree.empty()) {
      line.remove_prefix(1);
      // Only one tab is removed, so "\t\tX" becomes the page "\tX". A line holding a lone tab
      // gives an empty title and is dropped.
      if (!line.empty()) tree.back().children.push_back({std::string(line), {}});
    } else {
      // A page line seen before any template line lands here and becomes a template.
      if (line.front() == '\t') line.remove_prefix(1);
      if (!line.empty()) tree.push_back({std::string(line), {}});
    }
  }
  SortLevel(tree);
  // Children are sorted after their parents, each template's list separately.
  for (IndexTreeNode& node : tree) SortLevel(node.children);
  return tree;
}

IndexTree LoadIndexTree(const std::filesystem::path& file) {
  try {
    return ParseIndexTree(ReadWholeFile(file, kMaxIndexFileSize));
  } catch (const FileError& e) {
    throw IndexFileError("The index file \"" + DisplayText(file.string()) +
                         "\" cannot be read: " + DisplayText(e.detail()));
  }
}

std::size_t CountIndexNodes(const IndexTree& tree) {
  std::size_t n = tree.size();
  for (const IndexTreeNode& node : tree) n += node.children.size();
  return n;
}

}  // namespace dvel
