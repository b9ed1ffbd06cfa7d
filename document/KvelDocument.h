#pragma once

#include "document/ItemModel.h"

#include <QObject>
#include <QString>

class PropertyBag;

// One open document: its items, its path and its title, and what it does
// with files (load, pack, compare, save) and on closing. Prompts go through
// the toolkit; the document window only presents this.
class KvelDocument : public QObject
{
    Q_OBJECT

public:
    explicit KvelDocument(QObject *parent = nullptr);

    ItemModel &model() { return m_model; }
    const ItemModel &model() const { return m_model; }
    const QString &sDocPath() const { return m_model.sDocPath; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // The window that owns the file dialogs.
    void setDialogOwner(QObject *owner) { m_dialogOwner = owner; }

    void LoadKvel(const QString &sPath, bool IsReload);
    int GetKvelPack(PropertyBag &pb) const;
    bool KvelCompare(const QString &sPath) const;
    // 0 when written, 1 when nothing was written (cancelled or failed).
    int SaveKvel(bool IsSaveAs = false);
    // The check before closing: true when the document may close.
    bool queryClose();

Q_SIGNALS:
    void captionChanged(const QString &caption);
    // The document now holds exactly the file at `path`: after a successful
    // load or reload, and after each successful save (the file watch and the
    // recovery record follow these).
    void fileLoaded(const QString &path);
    void fileSaved(const QString &path);

private:
    void failLoad(const QString &path, bool isReload, const QString &text, const QString &title);
    QString chooseSaveTarget(bool isSaveAs, bool &cancelled);

    ItemModel m_model;
    QString m_caption = QStringLiteral("untlt");
    QObject *m_dialogOwner = nullptr;
};
