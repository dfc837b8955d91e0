// Shared by the fuzz targets: the entry points libFuzzer calls (and the
// corpus replay of the test suite calls in the same way), a scratch folder
// for the files the loaders read, and the splitting of an input into parts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Every target defines both (the set-up may do nothing).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace omx::fuzz {

// A folder of this process, made at the first call and removed at exit.
QString scratch_folder();

// Points the common documents folder (OHMSENTRIX_DOCUMENTS) at the scratch
// folder and makes the program folder in it; returns the program folder.
QString use_scratch_documents();

// Replaces the file with the bytes; aborts when that fails (the target would
// test nothing).
void write_file(const QString &path, const QByteArray &bytes);

// The input as bytes.
inline QByteArray bytes_of(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input cut at every separator byte (the separators are dropped; an
// empty input gives one empty part).
QList<QByteArray> parts(const uint8_t *data, size_t size, char separator);

// Aborts with a message when a property of the code under test fails: a
// finding like a crash.
void expect(bool condition, const char *what);

} // namespace omx::fuzz
