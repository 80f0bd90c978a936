// A host of eight threads that call the library in random order for a
// while: add, find, clearFiles, UnChronoSort, the readers, zipFile, testZip,
// listZip, getZipEntry, unzipFile, XPath and the utilities, on the XML files
// of SOURCES (which nothing changes meanwhile), writing into WORK:
//   stress_host SECONDS SOURCES WORK
// WORK gets archives\a<n>.zip (four names, so that zips meet on one target
// while others test, list and extract it), out\<thread>\<n>\ (extractions)
// and copies\. It checks what it can itself: every name read back is one
// that was added (no torn record), every XPath answer on those files is
// right, every status is one the call can give. It prints "wrong WHAT" for
// each wrong answer, "calls N" at the end, and exits 3 when it has not ended
// within SECONDS and a minute. Whether what it wrote is whole is for
// independent readers to judge.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramLibrary.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "XMLParser.h"
#include "base/Resource.h"
#include "frame/VelmorApi.h"

namespace {

std::mutex g_printing;

void say(const std::string& line) {
    const std::lock_guard<std::mutex> lock(g_printing);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int VELMOR_CALL keepGoing(unsigned long long, unsigned long long, int, int, void*) { return 1; }

class Stress {
public:
    Stress(const VelmorApi& api, std::string sources, std::string work)
        : m_api(api), m_sources(std::move(sources)), m_work(std::move(work)) {
        for (const std::string& name : namesIn(m_sources)) m_names.insert(m_sources + name);
        makeDir(m_work + "archives");
        makeDir(m_work + "out");
        makeDir(m_work + "copies");
    }

    void run(int thread, std::chrono::steady_clock::time_point end) {
        std::mt19937 random(static_cast<unsigned>(thread) * 7919u + 1u);
        for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
            callOne(thread, n, random);
            ++m_calls;
        }
    }
    long calls() const { return m_calls; }

private:
    std::string archive(std::mt19937& random) const {
        return m_work + "archives\\a" + std::to_string(random() % 4) + ".zip";
    }
    std::string anySource(std::mt19937& random) const {
        auto at = m_names.begin();
        std::advance(at, static_cast<long>(random() % m_names.size()));
        return *at;
    }
    void wrong(const std::string& what) { say("wrong " + what); }

    void expectStatus(const char* call, int status, std::initializer_list<int> allowed) {
        for (const int one : allowed)
            if (status == one) return;
        wrong(std::string(call) + " status " + std::to_string(status));
    }

    void callOne(int thread, int n, std::mt19937& random) {
        const std::string mine = std::to_string(thread) + "-" + std::to_string(n);
        switch (random() % 16) {
        case 0:
        case 1: m_api.CVELMOR_add(anySource(random).c_str()); break;
        case 2: m_api.CVELMOR_find((m_sources + (random() % 2 ? "*.xml" : "s1*.xml")).c_str()); break;
        case 3:
            if (random() % 4 == 0) m_api.CVELMOR_clearFiles();
            break;
        case 4: m_api.CVELMOR_UnChronoSort(); break;
        case 5:
        case 6: {
            const int count = m_api.CVELMOR_getNbFiles();
            if (count <= 0) break;
            char name[MAX_PATH] = {};
            const int index = static_cast<int>(random() % static_cast<unsigned>(count));
            const int length = m_api.CVELMOR_getFullNameSized(index, name, sizeof name);
            // An index the set no longer holds gives -1.
            if (length >= 0 && (m_names.count(name) == 0 || length != static_cast<int>(std::strlen(name))))
                wrong("name " + std::string(name));
            break;
        }
        case 7: {
            m_api.CVELMOR_zipFile(archive(random).c_str());
            // Another thread's test, listing or extraction may hold the
            // target open: it cannot be replaced then.
            expectStatus("zipFile", m_api.CVELMOR_ZipLastStatus(nullptr, 0),
                         {VELMOR_ZIP_WRITTEN, VELMOR_ZIP_NOTHING_TO_ZIP, VELMOR_ZIP_TARGET_IN_USE,
                          VELMOR_ZIP_WRITE_FAILED});
            break;
        }
        case 8:
            m_api.CVELMOR_testZip(archive(random).c_str());
            expectStatus("testZip", m_api.CVELMOR_ZipLastStatus(nullptr, 0),
                         {VELMOR_ZIP_WRITTEN, VELMOR_ZIP_NOT_AN_ARCHIVE});
            break;
        case 9: {
            const int entries = m_api.CVELMOR_listZip(archive(random).c_str());
            if (entries < 0) expectStatus("listZip", entries, {VELMOR_ZIP_NOT_AN_ARCHIVE});
            char name[MAX_PATH] = {};
            const int length = m_api.CVELMOR_getZipEntry(static_cast<int>(random() % 50), name, sizeof name, nullptr,
                                                         nullptr);
            if (length >= 0 && std::string(name).find(".xml") == std::string::npos)
                wrong("entry " + std::string(name));
            break;
        }
        case 10: {
            m_api.CVELMOR_SetUnzipReplace(static_cast<int>(random() % 2));
            const int status = m_api.CVELMOR_unzipFile(
                archive(random).c_str(), (m_work + "out\\" + std::to_string(thread) + "\\" + std::to_string(n % 5)).c_str(),
                nullptr);
            // A record added twice is a duplicate entry; a file extracted
            // before exists unless replace is on.
            expectStatus("unzipFile", status, {VELMOR_ZIP_WRITTEN, VELMOR_ZIP_INCOMPLETE, VELMOR_ZIP_NOT_AN_ARCHIVE});
            break;
        }
        case 11:
        case 12: {
            const int count = m_api.CVELMOR_getNbFiles();
            if (count <= 0) break;
            char text[16] = {};
            XPathStringResult result{text, sizeof text, 0};
            const int index = static_cast<int>(random() % static_cast<unsigned>(count));
            const int found = m_api.CVELMOR_XPathGetString(reinterpret_cast<intptr_t>("/r/a"),
                                                           reinterpret_cast<intptr_t>(&result), index);
            if (found == 1 && std::strcmp(text, "one") != 0) wrong("XPath answer " + std::string(text));
            if (found == 0 && m_api.CVELMOR_XPathLastStatus() != -1) wrong("XPath status " + std::to_string(m_api.CVELMOR_XPathLastStatus()));
            break;
        }
        case 13:
            if (!m_api.CVELMOR_CreateDirectories((m_work + "out\\dirs\\" + std::to_string(thread) + "\\" + mine).c_str()))
                wrong("CreateDirectories " + mine);
            break;
        case 14: {
            char shortPath[MAX_PATH];
            if (m_api.CVELMOR_GetShortPathName(anySource(random).c_str(), shortPath, MAX_PATH) == 0)
                wrong("GetShortPathName");
            break;
        }
        case 15:
            if (random() % 8 == 0) {
                m_api.CVELMOR_SetZipProgress(random() % 2 ? keepGoing : nullptr, nullptr);
            } else {
                const std::string from = anySource(random);
                const std::string to = m_work + "copies\\" + mine + "-" + from.substr(from.rfind('\\') + 1);
                if (!m_api.CVELMOR_copy(from.c_str(), to.c_str())) wrong("copy " + to);
            }
            break;
        }
    }

    const VelmorApi& m_api;
    const std::string m_sources;
    const std::string m_work;
    std::set<std::string> m_names;
    std::atomic<long> m_calls{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: stress_host SECONDS SOURCES WORK\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const std::string sources = std::string(argv[2]) + "\\";
    const std::string work = std::string(argv[3]) + "\\";
    velmor::UniqueModule lib;
    VelmorApi api;
    if (!loadProgramLibrary(lib, api)) return 1;
    const Watchdog watchdog("the stress's threads", static_cast<DWORD>(seconds + 60) * 1000);
    Stress stress(api, sources, work);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { stress.run(t, end); });
    for (std::thread& thread : threads) thread.join();
    say("calls " + std::to_string(stress.calls()));
    return 0;
}
