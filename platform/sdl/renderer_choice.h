// Which renderer the real platform draws with. On a real GPU the first
// accelerated renderer SDL offers (OpenGL on X11). Where OpenGL would be
// drawn on the CPU by a software rasterizer (Mesa's llvmpipe, softpipe or
// swrast, and the like: every machine without a GPU), SDL's own software
// renderer drawing straight into the window costs a fraction of the CPU and
// memory. A renderer the player names through SDL's hints always wins.
//
// Pure pieces, tested alone; window.cpp makes the choice.
#pragma once

// Whether an OpenGL renderer string (glGetString(GL_RENDERER)) names a
// rasterizer that runs on the CPU.
bool IsSoftwareRasterizer(const char* glRenderer);

// Whether the device folder (normally "/dev") holds a GPU a graphics driver
// could use: a DRM node (dri/card*, dri/renderD*) or NVIDIA's control
// device. Without one, OpenGL can only be drawn in software, and asking it
// which rasterizer it uses would cost a start-up's worth of time and memory.
bool HasGpuDevice(const char* deviceFolder);
