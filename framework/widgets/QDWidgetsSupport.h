// Small helpers shared by the widget kinds: the premultiplication switch around one load, the gray program.
#pragma once

namespace qdwidgets {

// Turns premultiplication on decode off for its lifetime when asked, and puts the previous setting back,
// also when the load inside fails.
class PremultiplyOff {
public:
    explicit PremultiplyOff(bool active);
    ~PremultiplyOff();
    PremultiplyOff(const PremultiplyOff&) = delete;
    PremultiplyOff& operator=(const PremultiplyOff&) = delete;

private:
    bool _active;
    bool _previous = true;
};

// Makes QDBase's gray mode draw with the "gray" sprite shader (once per process).
void installGrayProgram();

}  // namespace qdwidgets
