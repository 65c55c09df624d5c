// The page's files, read once when the web port opens: a fixed table of names from the page's
// folder, so that no request path is ever joined to a folder. Only plain files with plain names
// are taken; links, hidden names and anything else stay out.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::web {

struct PageFile {
    std::string body;
    std::string contentType;
};

class PageFiles {
  public:
    static constexpr size_t kMaxFiles = 256;
    static constexpr size_t kMaxBytes = 8 << 20;  // all files together
    static constexpr int kMaxDepth = 3;

    // The folder's files, names relative to it ("index.html", "img/a.svg"); refused when it has
    // no index.html or holds more than the bounds.
    static Result<PageFiles> Read(const std::string& folder);

    // The file for a request target ("/" is index.html), the query left off; null for any
    // other. The target is compared as it came, never decoded.
    const PageFile* Find(std::string_view target) const;
    const std::map<std::string, PageFile, std::less<>>& files() const { return files_; }

  private:
    std::map<std::string, PageFile, std::less<>> files_;
};

std::string ContentTypeOf(std::string_view name);

}  // namespace qm::web
