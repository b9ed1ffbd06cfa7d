// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/FsPath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace FsPath {

namespace {

// A byte that is not valid UTF-8 becomes EscapeBase plus the byte; only 0x80–0xFF can be invalid
// alone, so escapes lie in U+DC80–U+DCFF.
constexpr char16_t EscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at `at`, or 0 when the byte there does
// not start one (overlong forms, encoded surrogates and values past U+10FFFF
// are not valid).
int validSequenceLength(const uchar *at, qsizetype left, char32_t &codePoint)
{
    const uchar lead = at[0];
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // Each lead keeps its payload bits, and min is the smallest value that needs this length,
        // which rejects overlong forms: C0 80 decodes to 0, below 0x80.
        length = 2, codePoint = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (at[i] & 0x3F);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const int length = validSequenceLength(data + i, bytes.size() - i, codePoint);
        if (length == 0) {
            // A lone 0xE9 becomes U+DCE9, which encode turns back into the byte 0xE9.
            out += QChar(char16_t(EscapeBase + data[i]));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            out += QChar(QChar::highSurrogate(codePoint));
            out += QChar(QChar::lowSurrogate(codePoint));
        } else {
            out += QChar(char16_t(codePoint));
        }
        i += length;
    }
    return out;
}

QByteArray encode(QStringView path)
{
    QByteArray out;
    out.reserve(path.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // A low surrogate right after a high one is half of a real pair, not an escape.
        const bool paired = i > 0 && QChar::isHighSurrogate(path[i - 1].unicode());
        if (c < 0xDC80 || c > 0xDCFF || paired)
            continue;
        // The text between escapes is converted as UTF-8, so decode followed by encode gives back
        // the original bytes.
        out += path.mid(runStart, i - runStart).toUtf8();
        out += char(c - EscapeBase);
        runStart = i + 1;
    }
    out += path.mid(runStart).toUtf8();
    return out;
}

bool exists(const QString &path)
{
    struct stat st {
    };
    return !path.isEmpty() && ::stat(encode(path).constData(), &st) == 0;
}

bool isSymlink(const QString &path)
{
    struct stat st {
    };
    return !path.isEmpty() && ::lstat(encode(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString absolute(const QString &path)
{
    // An empty or absolute path is kept as it is; "." and ".." stay in the joined result, which is
    // not normalized.
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    char folder[PATH_MAX];
    // When the working folder cannot be read, for instance when it is longer than PATH_MAX, the
    // relative path comes back unchanged.
    if (!::getcwd(folder, sizeof folder))
        return path;
    return decode(folder) + u'/' + path;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A bare name lies in the working folder "."; "/a" lies in "/".
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString canonical(const QString &path)
{
    char resolved[PATH_MAX];
    if (path.isEmpty() || !::realpath(encode(path).constData(), resolved))
        return {};
    return decode(resolved);
}

QString linkTarget(const QString &path)
{
    if (!isSymlink(path))
        return {};
    // The fully resolved target comes first; when the chain cannot be resolved (a dangling link),
    // the link's own text is used, which may be relative to the link's folder.
    const QString resolved = canonical(path);
    if (!resolved.isEmpty())
        return resolved;
    char text[PATH_MAX];
    const ssize_t length = ::readlink(encode(path).constData(), text, sizeof text);
    // readlink adds no terminator, so the returned length bounds the text.
    return length > 0 ? decode(QByteArrayView(text, length)) : QString();
}

} // namespace FsPath
