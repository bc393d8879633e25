#include "app/pixel_probe.h"

#include "input/source_view.h"

QString probeText(const SourceViews& views, int x, int y)
{
    return QString::fromStdString(probeText(x, y, views.probe.pixel(x, y)));
}

QString probeText(const Picture& source, int viewWidth, int x, int y)
{
    const ProbePoint p = probePoint(x, y, source.width(), viewWidth);
    return QString::fromStdString(probeText(x, y, source.pixel(p.column, p.row)));
}
