#include "core/Toolkit.h"

namespace {

// Used until the application installs its real toolkit: it answers every
// question with the safest choice and shows nothing.
class SilentToolkit final : public Toolkit
{
public:
    int messageBox(const QString &, int style, const QString &) override
    {
        if (style == MsgStyle::QuestionYesNoCancel)
            return MsgAnswer::Cancel;
        if (style == MsgStyle::QuestionYesNo || style == MsgStyle::WarningYesNo)
            return MsgAnswer::No;
        return MsgAnswer::Ok;
    }
    void beep() override {}
    QString nowText() override { return {}; }
    FileDialogOutcome fileDialog(const FileDialogRequest &) override { return {}; }
    void aboutBox(QObject *, const QString &, const QString &) override {}
};

SilentToolkit g_silent;
Toolkit *g_current = &g_silent;

} // namespace

Toolkit &Toolkit::instance()
{
    return *g_current;
}

void Toolkit::install(Toolkit *toolkit)
{
    g_current = toolkit ? toolkit : &g_silent;
}
