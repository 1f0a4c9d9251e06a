// Tests of the drawing choice: the renderer names, the variable that overrides the choice, and
// the probe of a real X display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "app/DrawingBackend.h"

namespace luckycode {
namespace {

struct RendererRow {
    const char* name;
    const char* renderer;
    bool software;
};

TEST(DrawingBackendTest, RecognisesSoftwareRenderers) {
    const RendererRow rows[] = {
        {"Mesa llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Mesa softpipe", "softpipe", true},
        {"Mesa classic swrast", "Mesa X11 swrast", true},
        {"Mesa's generic name", "Software Rasterizer", true},
        {"Windows without a driver", "GDI Generic", true},
        {"Direct3D's WARP", "Microsoft Basic Render Driver", true},
        {"no renderer", "", true},
        {"Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD, whose name mentions LLVM", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)",
         false},
        {"NVIDIA", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"a virtual machine's host GPU", "virgl (Mesa Intel(R) Xe Graphics)", false},
    };
    for (const RendererRow& row : rows)
        EXPECT_EQ(IsSoftwareRenderer(QString::fromLatin1(row.renderer)), row.software) << row.name;
}

struct ChoiceRow {
    const char* name;
    const char* setting;
    bool hardwareGl;
    bool software;
    bool platformAsked;
};

TEST(DrawingBackendTest, TheVariableOverridesWhatThePlatformOffers) {
    const ChoiceRow rows[] = {
        {"unset, no hardware", "", false, true, true},
        {"unset, hardware", "", true, false, true},
        {"1 on a GPU machine", "1", true, true, false},
        {"0 without a GPU", "0", false, false, false},
        {"spaces around", " 1 ", true, true, false},
        {"another value leaves it to the platform", "yes", true, false, true},
    };
    for (const ChoiceRow& row : rows) {
        bool asked = false;
        const bool software = SoftwareDrawingChosen(row.setting, [&] {
            asked = true;
            return row.hardwareGl;
        });
        EXPECT_EQ(software, row.software) << row.name;
        // Asking loads a GL driver: not done when the variable decides.
        EXPECT_EQ(asked, row.platformAsked) << row.name;
    }
}

// An Xvfb server on a display number of its own choosing, for the length of a test.
class PrivateXvfb {
public:
    bool Start() {
        m_process.start(QStringLiteral("Xvfb"),
                        {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
        if (!m_process.waitForStarted(5000)) return false;
        QByteArray said;
        while (!said.contains('\n') && m_process.waitForReadyRead(10000))
            said += m_process.readAllStandardOutput();
        bool ok = false;
        m_number = said.trimmed().toInt(&ok);
        return ok;
    }
    ~PrivateXvfb() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QByteArray Name() const { return ":" + QByteArray::number(m_number); }

private:
    QProcess m_process;
    int m_number = -1;
};

// Runs in a process of its own: probes a private Xvfb, says the renderer on stderr and exits
// with 0 when it is a software one, 1 when it is not, 2 when there was no display.
[[noreturn]] void ProbeXvfbAndExit() {
    QString renderer;
    {
        PrivateXvfb xvfb;
        if (!xvfb.Start()) std::_Exit(2);
        qputenv("DISPLAY", xvfb.Name());
        renderer = ProbeX11GlRenderer();
    }
    std::fprintf(stderr, "renderer: %s\n", qPrintable(renderer));
    std::fflush(stderr);
    // No exit handlers: the GL driver's allocations stay behind, and LeakSanitizer could not
    // name the driver once it is unloaded.
    std::_Exit(renderer.isEmpty() ? 2 : IsSoftwareRenderer(renderer) ? 0 : 1);
}

TEST(DrawingBackendTest, ProbeOfAnXServerWithoutDirectRenderingGivesSoftware) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    // A fresh process for the probe, which loads the display's GL driver; "threadsafe" starts
    // it anew rather than forking this one with its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Xvfb has no direct rendering, so a GL client gets Mesa's CPU rasteriser on any machine.
    EXPECT_EXIT(ProbeXvfbAndExit(), testing::ExitedWithCode(0), "renderer: .+");
}

// Restores DISPLAY as it was.
class DisplayVariable {
public:
    DisplayVariable() : m_had(qEnvironmentVariableIsSet("DISPLAY")), m_value(qgetenv("DISPLAY")) {}
    ~DisplayVariable() {
        if (m_had)
            qputenv("DISPLAY", m_value);
        else
            qunsetenv("DISPLAY");
    }

private:
    bool m_had;
    QByteArray m_value;
};

TEST(DrawingBackendTest, ProbeWithoutADisplayGivesNothing) {
    const DisplayVariable restore;
    qunsetenv("DISPLAY");
    EXPECT_EQ(ProbeX11GlRenderer(), QString());
}

}  // namespace
}  // namespace luckycode
