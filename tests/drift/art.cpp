/*
 * Turns canvases, pages, loss lists, screen windows and titles into plain strings that a test can
 * compare whole, and supplies the art, records and command runs that produce them. Both picture
 * overloads end in the same drawing routine over character and attribute pairs, so their results
 * can be compared with each other. Failures on the way are reported as test expectations and do
 * not stop the test.
 */
#include "art.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace arttest {

namespace {

// stride is in bytes and may exceed cols * 2, so a narrow picture can be cut from a wider page.
// Nothing is checked against the buffer's size: cols and rows must fit it.
std::string draw(const uint8_t *cells, size_t stride, int cols, int rows) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = 0; r < rows; r++) {
        std::string text, attrs;
        for (int c = 0; c < cols; c++) {
            const uint8_t *cell = cells + static_cast<size_t>(r) * stride + static_cast<size_t>(c) * 2;
            char ch = static_cast<char>(cell[0]);
            // NUL, 7Fh and the bytes from 80h up become '~' too, and a real '.' looks the same as
            // a space.
            text += cell[0] == ' ' ? '.' : cell[0] > ' ' && cell[0] < 0x7F ? ch : '~';
            attrs += hex[cell[1] >> 4];
            attrs += hex[cell[1] & 15];
        }
        out += text + " " + attrs + "\n";
    }
    return out;
}

} // namespace

std::string picture(const drift::canvas &c, int cols, int rows) {
    std::vector<uint8_t> cells;
    for (int r = 0; r < rows; r++)
        for (int x = 0; x < cols; x++) {
            // Each cell is asked of the canvas, so the picture may reach past its height: at()
            // answers for rows never written.
            drift::cell k = c.at(x, r);
            cells.push_back(k.ch);
            cells.push_back(k.attr);
        }
    return draw(cells.data(), static_cast<size_t>(cols) * 2, cols, rows);
}

// A page row is 80 cells of two bytes, hence the stride of 160 whatever cols is.
std::string picture(const drift::page &p, int cols, int rows) { return draw(p.data(), 160, cols, rows); }

drift::canvas read(std::string_view bytes, drift::format f, int width) {
    drift::canvas c;
    drift::importoptions o;
    o.width = width;
    std::string error = drift::importart(bytes, f, o, c);
    // An error fails the test but the canvas is still returned, so the caller's later checks run
    // on whatever was read.
    EXPECT_EQ(error, "");
    return c;
}

drift::sauce textrecord(int w, bool ice) {
    drift::sauce s;
    s.title = "Test";
    s.datatype = 1;
    s.filetype = 1;
    s.tinfo1 = static_cast<uint16_t>(w);
    s.tflags = ice ? drift::SAUCEICE : 0;
    s.font = "IBM VGA";
    return s;
}

std::string withsauce(std::string_view art, const drift::sauce &s) {
    std::string out(art);
    out += '\x1a';
    out += drift::buildsauce(s);
    return out;
}

std::string losses(const drift::canvas &c) {
    std::string out;
    for (const drift::loss &l : c.losses) out += l.text() + "\n";
    return out;
}

ran run(int (*command)(const std::vector<std::string> &), const std::vector<std::string> &args) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int code = command(args);
    fflush(stdout);
    // The order here must follow the fields of ran: err comes before out.
    ran r{code, testing::internal::GetCapturedStderr(), testing::internal::GetCapturedStdout()};
    return r;
}

inside::inside(const std::string &dir) {
    char buf[4096];
    // Saved before the move, since the destructor goes back to it.
    was = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(chdir(dir.c_str()), 0);
}

inside::~inside() { EXPECT_EQ(chdir(was.c_str()), 0); }

void windowrows(const unsigned char *cells, const drift::layout &l, std::vector<std::string> &rows,
                std::vector<std::vector<unsigned char>> &attrs) {
    for (int y = l.top; y < l.top + l.rows; y++) {
        std::string t = testing_support::rowtext(cells, y, l.left, l.left + l.cols - 1);
        std::vector<unsigned char> a = testing_support::rowattrs(cells, y, l.left, l.left + l.cols - 1);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
        // is erased.
        t.erase(t.find_last_not_of(' ') + 1);
        // Cut to the text's length so that both vectors stay in step, cell for cell.
        a.resize(t.size());
        rows.push_back(t);
        attrs.push_back(a);
    }
    // Blank rows between text rows stay, which keeps later rows at their index.
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
        attrs.pop_back();
    }
}

std::vector<std::string> rowsof(const drift::bigtext &t) {
    std::vector<std::string> out;
    for (int y = 0; y < t.height; y++) {
        std::string r;
        for (int x = 0; x < t.width; x++) r += t.at(x, y).ink ? char(t.at(x, y).ch) : ' ';
        r.erase(r.find_last_not_of(' ') + 1);
        out.push_back(r);
    }
    return out;
}

} // namespace arttest
