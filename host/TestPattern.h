// A test aid: a fixed picture of coloured quads laid over the running scene, so window and headless frames
// have something to compare.
#pragma once

namespace host {

// Adds the pattern (node name "test-pattern", on top) to the running scene unless it holds it already;
// nothing without a running scene. Called once per frame by the runner with --test-pattern.
void ensureTestPattern();

}  // namespace host
