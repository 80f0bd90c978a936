// What the host set for later operations: the progress callback, the
// read-back test of each zip, what a zip does with an archive at its
// target, and the replacing of existing files on extraction. Under a lock of their own; an operation reads them once, as
// it begins, so a change another thread makes meanwhile applies to the next.
#pragma once

#include <string>

#include "base/Monitor.h"
#include "zip/ZipProgress.h"
#include "zip/ZipRequest.h"

struct OperationSettings {
    velmor::ZipProgressSink progress;
    bool zipTest = false;
    bool unzipReplace = false;
    velmor::ZipUpdate zipUpdate = velmor::ZipUpdate::New;
    // The namespace bindings of XPath queries (UTF-8), empty for none.
    std::string xpathNamespaces;
};

class SharedSettings {
public:
    // The settings as they stand.
    OperationSettings now() const;
    // The XPath bindings alone, which every query reads.
    std::string xpathNamespaces() const;
    void setProgress(velmor::ZipProgressSink progress);
    void setZipTest(bool enabled);
    void setUnzipReplace(bool enabled);
    void setZipUpdate(velmor::ZipUpdate mode);
    void setXPathNamespaces(std::string declarations);

private:
    mutable velmor::Monitor m_lock;
    OperationSettings m_settings;
};
