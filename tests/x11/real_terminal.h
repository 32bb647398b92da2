// The terminal started as the program starts it, its port on a pty module, its main
// window shown and holding the keyboard on a real display.
#pragma once
#include "../terminal/terminal_fixture.h"
#include "real_input.h"

class RealTerminal : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        plat::InstallFontSubstitutes(); // as the program starts: the forms' fonts drawn by ours
        module = std::make_unique<PtyModule>(1);
        Start();
        ASSERT_TRUE(comPort.PortOpen);
        ASSERT_TRUE(real::ShowActive(frmMain));
    }
};
