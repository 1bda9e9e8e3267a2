// PLACEHOLDER until the effects land: the image is copied in one step.
#include "engine.h"

int16_t lasteffect;
uint16_t clockorder[2000];

void transition(const unsigned char *image) {
    memcpy(videobuf, image, IMAGEBYTES);
    delay(10);
}
