// What tells the real platform that OpenGL would be drawn on the CPU.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/renderer_choice.h"

namespace {

TEST(RendererChoice, SoftwareRasterizersAreKnownByTheirRendererStrings) {
  struct Case {
    const char* glRenderer;
    bool software;
  };
  // The hard rows are the near misses: the AMD string holds "LLVM 15.0.6" just as the llvmpipe one
  // does, yet names a real GPU, so LLVM in the text must not decide. An empty or null string
  // counts as not software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},  // Mesa's classic swrast
      {"Mesa X11 swrast", true},
      {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},  // OpenGL on Vulkan on the CPU
      {"Google SwiftShader", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},  // WSL without a GPU
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (NVIDIA GeForce RTX 3070)", false},  // a virtual machine's host GPU
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSoftwareRasterizer(c.glRenderer), c.software)
        << (c.glRenderer ? c.glRenderer : "(null)");
  }
}

// A made-up device folder: empty, then with the nodes a GPU driver makes.
class GpuDeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a literal.
    char pattern[] = "/tmp/spellrun_devices_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // rmdir takes only empty folders, so the files go first, then dri, then the folder itself.
    for (const std::string& path : made) remove(path.c_str());
    rmdir((folder + "/dri").c_str());
    rmdir(folder.c_str());
  }
  void Make(const std::string& name) {
    // Fails harmlessly when dri is already there, so its result is not looked at.
    mkdir((folder + "/dri").c_str(), 0700);
    std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    made.push_back(path);
  }
  std::string folder;
  std::vector<std::string> made;
};

TEST_F(GpuDeviceFolder, NoDriNodesMeansNoGpu) {
  EXPECT_FALSE(HasGpuDevice(folder.c_str()));
  // A dri folder with some other entry in it is not enough.
  Make("dri/by-path-placeholder");
  EXPECT_FALSE(HasGpuDevice(folder.c_str()));
  EXPECT_FALSE(HasGpuDevice("/nonexistent/devices"));
  EXPECT_FALSE(HasGpuDevice(nullptr));
}

TEST_F(GpuDeviceFolder, ARenderNodeACardOrNvidiaControlIsAGpu) {
  for (const char* node : {"dri/renderD128", "dri/card0", "nvidiactl"}) {
    // Each node is removed before the next is made, so each has to be recognised without the
    // others. Plain empty files stand in for the device nodes.
    Make(node);
    EXPECT_TRUE(HasGpuDevice(folder.c_str())) << node;
    remove(made.back().c_str());
    made.pop_back();
  }
}

}  // namespace
