// The real open-file dialog, driven from a second thread as a person would:
// find the dialog, type into its file-name field, press OK or Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "TestFiles.h"
#include "TraceCapture.h"
#include "VelmorHost.h"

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

// Waits on its own thread for the dialog of the calling thread and acts on it.
class DialogDriver {
public:
    explicit DialogDriver(std::function<void(HWND)> act)
        : m_thread([this, act, owner = GetCurrentThreadId()] {
              for (int i = 0; i < 600; ++i) {
                  if (HWND dialog = findDialog(owner)) {
                      Sleep(200);  // let it finish laying out
                      act(dialog);
                      m_acted = true;
                      return;
                  }
                  Sleep(50);
              }
          }) {}
    ~DialogDriver() { m_thread.join(); }

    bool acted() const { return m_acted; }

private:
    std::atomic<bool> m_acted{false};
    std::thread m_thread;
};

void typeAndPress(HWND dialog, const std::string& text, int button) {
    HWND field = fileNameField(dialog);
    for (char c : text) SendMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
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
};

TEST_F(Explorer, CancelAddsNothing) {
    host.add("C:\\before");
    TraceCapture trace;
    {
        DialogDriver driver([](HWND dialog) {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        });
        host.explorer(kFilter, dir.path().c_str());
    }
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"In CVELMOR_explorer\n"}));
    ASSERT_EQ(host.getNbFiles(), 1);
    EXPECT_EQ(host.fullName(0), "C:\\before");
}

TEST_F(Explorer, OneFileAddsItsFullPath) {
    {
        DialogDriver driver([](HWND dialog) { typeAndPress(dialog, "a.csv", IDOK); });
        host.explorer(kFilter, dir.path().c_str());
        ASSERT_EQ(host.getNbFiles(), 1);
    }
    EXPECT_EQ(host.fullName(0), dir / "a.csv");
    EXPECT_EQ(host.getSize(0), 5);
    EXPECT_EQ(host.date(0), "06/05/2010 07:08:10");
}

TEST_F(Explorer, TwoFilesAreAddedInTheDialogsOrder) {
    {
        DialogDriver driver([](HWND dialog) { typeAndPress(dialog, "\"a.csv\" \"b.csv\"", IDOK); });
        host.explorer(nullptr, dir.path().c_str());
    }
    ASSERT_EQ(host.getNbFiles(), 2);
    EXPECT_EQ(host.fullName(0), dir / "a.csv");
    EXPECT_EQ(host.fullName(1), dir / "b.csv");
    EXPECT_EQ(host.getSize(1), 3);
}
