#pragma once
// The text scale each window paints with: text sized in pixels keeps its size in a window's
// own units. Render thread only.

void SetWindowTextScale(float x, float y, float z);
