/*
 * Loads a folder of page files into memory once and then answers request targets from that map.
 * Read walks the tree through Walk, which fills the map with relative paths such as "css/main.css"
 * and stops at the first error; without an index.html the result is an error too. Find only looks
 * up keys, so a target can reach nothing but what the walk accepted.
 */
#include "web/page_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace qm::web {

namespace fs = std::filesystem;

namespace {

// Letters, digits, '-', '_' and '.', not first: no hidden files, no "..", nothing to decode.
bool PlainName(std::string_view name) {
    // Checked for each folder and file name separately, so the slashes in a key come only from the
    // prefix that Folder builds.
    if (name.empty() || name.size() > 100 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

struct Walk {
    std::map<std::string, PageFile, std::less<>>& files;
    size_t bytes = 0;
    std::string error;

    void Folder(const fs::path& dir, const std::string& prefix, int depth) {
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        // Directory order is unspecified; sorting makes the walk, and the file at which a limit is
        // hit, repeatable.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& p : entries) {
            // An error set inside a subfolder ends the loops of all its parents here.
            if (!error.empty()) return;
            const std::string name = p.filename().string();
            if (!PlainName(name)) continue;
            struct stat st {};
            // lstat: a link is neither a file nor a folder here.
            if (lstat(p.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                // The root is depth 1. Folders below kMaxDepth are skipped without an error.
                if (depth < PageFiles::kMaxDepth) Folder(p, prefix + name + "/", depth + 1);
                continue;
            }
            if (!S_ISREG(st.st_mode)) continue;
            if (files.size() >= PageFiles::kMaxFiles) {
                error = "more than " + std::to_string(PageFiles::kMaxFiles) + " files in " +
                        dir.string();
                return;
            }
            // Counted from the file's size before reading, so a file that breaks the limit is
            // never loaded.
            bytes += static_cast<size_t>(st.st_size);
            if (bytes > PageFiles::kMaxBytes) {
                error = "the page's files are larger than " +
                        std::to_string(PageFiles::kMaxBytes >> 20) + " MiB";
                return;
            }
            std::ifstream in(p, std::ios::binary);
            std::ostringstream body;
            body << in.rdbuf();
            // A file that cannot be opened leaves the stream failed but not at its end.
            if (!in && !in.eof()) {
                error = "cannot read " + p.string();
                return;
            }
            files[prefix + name] = PageFile{body.str(), ContentTypeOf(name)};
        }
    }
};

}  // namespace

std::string ContentTypeOf(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The name must be longer than the extension, and case counts: "app.js" matches, "APP.JS" gets
    // the fallback type.
    for (const auto& [ext, type] : kTypes)
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext)
            return std::string(type);
    return "application/octet-stream";
}

Result<PageFiles> PageFiles::Read(const std::string& folder) {
    PageFiles page;
    // Walk holds a reference to the page's own map, so the files land there directly.
    Walk walk{page.files_};
    walk.Folder(folder, "", 1);
    if (!walk.error.empty()) return Error{walk.error};
    if (!page.files_.count("index.html")) return Error{"no index.html in " + folder};
    return page;
}

const PageFile* PageFiles::Find(std::string_view target) const {
    // The query is cut first, so "/?v=2" becomes "/" and then "index.html".
    if (size_t q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
    if (target.empty() || target.front() != '/') return nullptr;  // absolute forms too
    target.remove_prefix(1);
    if (target.empty()) target = "index.html";
    auto it = files_.find(target);
    // The pointer leads into the map and is good only while this PageFiles keeps the entry.
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qm::web
