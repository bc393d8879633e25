#include "app/pixel_probe.h"

#include "common/rounding.h"

QPoint probePoint(int srcWidth, int viewWidth, int x, int y)
{
    const float f = static_cast<float>(srcWidth) / static_cast<float>(viewWidth);
    // The product of a float and an int is exact in double for any mouse coordinate.
    return {roundHalfEven(static_cast<double>(x) * f), roundHalfEven(static_cast<double>(y) * f)};
}

QString probeText(const Picture& source, int viewWidth, int x, int y)
{
    const QPoint p = probePoint(source.width(), viewWidth, x, y);
    const TColor c = source.pixel(p.x(), p.y());
    return QStringLiteral("%1/%2 R:%3 G:%4 B:%5")
        .arg(x)
        .arg(y)
        .arg(c & 0xFF)
        .arg((c >> 8) & 0xFF)
        .arg((c >> 16) & 0xFF);
}
