// The real open-file dialog, driven from a second thread as a person would:
// find the dialog, type into its file-name field, press OK or Cancel.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CurrentDir.h"
#include "base/CodePage.h"
#include "base/Resource.h"
#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"
#include "frame/VELMORExports.h"

namespace {

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

bool haveDisplay() {
    char display[256];
    return !underWine() || GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

struct DialogSearch {
    HWND found;
};

BOOL CALLBACK checkWindow(HWND window, LPARAM param) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && IsWindowVisible(window)) {
        reinterpret_cast<DialogSearch*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND findDialog(DWORD threadId) {
    DialogSearch search{nullptr};
    EnumThreadWindows(threadId, checkWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK checkEdit(HWND window, LPARAM param) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "Edit") return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// The file-name field: the edit inside control cmb13 (a combo box, extended in
// some versions), or edit edt1 in older dialog templates.
HWND fileNameField(HWND dialog) {
    HWND edit = nullptr;
    if (HWND combo = GetDlgItem(dialog, 0x47c)) {
        EnumChildWindows(combo, checkEdit, reinterpret_cast<LPARAM>(&edit));
        if (edit) return edit;
    }
    return GetDlgItem(dialog, 0x480);
}

void press(HWND dialog, int button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Waits on its own thread for the dialog of the calling thread and acts on
// it. While the dialog stays open it acts again (a click posted before the
// dialog takes input is lost), unless the action is one of a kind; when it
// gives up it cancels the dialog, so that a failure ends the test with its
// message instead of hanging it.
class DialogDriver {
public:
    enum class Action { Repeatable, OnceOnly };

    explicit DialogDriver(std::function<void(HWND)> act, Action kind = Action::Repeatable)
        : m_thread([this, act, kind, owner = GetCurrentThreadId()] { drive(owner, act, kind); }) {}
    ~DialogDriver() { finish(); }

    bool acted() const { return m_acted; }
    // Waits for the driver: empty when the dialog appeared and closed as the
    // action had it close, else what went wrong.
    std::string finish() {
        if (m_thread.joinable()) m_thread.join();
        return m_problem;
    }

private:
    void drive(DWORD owner, const std::function<void(HWND)>& act, Action kind) {
        HWND dialog = nullptr;
        for (int i = 0; i < 1200 && dialog == nullptr; ++i) {
            dialog = findDialog(owner);
            if (dialog == nullptr) Sleep(50);
        }
        if (dialog == nullptr) {
            m_problem = "no dialog appeared within 60 s";
            return;
        }
        Sleep(200);  // let it finish laying out
        for (int attempt = 0; attempt < 3; ++attempt) {
            act(dialog);
            m_acted = true;
            for (int i = 0; i < 200 && IsWindow(dialog) && IsWindowVisible(dialog); ++i) Sleep(50);
            if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return;
            if (kind == Action::OnceOnly) break;
        }
        m_problem = "the dialog stayed open after the action; cancelled";
        press(dialog, IDCANCEL);
    }

    std::atomic<bool> m_acted{false};
    std::string m_problem;
    std::thread m_thread;
};

// The library's dialog is a Unicode one: the name is set in UTF-16, whole,
// so that acting again gives the same text.
void typeAndPress(HWND dialog, const std::wstring& text, int button) {
    SetWindowTextW(fileNameField(dialog), text.c_str());
    press(dialog, button);
}

const char kFilter[] = "CSV files\0*.csv\0All files\0*.*\0";

}  // namespace

class Explorer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display: set DISPLAY (the test command starts Xvfb)";
        writeFile(dir / "a.csv", "1,2,3");
        setModified(dir / "a.csv", 2010, 5, 6, 7, 8, 10);
        writeFile(dir / "b.csv", "4,5");
    }
    VelmorHost host;
    TempDir dir;
    // The dialog makes the folder it showed the current directory, which
    // then could not be removed: the one before is restored first.
    CurrentDir restoredCurrentDir{"."};
};

TEST_F(Explorer, CancelAddsNothing) {
    host.CVELMOR_add("C:\\before");
    TraceCapture trace;
    {
        DialogDriver driver([](HWND dialog) { press(dialog, IDCANCEL); });
        host.CVELMOR_explorer(kFilter, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"In CVELMOR_explorer\n"}));
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), "C:\\before");
}

TEST_F(Explorer, OneFileAddsItsFullPath) {
    {
        DialogDriver driver([](HWND dialog) { typeAndPress(dialog, L"a.csv", IDOK); });
        host.CVELMOR_explorer(kFilter, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
        ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    }
    EXPECT_EQ(host.fullName(0), dir / "a.csv");
    EXPECT_EQ(host.CVELMOR_getSize(0), 5);
    EXPECT_EQ(host.date(0), "06/05/2010 07:08:10");
}

TEST_F(Explorer, TwoFilesAreAddedInTheDialogsOrder) {
    {
        DialogDriver driver([](HWND dialog) { typeAndPress(dialog, L"\"a.csv\" \"b.csv\"", IDOK); });
        host.CVELMOR_explorer(nullptr, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), dir / "a.csv");
    EXPECT_EQ(host.fullName(1), dir / "b.csv");
    EXPECT_EQ(host.CVELMOR_getSize(1), 3);
}

namespace {

BOOL CALLBACK checkOtherDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<std::pair<HWND, HWND>*>(param);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (window != search->first && std::string(className) == "#32770" && IsWindowVisible(window)) {
        search->second = window;
        return FALSE;
    }
    return TRUE;
}


}  // namespace

// A typed name that names no file is refused by the dialog: its message is
// answered, the dialog cancelled, and nothing is added.
TEST_F(Explorer, ATypedNameThatDoesNotExistAddsNothing) {
    bool refused = false;
    {
        DialogDriver driver([&refused](HWND dialog) {
            typeAndPress(dialog, L"missing.csv", IDOK);
            std::pair<HWND, HWND> search{dialog, nullptr};
            for (int i = 0; i < 100 && !search.second; ++i) {
                Sleep(50);
                EnumThreadWindows(GetWindowThreadProcessId(dialog, nullptr), checkOtherDialog,
                                  reinterpret_cast<LPARAM>(&search));
            }
            refused = search.second != nullptr;
            if (refused) press(search.second, IDOK);
            Sleep(200);
            press(dialog, IDCANCEL);
        }, DialogDriver::Action::OnceOnly);
        host.CVELMOR_explorer(kFilter, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    EXPECT_TRUE(refused) << "the dialog showed no message for a missing file";
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
}

// A dozen long names at once: far more than MAX_PATH characters together.
TEST_F(Explorer, ADozenLongNamesAreAllAdded) {
    std::string typed;
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "quarterly-report-with-a-rather-long-name-" + std::to_string(10 + i) + ".csv";
        writeFile(dir / name, std::to_string(i));
        typed += "\"" + name + "\" ";
        expected.push_back(dir / name);
    }
    ASSERT_GT(typed.size(), 500u);
    {
        DialogDriver driver([&typed](HWND dialog) {
            // The whole text at once.
            SetWindowTextA(fileNameField(dialog), typed.c_str());
            press(dialog, IDOK);
        });
        host.CVELMOR_explorer(kFilter, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    std::vector<std::string> added;
    for (int i = 0; i < host.CVELMOR_getNbFiles(); ++i) added.push_back(host.fullName(i));
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
}

// An initial folder the system cannot take is left out: the dialog still
// opens, and cancelling it adds nothing.
TEST_F(Explorer, AnOverLongInitialFolderIsLeftOut) {
    const std::string longFolder = dir.path() + std::string(5000, 'd');
    {
        DialogDriver driver([](HWND dialog) { press(dialog, IDCANCEL); });
        host.CVELMOR_explorer(kFilter, longFolder.c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    EXPECT_EQ(host.CVELMOR_getNbFiles(), 0);
}

namespace {

// Calls an export with every argument zero or null: each export takes that
// and returns at once.
template <typename Result, typename... Parameters>
void callWithZeros(Result(VELMOR_CALL* exported)(Parameters...)) {
    exported(Parameters{}...);
}

}  // namespace

// The open dialog holds no lock: every other export, called meanwhile from
// other threads, returns while it is open, a record added meanwhile is
// there, and the selection joins the set after it when the dialog closes.
TEST_F(Explorer, EveryExportAnswersWhileTheDialogIsOpen) {
    std::vector<std::pair<std::string, std::function<void()>>> exports;
#define VELMOR_CALL_WITH_ZEROS(name, ordinal, result, parameters) \
    if (std::string(#name) != "explorer") exports.emplace_back(#name, [this] { callWithZeros(host.CVELMOR_##name); });
    VELMOR_EXPORT_LIST(VELMOR_CALL_WITH_ZEROS)
#undef VELMOR_CALL_WITH_ZEROS
    std::vector<std::atomic<bool>> returned(exports.size());
    std::vector<std::thread> callers;
    std::vector<std::string> stillWaiting;
    std::atomic<int> countWhileOpen{-1};
    {
        DialogDriver driver([&](HWND dialog) {
            for (std::size_t i = 0; i < exports.size(); ++i)
                callers.emplace_back([&, i] {
                    exports[i].second();
                    returned[i] = true;
                });
            callers.emplace_back([&] {
                host.CVELMOR_add((dir / "b.csv").c_str());
                countWhileOpen = host.CVELMOR_getNbFiles();
            });
            // Ten seconds for calls that take milliseconds; a call that
            // waits for the dialog waits for good.
            for (int wait = 0; wait < 200 && (countWhileOpen < 0 || std::count(returned.begin(), returned.end(), true) <
                                                                         static_cast<long>(exports.size()));
                 ++wait)
                Sleep(50);
            for (std::size_t i = 0; i < exports.size(); ++i)
                if (!returned[i]) stillWaiting.push_back(exports[i].first);
            typeAndPress(dialog, L"a.csv", IDOK);
        }, DialogDriver::Action::OnceOnly);
        host.CVELMOR_explorer(kFilter, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
        EXPECT_TRUE(driver.acted());
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(stillWaiting, std::vector<std::string>{});
    EXPECT_EQ(countWhileOpen, 1);
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), dir / "b.csv");
    EXPECT_EQ(host.fullName(1), dir / "a.csv");
}

// The initial folder is handed to the dialog while a separator and a name
// still fit after it within MAX_PATH: one of 257 characters is where the
// dialog opens; one of 258 (which crashes Wine's dialog) or 260 is left out,
// and the dialog opens where the system chooses.
TEST_F(Explorer, TheInitialFolderLeavesRoomForAName) {
    for (const std::size_t length : {std::size_t{257}, std::size_t{258}, std::size_t{260}}) {
        std::string folder = dir / std::to_string(length);
        CreateDirectoryA(folder.c_str(), nullptr);
        while (folder.size() < length) {
            std::size_t level = std::min<std::size_t>(length - folder.size() - 1, 60);
            if (length - folder.size() - 1 - level == 1) --level;  // no level of nothing after it
            folder += "\\" + std::string(level, 'f');
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        ASSERT_EQ(folder.size(), length);
        std::string opened;
        {
            DialogDriver driver([&](HWND dialog) {
                // The library's dialog is a Unicode one, which answers in UTF-16.
                wchar_t path[1024] = {};
                SendMessageW(dialog, CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(path));
                opened = velmor::toWide(CP_ACP, folder) == path ? folder : "another folder";
                press(dialog, IDCANCEL);
            });
            host.CVELMOR_explorer(kFilter, folder.c_str());
            EXPECT_EQ(driver.finish(), "") << length;
            EXPECT_TRUE(driver.acted()) << length;
        }
        EXPECT_EQ(opened == folder, length == 257) << length << ": " << opened;
    }
}

namespace {

const std::wstring kGreekName = L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1";

}  // namespace

// In the UTF-8 mode the filter, the folder and the selection are UTF-8: a
// folder and a file named in Greek come back as they are.
TEST_F(Explorer, TheUtf8ModeTakesAndGivesNamesInAnyScript) {
    const std::wstring folder = velmor::toWide(CP_ACP, dir.path()) + kGreekName;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\" + kGreekName + L".csv";
    writeFile(file, "");
    ASSERT_EQ(host.CVELMOR_SetTextCodePage(CP_UTF8), 1);
    const std::string filter = velmor::wideToUtf8(kGreekName) + std::string(1, '\0') + "*.csv" + std::string(2, '\0');
    {
        DialogDriver driver([](HWND dialog) { typeAndPress(dialog, kGreekName + L".csv", IDOK); });
        host.CVELMOR_explorer(filter.c_str(), velmor::wideToUtf8(folder).c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    EXPECT_EQ(host.CVELMOR_FindLastSkipped(), 0);
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    char name[1024] = {};
    host.CVELMOR_getFullNameSized(0, name, sizeof name);
    EXPECT_EQ(std::string(name), velmor::wideToUtf8(file));
}

// In the default mode a name the ANSI code page cannot hold comes back as
// the short path, which opens the file.
TEST_F(Explorer, TheAnsiModeGivesTheShortFormOfANameOutsideTheCodePage) {
    const std::wstring file = velmor::toWide(CP_ACP, dir.path()) + kGreekName + L".csv";
    writeFile(file, "");
    {
        DialogDriver driver([](HWND dialog) { typeAndPress(dialog, kGreekName + L".csv", IDOK); });
        host.CVELMOR_explorer(kFilter, dir.path().c_str());
        EXPECT_EQ(driver.finish(), "");
    }
    ASSERT_EQ(host.CVELMOR_getNbFiles(), 1);
    const std::string name = host.fullName(0);
    EXPECT_EQ(name.find('?'), std::string::npos) << name;
    EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << name;
}

// A host whose other thread makes its first window call just as the first
// dialog opens (dialog_race.exe): each run's dialog appears and is
// cancelled. Under Wine that first call loads the display driver while the
// dialog's libraries load, which could hang both threads for good; a run
// that does not end in 20 s counts as hung, and ends the test.
TEST(ExplorerRace, AnotherThreadsFirstWindowCallDoesNotHangTheDialog) {
    if (!haveDisplay()) GTEST_SKIP() << "no display: set DISPLAY (the test command starts Xvfb)";
    const std::string commandLine =
        "\"" + programDir() + "fixtures\\dialog_race.exe\" \"" + programDir() + "VELMOR.dll\"";
    constexpr int kRuns = 24;
    constexpr int kAtOnce = 4;
    int hung = 0;
    int failed = 0;
    for (int begun = 0; begun < kRuns && hung == 0; begun += kAtOnce) {
        std::vector<velmor::UniqueHandle> runs;
        for (int i = 0; i < kAtOnce; ++i) {
            std::vector<char> line(commandLine.begin(), commandLine.end());
            line.push_back('\0');
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                       &process))
                << GetLastError();
            CloseHandle(process.hThread);
            runs.emplace_back(process.hProcess);
        }
        for (const velmor::UniqueHandle& run : runs) {
            if (WaitForSingleObject(run.get(), 20000) != WAIT_OBJECT_0) {
                ++hung;
                TerminateProcess(run.get(), 1);
                WaitForSingleObject(run.get(), 5000);
                continue;
            }
            DWORD code = 1;
            GetExitCodeProcess(run.get(), &code);
            if (code != 0) ++failed;
        }
    }
    EXPECT_EQ(hung, 0) << "of " << kRuns << " runs";
    EXPECT_EQ(failed, 0) << "of " << kRuns << " runs";
}
