// The mark of a scene base: tips are added to the last child of the running scene that carries it.
#pragma once

class XJTipHost {
public:
    virtual ~XJTipHost() = default;
};
