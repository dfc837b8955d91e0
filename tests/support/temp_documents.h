// A temporary common documents folder for one test: the program's folders and
// files go there and never into a user's real documents.
#pragma once

#include <QByteArray>
#include <QString>
#include <QFile>
#include <QTemporaryDir>

namespace omx::test {

class TempDocuments {
public:
    TempDocuments()
        : previous_(qgetenv("OHMSENTRIX_DOCUMENTS"))
    {
        qputenv("OHMSENTRIX_DOCUMENTS", QFile::encodeName(dir_.path()));
    }
    ~TempDocuments()
    {
        if (previous_.isEmpty())
            qunsetenv("OHMSENTRIX_DOCUMENTS");
        else
            qputenv("OHMSENTRIX_DOCUMENTS", previous_);
    }
    QString path() const { return dir_.path(); }
    QString program_folder() const { return dir_.path() + "/quorvel/Ohmsentrix 4710"; }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace omx::test
