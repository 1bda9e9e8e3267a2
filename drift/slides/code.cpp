// Fenced code in a slide's window, highlighted by GNU Source-highlight:
// its formatters are handed each token with the name of the element it
// is (keyword, string, ...), and ours append the token in that element's
// colour to the line being built.
#include <algorithm>
#include <map>
#include <memory>

#include <srchilite/formatter.h>
#include <srchilite/formatterparams.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include "slides/code.h"

namespace drift {

namespace {

// what of a code line is highlighted; far more than a window shows
constexpr size_t HIGHLIGHTBYTES = 512;

class colouring : public srchilite::Formatter {
public:
    colouring(glyphrow *&line, uint8_t a) : into(line), attr(a) {}
    void format(const std::string &s, const srchilite::FormatterParams *) override {
        for (char c : tocp437text(s)) into->push_back({static_cast<uint8_t>(c), attr});
    }

private:
    glyphrow *&into;
    uint8_t attr;
};

struct languages {
    srchilite::RegexRuleFactory rules;
    srchilite::LangDefManager defs{&rules};
    std::string dir = srchilite::Settings::retrieveDataDir();
    srchilite::LangMap map{dir, "lang.map"};
    std::map<std::string, srchilite::HighlightStatePtr> states;

    // The highlighting states of a fence's language, null when
    // Source-highlight has no definition of it.
    srchilite::HighlightStatePtr state(const std::string &lang) {
        auto it = states.find(lang);
        if (it != states.end()) return it->second;
        srchilite::HighlightStatePtr s;
        try {
            std::string file = map.getMappedFileName(lang);
            if (file.empty()) file = map.getMappedFileNameFromFileName("x." + lang);
            if (!file.empty()) s = defs.getHighlightState(dir, file);
        } catch (...) {
            s.reset(); // a definition it cannot read is a language it lacks
        }
        return states[lang] = s;
    }
};

std::vector<std::string> splitlines(const std::string &code) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < code.size()) {
        size_t nl = code.find('\n', at);
        if (nl == std::string::npos) nl = code.size();
        std::string line = code.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // tabs to the next multiple of four: the window has no tab stops
        std::string out;
        for (char c : line) {
            if (c == '\t')
                out.append(4 - out.size() % 4, ' ');
            else
                out += c;
        }
        lines.push_back(out);
        at = nl + 1;
    }
    return lines;
}

} // namespace

std::vector<glyphrow> highlightcode(const std::string &code, const std::string &lang, const theme &t) {
    std::vector<std::string> lines = splitlines(code);
    std::vector<glyphrow> out(lines.size());
    static languages known;
    srchilite::HighlightStatePtr state = lang.empty() ? nullptr : known.state(lang);
    if (state) {
        try {
            glyphrow *line = nullptr;
            auto as = [&](uint8_t attr) { return srchilite::FormatterPtr(new colouring(line, attr)); };
            srchilite::FormatterManager formatters(as(t.code));
            for (const char *e : {"keyword", "cbracket"}) formatters.addFormatter(e, as(t.keyword));
            for (const char *e : {"type", "usertype", "classname"}) formatters.addFormatter(e, as(t.type));
            for (const char *e : {"string", "regexp", "specialchar"}) formatters.addFormatter(e, as(t.string));
            for (const char *e : {"comment", "todo"}) formatters.addFormatter(e, as(t.comment));
            for (const char *e : {"number", "symbol"}) formatters.addFormatter(e, as(t.number));
            for (const char *e : {"preproc", "function", "label"}) formatters.addFormatter(e, as(t.preproc));
            srchilite::SourceHighlighter h(state);
            h.setFormatterManager(&formatters);
            srchilite::FormatterParams params;
            h.setFormatterParams(&params);
            for (size_t i = 0; i < lines.size(); i++) {
                line = &out[i];
                params.start = 0;
                // Source-highlight takes time by the square of a line's
                // length; the window shows 72 columns of it, so the rest is
                // given plain (cut where a character starts)
                size_t cut = std::min(lines[i].size(), HIGHLIGHTBYTES);
                while (cut < lines[i].size() && cut > 0 && (static_cast<uint8_t>(lines[i][cut]) & 0xC0) == 0x80) cut--;
                h.highlightParagraph(lines[i].substr(0, cut));
                for (char c : tocp437text(std::string_view(lines[i]).substr(cut))) out[i].push_back({static_cast<uint8_t>(c), t.code});
            }
            return out;
        } catch (...) {
            out.assign(lines.size(), {}); // drawn plain below
        }
    }
    for (size_t i = 0; i < lines.size(); i++)
        for (char c : tocp437text(lines[i])) out[i].push_back({static_cast<uint8_t>(c), t.code});
    return out;
}

} // namespace drift
