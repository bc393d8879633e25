/*
 * Rebuilds a path's bytes from left to right, one component at a time, so that each folder already
 * has its real bytes when the next component is looked up in it.
 */
#include "app/path_bytes.h"

#include <dirent.h>

#include <QFile>
#include <QStringList>

namespace {

std::string bytesOf(const QString& text)
{
    const QByteArray encoded = QFile::encodeName(text);
    return {encoded.constData(), static_cast<std::size_t>(encoded.size())};
}

// The one entry of `folder` that Qt shows as `component`, or its plain
// encoding where there is none or more than one.
std::string matchEntry(const std::string& folder, const QString& component)
{
    std::string found;
    int matches = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (QFile::decodeName(entry->d_name) == component) {
                found = entry->d_name;
                ++matches;
            }
        }
        ::closedir(dir);
    }
    // Names that differ only in a byte such as \xe4 or \xf6 show alike, and picking one could name
    // the wrong file; a folder that cannot be opened counts zero matches.
    return matches == 1 ? found : bytesOf(component);
}

}  // namespace

std::string pathBytes(const QString& path, const std::string& proposedName)
{
    if (!path.contains(QChar::ReplacementCharacter)) return bytesOf(path);
    const QStringList components = path.split(u'/');
    std::string bytes;  // the path up to the component at hand
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString& component = components[i];
        // For "/a/b" the first component is empty, so "a" is sought in "/"; a relative path starts
        // in ".".
        const std::string folder = i == 0 ? "." : bytes.empty() ? "/" : bytes;
        std::string part;
        // The proposed name is tried before the folder, so it wins even over an entry that shows
        // the same.
        if (!component.contains(QChar::ReplacementCharacter))
            part = bytesOf(component);
        else if (i + 1 == components.size() && !proposedName.empty() && shownPath(proposedName) == component)
            part = proposedName;
        else
            part = matchEntry(folder, component);
        if (i > 0) bytes += '/';
        bytes += part;
    }
    return bytes;
}

QString shownPath(const std::string& bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
