#include "input/fit.h"
// Not yet written: stands here so that everything links while the real one is built.
FitSize fitSize(int w, int h) { return {w, h}; }
void drawScaled(const Picture&, Picture&) {}
void FitPicture(const Picture& src, Picture& fit) { fit = src; }
