// The README's and docs/'s links and images, followed as a reader on the
// repository's web page would follow them: every relative target a file
// that exists, every #anchor a heading of the page it names, every page
// of docs/ reached from another.
#include <gtest/gtest.h>

#include <cmark-gfm.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;
using testing_support::scratch;
using testing_support::slurp;

namespace {

// One link or image as the Markdown writes it, neither resolved nor unescaped here; image picks
// the stricter check that the target is a regular file.
struct target {
    std::string url;
    bool image;
};

// The text a heading shows: its text and code, inside emphasis and links.
void plaintext(cmark_node *n, std::string &out) {
    // Recursion reaches text at any depth: "Making `new` shows, *twice*" gives "Making new shows,
    // twice". A node with neither text nor children adds nothing.
    for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
        cmark_node_type t = cmark_node_get_type(c);
        if (t == CMARK_NODE_TEXT || t == CMARK_NODE_CODE) {
            out += cmark_node_get_literal(c);
        } else if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) {
            // A heading broken over two source lines still needs a space between its words, which
            // slug then turns into a hyphen.
            out += ' ';
        } else {
            plaintext(c, out);
        }
    }
}

// The anchor a heading gets on the repository's pages: lower case, spaces
// made hyphens, punctuation dropped (ASCII, and the Latin-1 and general
// punctuation blocks), other letters kept.
std::string slug(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (isalnum(c) || c == '-' || c == '_') out += static_cast<char>(tolower(c));
            // Each space gives its own hyphen and runs are not merged, so "lumora — the viewer"
            // becomes "lumora--the-viewer" once the dash between its two spaces is dropped.
            if (c == ' ') out += '-';
            i++;
            continue;
        }
        // The lead byte tells the length of the UTF-8 sequence: the dash E2 80 94 has n = 3, keeps
        // the low four bits of E2, and the next two bytes bring u to 2014h, inside the dropped
        // range.
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        char32_t u = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        // The size check stops a sequence cut off at the end of the text from being read past it.
        for (size_t k = 1; k < n && i + k < text.size(); k++) u = u << 6 | (text[i + k] & 0x3F);
        // D7h and F7h, the multiplication and division signs, are named singly because they sit
        // among the Latin-1 letters.
        bool punct = (u >= 0xA0 && u <= 0xBF) || u == 0xD7 || u == 0xF7 || (u >= 0x2000 && u <= 0x206F);
        if (!punct) out += text.substr(i, n);
        i += n;
    }
    return out;
}

// What one file offers the check: the targets it points to, in document order, and the anchors
// others may point at.
struct page {
    std::vector<target> targets;
    std::set<std::string> anchors;
};

void walk(cmark_node *root, page &p) {
    // Counts by slug, not by heading text, so headings that differ only in case or punctuation
    // share one numbering.
    std::map<std::string, int> seen;
    cmark_iter *it = cmark_iter_new(root);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        // The iterator visits a node with children twice, on entry and on exit; taking entries
        // alone records each link once.
        if (ev != CMARK_EVENT_ENTER) continue;
        cmark_node *n = cmark_iter_get_node(it);
        cmark_node_type t = cmark_node_get_type(n);
        if (t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE) {
            p.targets.push_back({cmark_node_get_url(n), t == CMARK_NODE_IMAGE});
        } else if (t == CMARK_NODE_HEADING) {
            std::string text;
            // The iterator still goes on into the heading's children afterwards, so a link inside
            // a heading is collected as well.
            plaintext(n, text);
            std::string s = slug(text);
            // a repeated heading's anchor is numbered from its second
            int k = seen[s]++;
            // Two "Again" headings give "again" and "again-1"; a link to "again-2" then finds
            // nothing.
            p.anchors.insert(k ? s + "-" + std::to_string(k) : s);
        }
    }
    cmark_iter_free(it);
}

page readpage(const std::string &path) {
    std::string md = slurp(path);
    page p;
    // No extensions are attached, so a table is parsed as a paragraph; the links in its cells are
    // still found.
    cmark_node *doc = cmark_parse_document(md.data(), md.size(), CMARK_OPT_DEFAULT);
    walk(doc, p);
    // The page holds its own copies of the URLs and anchors, so it outlives the tree freed here.
    cmark_node_free(doc);
    return p;
}

// True when only scheme characters stand before the first colon, as in "mailto:a@b". A slash or #
// before the colon makes the target a relative one, to be checked.
bool external(const std::string &url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) { return isalpha(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

// Every fault of the links in the Markdown files given, one message each;
// the Markdown pages they reach are added to reached.
std::vector<std::string> brokenlinks(const std::vector<std::string> &files, std::set<std::string> &reached) {
    std::vector<std::string> out;
    for (const std::string &file : files) {
        page p = readpage(file);
        // Every fault ends the work on its target, so a target gives at most one message; the test
        // below counts on that.
        for (const target &t : p.targets) {
            if (external(t.url)) continue;
            std::string where = file + ": " + (t.image ? "image " : "link ") + t.url;
            if (t.url.empty()) {
                out.push_back(where + ": empty target");
                continue;
            }
            if (t.url[0] == '/') {
                out.push_back(where + ": absolute: the repository's page cannot follow it");
                continue;
            }
            size_t hash = t.url.find('#');
            // "docs/page.md#again-1" splits into path and anchor; without a # the whole URL is the
            // path, and "#top" leaves the path empty, meaning the file itself.
            std::string path = t.url.substr(0, hash), anchor = hash == std::string::npos ? "" : t.url.substr(hash + 1);
            fs::path to = path.empty() ? fs::path(file) : fs::path(file).parent_path() / path;
            if (!fs::exists(to)) {
                out.push_back(where + ": no such file");
                continue;
            }
            if (t.image && !fs::is_regular_file(to)) {
                out.push_back(where + ": not a file");
                continue;
            }
            bool markdown = to.extension() == ".md";
            // Canonical form lets different spellings of one path compare equal. This comes before
            // the anchor check, so a wrong anchor still counts as reaching the page, while a bare
            // "#anchor" does not.
            if (markdown && !path.empty()) reached.insert(fs::weakly_canonical(to).string());
            if (anchor.empty()) continue;
            if (!markdown) {
                out.push_back(where + ": an anchor in a file that is not Markdown");
                continue;
            }
            page there = readpage(to.string());
            if (!there.anchors.count(anchor)) out.push_back(where + ": no heading #" + anchor + " in " + to.string());
        }
    }
    return out;
}

// For callers that want the faults and not the pages reached.
std::vector<std::string> brokenlinks(const std::vector<std::string> &files) {
    std::set<std::string> reached;
    return brokenlinks(files, reached);
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &m : v) s += m + "\n";
    return s;
}

} // namespace

TEST(links, eachKindOfBrokenLinkIsFound) {
    scratch dir;
    std::filesystem::create_directory(dir.file("docs"));
    dir.write("docs/page.md", "# A page\n\n## Making `new` shows, *twice*\n\n## Again\n\n## Again\n\n"
                              "## lumora — the viewer\n");
    dir.write("docs/pic.png", "x");
    const struct {
        const char *markdown;
        const char *fault; // empty: sound
    } rows[] = {
        {"[ok](docs/page.md) ![p](docs/pic.png) [web](https://example.org/x) [m](mailto:a@b)", ""},
        {"[a](docs/page.md#making-new-shows-twice) [b](docs/page.md#again-1) [c](#top)", ""},
        {"[d](docs/page.md#lumora--the-viewer) [e](docs/)", ""},
        {"# Top\n\n[f](docs/gone.md)", "link docs/gone.md: no such file"},
        {"![g](docs/missing.gif)", "image docs/missing.gif: no such file"},
        {"![h](docs)", "image docs: not a file"},
        {"[i](docs/page.md#again-2)", "no heading #again-2"},
        {"[j](#nowhere)", "no heading #nowhere"},
        {"[k](docs/pic.png#x)", "an anchor in a file that is not Markdown"},
        {"[l](/docs/page.md)", "absolute"},
        {"[m]()", "empty target"},
        {"| a | b |\n|---|---|\n| [n](docs/none.md) | x |\n", "docs/none.md: no such file"},
    };
    for (const auto &r : rows) {
        // Each row overwrites the same README, and the heading put before it is what "#top"
        // resolves to.
        dir.write("README.md", std::string("# Top\n\n") + r.markdown + "\n");
        std::vector<std::string> found = brokenlinks({dir.file("README.md")});
        if (!*r.fault) {
            EXPECT_TRUE(found.empty()) << r.markdown << "\n" << joined(found);
        } else {
            // Must stop the test on failure, since the next line reads found[0].
            ASSERT_EQ(found.size(), 1u) << r.markdown << "\n" << joined(found);
            EXPECT_NE(found[0].find(r.fault), std::string::npos) << found[0];
        }
    }
}

TEST(links, theReadmeAndEveryDocsPageLinkOnlyToWhatExists) {
    std::vector<std::string> files{SOURCE_DIR "/README.md"};
    std::vector<std::string> pages;
    // Only the files directly in docs/ are listed, not those in its subdirectories.
    for (const auto &e : fs::directory_iterator(SOURCE_DIR "/docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path().string());
    // With no pages the last loop would check nothing and pass.
    ASSERT_FALSE(pages.empty());
    files.insert(files.end(), pages.begin(), pages.end());
    std::set<std::string> reached;
    // One call over README and pages together, so that reached gathers the links from all of them
    // before the pages are looked up in it.
    std::vector<std::string> found = brokenlinks(files, reached);
    EXPECT_TRUE(found.empty()) << joined(found);
    // a page of the guide that no other page links to is lost to a reader
    for (const std::string &p : pages)
        EXPECT_TRUE(reached.count(fs::weakly_canonical(p).string())) << p << " is linked from no page";
}
