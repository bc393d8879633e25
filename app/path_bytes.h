#pragma once
// File names travel through the program as the bytes the file system uses.
// Qt hands them out as QString, and a name that is not valid UTF-8 (an old
// "b\xe4r.bmp" in Latin-1) comes back with U+FFFD in place of the bytes it
// cannot show, so encoding the QString again names no file. Such a component
// is found again among the names its folder really holds.

#include <QString>
#include <string>

// The bytes of `path`, with every component that Qt could not show matched
// to the one entry of its folder that shows as it does. A last component
// that shows as `proposedName` (the bytes of a name the program offered, a
// file that need not exist yet) takes those bytes.
std::string pathBytes(const QString& path, const std::string& proposedName = {});

// A path's bytes as Qt shows them.
QString shownPath(const std::string& bytes);
