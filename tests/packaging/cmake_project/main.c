/* Prints the code of one pixel of each picture, read from its array as the
   include file's comment describes the bytes: width, height, then 2-bit
   codes four to a byte, the first pixel in the lowest bits, rows running on. */
#include <stdio.h>

#include "gradient.inc"
#include "portrait.inc"
#include "stripes.inc"

static int code(const unsigned char* picture, int x, int y)
{
    const int i = y * picture[0] + x;
    return (picture[2 + i / 4] >> (2 * (i % 4))) & 3;
}

int main(void)
{
    printf("%d %d %d\n", code(stripes, 5, 3), code(portrait, 60, 100), code(gradient, 40, 70));
    return 0;
}
