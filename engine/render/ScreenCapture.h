// Reading the bound framebuffer back into an image.
#pragma once

namespace eng {

class Image;

// The rectangle in framebuffer pixels (origin bottom-left) as an autoreleased RGBA image, top row first;
// null for an empty or negative rectangle. GL thread only.
Image* readFramebufferToImage(int x, int y, int width, int height);
// The whole current viewport.
Image* readViewportToImage();

}  // namespace eng
