#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace dvel {

// The pictures of the index tree's image list.
enum class IndexImage { kTemplateWithoutPages = 0, kTemplateWithPages = 1, kPage = 3 };

// A node of the index tree: a template with its pages (a page node has no children). Texts are
// Windows-1252, exactly as the index file holds them.
struct IndexTreeNode {
  std::string text;
  std::vector<IndexTreeNode> children;

  IndexImage Image(bool is_page) const {
    if (is_page) return IndexImage::kPage;
    return children.empty() ? IndexImage::kTemplateWithoutPages : IndexImage::kTemplateWithPages;
  }
};

// The templates at the top level, each level sorted by text the way the storage compares names
// (stable: equal names keep the file's order).
using IndexTree = std::vector<IndexTreeNode>;

// The index file cannot be read; the message names the file.
class IndexFileError : public Error {
 public:
  explicit IndexFileError(const std::string& message) : Error(ErrorKind::kFile, message) {}
};

// Reads the lines of an index file (CR LF, or a lone LF, ends a line). A line that starts with
// one tab is a page of the template above it, and the rest of the line, leading blanks and tabs
// included, is its title: no title can change its level. Every other line is a template. Empty
// lines are skipped; a page line before any template line becomes a template of its own text.
IndexTree ParseIndexTree(std::string_view text);

// ParseIndexTree of the file. Throws IndexFileError naming the file when it cannot be read.
IndexTree LoadIndexTree(const std::filesystem::path& file);

// The number of nodes, templates and pages together.
std::size_t CountIndexNodes(const IndexTree& tree);

}  // namespace dvel
