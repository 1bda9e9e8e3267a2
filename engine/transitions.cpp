// The eleven ways a screen image comes onto the screen. Every effect
// copies straight from the image into video memory (the push effects also
// move what is already there) and paces itself only with delay(); delay
// presents first, so each step is seen whole before its wait.
#include <numbers>

#include "engine.h"

#include "dosnames.h"

int16_t lasteffect;
uint16_t clockorder[2000];

namespace {

unsigned char *vcell(int row, int col) { return videobuf + (row - 1) * 160 + (col - 1) * 2; }

const unsigned char *icell(const unsigned char *image, int row, int col) {
    return image + (row - 1) * 160 + (col - 1) * 2;
}

void copycell(const unsigned char *image, int row, int col) {
    memcpy(vcell(row, col), icell(image, row, col), 2);
}

void copyrow(const unsigned char *image, int row) { memcpy(vcell(row, 1), icell(image, row, 1), 160); }

void copynumber(const unsigned char *image, int k) { memcpy(videobuf + 2 * k, image + 2 * k, 2); }

// sin and cos of x radians, |x| <= pi/4, by their series (the terms left
// out are far below the last bit): one table needs no maths library,
// whose shared pages would be a good part of an idle viewer's memory.
double seriessin(double x) {
    double x2 = x * x, term = x, sum = x;
    for (int n = 1; n <= 12; n++) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}

double seriescos(double x) {
    double x2 = x * x, term = 1, sum = 1;
    for (int n = 1; n <= 12; n++) {
        term *= -x2 / ((2.0 * n - 1) * (2.0 * n));
        sum += term;
    }
    return sum;
}

// sin of a whole number of degrees, exact wherever the value is 0, 1/2 or
// 1: a hand sample that lands on a cell boundary must fall on the same
// side every time, and a rounded sine could put it on either.
double degsin(int deg) {
    deg %= 360;
    switch (deg) {
    case 0: case 180: return 0.0;
    case 30: case 150: return 0.5;
    case 210: case 330: return -0.5;
    case 90: return 1.0;
    case 270: return -1.0;
    default: break;
    }
    double sign = deg >= 180 ? -1.0 : 1.0;
    if (deg >= 180) deg -= 180;
    if (deg > 90) deg = 180 - deg;
    double r = deg <= 45 ? seriessin(deg * std::numbers::pi / 180.0) : seriescos((90 - deg) * std::numbers::pi / 180.0);
    return sign * r;
}

int floorof(double v) {
    int i = static_cast<int>(v);
    return v < i ? i - 1 : i;
}

// The order in which a hand turning clockwise about the top-left corner of
// cell (13, 40), one degree at a time, first touches each cell.
int buildclock() {
    static bool seen[2000];
    int n = 0;
    for (int a = 0; a < 360; a++) {
        double s = degsin(a), c = degsin(a + 90);
        for (int d = 0;; d++) {
            double y = 12.0 - d * c, x = 39.0 + d * s;
            int row = floorof(y) + 1;
            int col = floorof(x) + 1;
            if (row < 1 || row > 25 || col < 1 || col > 80) break;
            int k = (row - 1) * 80 + (col - 1);
            if (!seen[k]) {
                seen[k] = true;
                clockorder[n++] = static_cast<uint16_t>(2 * k);
            }
        }
    }
    return n;
}

// Built before main, so the table is whole before the first transition.
const int clockcells = buildclock();

void (*const effects[11])(const unsigned char *) = {
    fxcharattr, fxweave, fxpushleft, fxpushdown, fxscatter, fxvblinds,
    fxhblinds, fxdrop, fxrings, fxcomb, fxclock,
};

} // namespace

void transition(const unsigned char *image) {
    int16_t e;
    do {
        // the product needs 32 bits: 32767 x 11 is past the 16-bit range
        int32_t r = rand();
        e = static_cast<int16_t>(r * 11 / 32768);
    } while (e == lasteffect);
    lasteffect = e;
    effects[e](image);
}

void fxcharattr(const unsigned char *image) {
    for (int s = 1; s <= 80; s++) {
        for (int r = 1; r <= 25; r++) {
            vcell(r, s)[0] = icell(image, r, s)[0];
            vcell(r, 81 - s)[1] = icell(image, r, 81 - s)[1];
        }
        delay(10);
    }
}

void fxweave(const unsigned char *image) {
    for (int s = 1; s <= 80; s++) {
        for (int r = 25; r >= 1; r -= 2) {
            copycell(image, r, 81 - s);
            if (r <= 23) copycell(image, r + 1, s);
        }
        delay(10);
    }
}

void fxpushleft(const unsigned char *image) {
    for (int s = 1; s <= 80; s++) {
        int n = 81 - s;
        for (int r = 1; r <= 25; r++) {
            memmove(vcell(r, 1), vcell(r, 2), static_cast<size_t>(n - 1) * 2);
            copycell(image, r, n);
        }
        delay(10);
    }
}

void fxpushdown(const unsigned char *image) {
    for (int i = 1; i <= 25; i++) {
        for (int r = 24; r >= i; r--) memcpy(vcell(r + 1, 1), vcell(r, 1), 160);
        copyrow(image, i);
        delay(20);
    }
}

void fxscatter(const unsigned char *image) {
    for (int i = 0; i < 50; i++) {
        for (int j = 0; j < 40; j++) copynumber(image, 50 * j + i);
        delay(15);
    }
}

void fxvblinds(const unsigned char *image) {
    for (int i = 0; i < 10; i++) {
        for (int j = 0; j < 200; j++) copynumber(image, 10 * j + i);
        delay(50);
    }
}

void fxhblinds(const unsigned char *image) {
    for (int i = 0; i < 5; i++) {
        for (int band = 0; band < 5; band++) copyrow(image, 1 + 5 * band + i);
        delay(60);
    }
}

void fxdrop(const unsigned char *image) {
    for (int c = 1; c <= 61; c += 20) {
        for (int n = 25; n >= 1; n--) {
            for (int i = 0; i <= 25 - n; i++) memcpy(vcell(i + 1, c), icell(image, n + i, c), 40);
            delay(11);
        }
    }
}

void fxrings(const unsigned char *image) {
    for (int i = 0; i <= 12; i++) {
        for (int c = i + 1; c <= 80 - i; c++) copycell(image, i + 1, c);
        for (int r = i + 2; r <= 25 - i; r++) copycell(image, r, 80 - i);
        for (int c = 79 - i; c >= i + 1; c--) copycell(image, 25 - i, c);
        for (int r = 24 - i; r >= i + 2; r--) copycell(image, r, i + 1);
        delay(20);
    }
}

void fxcomb(const unsigned char *image) {
    for (int i = 1; i <= 25; i++) {
        for (int j = 1; j <= 79; j += 2) {
            copycell(image, i, j);
            copycell(image, 26 - i, j + 1);
        }
        delay(20);
    }
}

void fxclock(const unsigned char *image) {
    for (int p = 0; p < 2000; p++) {
        unsigned o = clockorder[p];
        videobuf[o] = image[o];
        videobuf[o + 1] = image[o + 1];
        if (p % 4 == 0) delay(1);
    }
}
