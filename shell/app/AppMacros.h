// Global scale factors set once at launch, and the build switches every scene reads.
#pragma once

// Visible size over design size; 1.0 until launch sets them. Layouts scale by TO_SCALE_HEIGHT only.
extern float TO_SCALE_WIDTH;
extern float TO_SCALE_HEIGHT;

// Compile-time switches; all off in this configuration.
constexpr bool IS_CHINA_AUDIT = false;
constexpr bool DEBUG_APP = false;
constexpr bool DEBUG_NO_ADS = false;

// The design resolution of every layout.
constexpr float kDesignWidth = 1363.0f;
constexpr float kDesignHeight = 768.0f;
