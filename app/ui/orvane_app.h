#pragma once
// COrvanePcMFCApp: starts the program — options, theme, language, the single-instance
// rule, the demo environment when asked — and runs the main window until it closes.

namespace solvikar {

class COrvanePcMFCApp {
public:
    int Run(int argc, char** argv);
};

}  // namespace solvikar
