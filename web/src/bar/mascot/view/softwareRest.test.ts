import { describe, expect, it } from "vitest";
import { isSoftwareRenderer } from "./softwareRest";

describe("software renderers", () => {
  it.each([
    ["llvmpipe (LLVM 15.0.6, 256 bits)", true],
    ["Mesa/X.org, llvmpipe (LLVM 19.1.7, 256 bits)", true],
    ["Google SwiftShader", true],
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true],
    ["softpipe", true],
    ["Software Rasterizer", true],
    ["Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false],
    ["AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false],
    ["WebKit WebGL", false],
    ["", false],
    [null, false],
  ])("%j draws on the main processor: %s", (name, software) => {
    expect(isSoftwareRenderer(name)).toBe(software);
  });
});
