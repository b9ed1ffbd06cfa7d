// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/SystemError.h"

#include <cerrno>
#include <cstring>

// Some errno values share one text: EACCES and EPERM both mean no permission, and ENOSPC and
// EDQUOT both mean a full disk. Any other number gets strerror's text, decoded from the local
// 8-bit encoding.
QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EIO:
        return QStringLiteral("读写磁盘时出错（输入/输出错误）");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
