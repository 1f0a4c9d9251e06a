// How the window is drawn: through OpenGL only where the machine draws OpenGL in hardware.
#include "app/DrawingBackend.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#ifdef LUCKYCODE_HAVE_GLX
// Xlib's macros (None, Bool, Status) clash with Qt's names: these come last.
#include <GL/gl.h>
#include <GL/glx.h>
#endif

namespace luckycode {

bool IsSoftwareRenderer(const QString& glRenderer) {
    // Mesa's CPU rasterisers and the software renderers other systems report. A GPU's name may
    // mention LLVM ("AMD Radeon ... LLVM 15"), so llvmpipe is matched whole.
    static const char* const kSoftware[] = {"llvmpipe",    "softpipe",
                                            "swrast",      "software rasterizer",
                                            "swiftshader", "microsoft basic render driver",
                                            "gdi generic", "apple software renderer"};
    if (glRenderer.trimmed().isEmpty()) return true;
    for (const char* name : kSoftware)
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

#ifdef LUCKYCODE_HAVE_GLX
namespace {

// An X error (a GLX request the server refuses) must not end the process, which is what
// Xlib's default handler does.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// An OpenGL context on a never-mapped 1x1 window of `display`; everything it made goes in
// reverse order.
class GlxProbe {
public:
    explicit GlxProbe(Display* display) : m_display(display) {
        int attributes[] = {GLX_RGBA, None};
        m_visual = glXChooseVisual(m_display, DefaultScreen(m_display), attributes);
        if (!m_visual) return;
        const ::Window root = RootWindow(m_display, m_visual->screen);
        m_colormap = XCreateColormap(m_display, root, m_visual->visual, AllocNone);
        XSetWindowAttributes windowAttributes{};
        windowAttributes.colormap = m_colormap;
        m_window = XCreateWindow(m_display, root, 0, 0, 1, 1, 0, m_visual->depth, InputOutput,
                                 m_visual->visual, CWColormap, &windowAttributes);
        m_context = glXCreateContext(m_display, m_visual, nullptr, True);
        m_current = m_context && glXMakeCurrent(m_display, m_window, m_context);
    }
    ~GlxProbe() {
        if (m_current) glXMakeCurrent(m_display, None, nullptr);
        if (m_context) glXDestroyContext(m_display, m_context);
        if (m_window) XDestroyWindow(m_display, m_window);
        if (m_colormap) XFreeColormap(m_display, m_colormap);
        if (m_visual) XFree(m_visual);
    }
    GlxProbe(const GlxProbe&) = delete;
    GlxProbe& operator=(const GlxProbe&) = delete;

    QString Renderer() const {
        if (!m_current) return {};
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return name ? QString::fromLatin1(name) : QString();
    }

private:
    Display* m_display;
    XVisualInfo* m_visual = nullptr;
    Colormap m_colormap = 0;
    ::Window m_window = 0;
    GLXContext m_context = nullptr;
    bool m_current = false;
};

}  // namespace

QString ProbeX11GlRenderer() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    const auto previousHandler = XSetErrorHandler(IgnoreXError);
    QString renderer;
    {
        const GlxProbe probe(display);
        renderer = probe.Renderer();
        XSync(display, False);
    }
    XCloseDisplay(display);
    XSetErrorHandler(previousHandler);
    return renderer;
}
#else
QString ProbeX11GlRenderer() {
    return {};
}
#endif

bool HardwareOpenGlAvailable() {
#ifdef Q_OS_LINUX
    // Without a GPU device, any OpenGL there is runs on the CPU; deciding here spares loading a
    // driver at every start on the machines this matters for.
    const bool gpuDevice = !QDir(QStringLiteral("/dev/dri"))
                                .isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot) ||
                           QFile::exists(QStringLiteral("/dev/nvidiactl"));
    if (!gpuDevice) return false;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return true;
    return !IsSoftwareRenderer(ProbeX11GlRenderer());
#else
    return true;
#endif
}

bool SoftwareDrawingChosen(const QByteArray& setting, const std::function<bool()>& hardwareGl) {
    const QByteArray value = setting.trimmed();
    if (value == "1") return true;
    if (value == "0") return false;
    return !hardwareGl();
}

bool ChooseDrawingBackend() {
    const bool software =
        SoftwareDrawingChosen(qgetenv("LUCKYCODE_SOFTWARE_DRAWING"), HardwareOpenGlAvailable);
    // Software drawing keeps the whole window in Qt's raster paths: the web view renders its
    // frames into an image and a repaint of one control flushes that control's pixels alone,
    // where OpenGL would compose the whole window anew.
    if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

}  // namespace luckycode
