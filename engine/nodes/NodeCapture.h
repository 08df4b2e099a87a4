// Screen captures: the frame as shown, or the running scene or one node drawn into an image.
#pragma once

#include <string>

namespace eng {

class Image;
class Node;

// FRAME: the frame's pixel size; DESIGN: the design size (one pixel a point).
enum class CaptureSize { FRAME, DESIGN };

// The default framebuffer as last drawn (frame size, upright), autoreleased; null without a GL view.
Image* captureFrame();
// The running scene drawn afresh into an image covering the design area, autoreleased; null on failure.
Image* captureScreen(CaptureSize size = CaptureSize::FRAME);
// The node (and its subtree) drawn where it stands in the world, over a transparent design area.
Image* captureNode(Node* node, CaptureSize size = CaptureSize::FRAME);
// captureFrame written as a PNG (folders made on the way); false when nothing was written.
bool saveFrameToFile(const std::string& path);

}  // namespace eng
