// How the window is drawn: through OpenGL only where the machine draws OpenGL in hardware.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace luckycode {

// True when `glRenderer` (an OpenGL context's GL_RENDERER) names a rasteriser that runs on the
// CPU, such as Mesa's llvmpipe, softpipe and swrast. An empty name counts as software too.
bool IsSoftwareRenderer(const QString& glRenderer);

// The GL_RENDERER of an OpenGL context made on the X display named by DISPLAY, as Qt's GLX
// path would make one; empty when there is no display, no GLX or no context. Loads the display's
// OpenGL driver into the process for the call.
QString ProbeX11GlRenderer();

// True when the machine draws OpenGL in hardware. On Linux: there is a GPU device, and the X
// display (when there is one) gives a context whose renderer is not a software one; an X
// server without direct rendering (Xvfb, most VNC and remote-desktop servers) hands out
// Mesa's software rasteriser even on a machine with a GPU. Elsewhere true.
bool HardwareOpenGlAvailable();

// Whether the window draws in software. `setting` is the value of LUCKYCODE_SOFTWARE_DRAWING:
// "1" for software, "0" for OpenGL; anything else (unset included) leaves the choice to
// `hardwareGl`, which is asked only then.
bool SoftwareDrawingChosen(const QByteArray& setting, const std::function<bool()>& hardwareGl);

// Makes the choice for this process and sets Qt Quick up for it (Qt WebEngine's view draws
// through Qt Quick). Call before the QApplication exists. Returns true for software drawing.
bool ChooseDrawingBackend();

}  // namespace luckycode
