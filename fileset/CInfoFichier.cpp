/*
 * Compares file records field by field and writes one to the trace output piece by piece.
 */
#include "fileset/CInfoFichier.h"

#include <cstdio>

#include "base/Trace.h"

using velmor::trace;

// m_lSize needs no test of its own: setSize derives it from m_llSize.
bool CInfoFichier::operator==(const CInfoFichier& other) const {
    return m_sFullName == other.m_sFullName && m_usDate == other.m_usDate &&
           m_usTime == other.m_usTime && m_llSize == other.m_llSize;
}

void CInfoFichier::dumpStruct() const {
    char number[24];
    trace("CInfoFichier::dumpStruct\n");
    trace("    m_sFullName: '");
    trace(m_sFullName.c_str());
    trace("'\n");
    trace("    m_usDate: '");
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(m_usDate));
    trace(number);
    trace("'\n");
    trace("    m_usTime: '");
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(m_usTime));
    trace(number);
    trace("'\n");
    trace("    m_lSize: '");
    // Shows the low 32 bits as signed, so a size of 3000000000 bytes prints as -1294967296.
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(m_lSize));
    trace(number);
    trace("'\n");
}
