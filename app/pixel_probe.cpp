/*
 * Formats the probe colour kept for a view point as text.
 */
#include "app/pixel_probe.h"

#include "input/source_view.h"

QString probeText(const SourceViews& views, int x, int y)
{
    return QString::fromStdString(probeText(x, y, views.probe.pixel(x, y)));
}
