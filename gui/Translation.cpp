// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6 names the types in the file dialog's type column ("Folder", "Drive",
// "Shortcut", ...) under the context QAbstractFileIconProvider; the
// catalog installed with Qt 6.4 still holds these words only under Qt 5's
// context, QFileDialog. This asks the catalog under the old name, so a
// folder's type reads 文件夹 and not "Folder".
class FileTypeWords final : public QTranslator
{
public:
    FileTypeWords(const QTranslator &catalog, QObject *parent)
        : QTranslator(parent)
        , m_catalog(catalog)
    {
    }

    QString translate(const char *context, const char *sourceText, const char *, int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return m_catalog.translate("QFileDialog", sourceText, nullptr, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator &m_catalog;
};

} // namespace

void useChineseLocale()
{
    // Numbers, sizes and dates follow the interface's language too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}

bool installChineseTranslation(QCoreApplication &app)
{
    useChineseLocale();
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Its owner is the catalog it reads, so neither outlives the other.
    QCoreApplication::installTranslator(new FileTypeWords(*translator, translator));
    return QCoreApplication::installTranslator(translator);
}
