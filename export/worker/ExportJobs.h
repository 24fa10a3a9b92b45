#pragma once

#include "ExportParams.h"

#include <QString>
#include <QStringList>

#include <functional>

// The three exports as plain functions; ExportMainOperation runs them on its thread. Each one
// writes into params.savePath and never replaces or removes a file that was there before.
struct ExportResult
{
    // The folder (image export) or the document written; empty when nothing was written.
    QString path;
    // Pictures that were not exported (unreadable, not writable, no free name), in list order.
    QStringList skipped;
};

// Copies of the pictures, scaled and encoded by the parameters, under their own file names (or
// "_copy_" names when those are taken). Succeeds when at least one picture was written.
ExportResult exportImages(const QStringList& files, const ExportParams& params);

// One PDF document named by makeUniqueName, the page size and the orientation. Written into an
// unnamed file of the target folder (or, where the file system has none, under a hidden partial
// name) and given its name when complete; succeeds when at least one picture was drawn.
ExportResult exportPdf(const QStringList& files, const ExportParams& params);

// One OFD package with one A4 page per picture. Written under a partial name and renamed when
// complete; succeeds when at least one page was written. The pictures are staged below the
// current folder (data/.cacheofd), so only one OFD export may run at a time in one process.
ExportResult exportOfd(const QStringList& files, const ExportParams& params);

// Test seam: called on the export's thread with a picture's index just before that picture's
// output is written into the target (a copy, a PDF page, an OFD page's staged image), so that a
// test can hold an export half-way and change its target meanwhile. Set it only while no export
// runs; empty (the default) calls nothing.
void setExportStepHook(std::function<void(int index)> hook);

// The same seam for a test driver preloaded into the unchanged program, which links this library
// statically: the program exports this one symbol (and nothing calls it unless a driver does).
// A null hook removes it.
extern "C" void qvSetExportStepHook(void (*hook)(int index));
