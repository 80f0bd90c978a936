/*
 * Keeps the settings for later operations behind one lock. Setters replace a single field, while
 * now copies them all at once, so an operation working from its copy is unaffected by later
 * changes.
 */
#include "fileset/SharedSettings.h"

#include <mutex>
#include <utility>

OperationSettings SharedSettings::now() const {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    return m_settings;
}

// Copies just this string, sparing a query the other settings.
std::string SharedSettings::xpathNamespaces() const {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    return m_settings.xpathNamespaces;
}

void SharedSettings::setProgress(velmor::ZipProgressSink progress) {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    m_settings.progress = progress;
}

void SharedSettings::setZipTest(bool enabled) {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    m_settings.zipTest = enabled;
}

void SharedSettings::setXPathNamespaces(std::string declarations) {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    // The text arrived by value, so copying the caller's string is done before the lock is taken.
    m_settings.xpathNamespaces = std::move(declarations);
}

void SharedSettings::setZipUpdate(velmor::ZipUpdate mode) {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    m_settings.zipUpdate = mode;
}

void SharedSettings::setUnzipReplace(bool enabled) {
    const std::lock_guard<velmor::Monitor> lock(m_lock);
    m_settings.unzipReplace = enabled;
}
