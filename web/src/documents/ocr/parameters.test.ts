import { beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineRun } from "./engine";
import { engineParameters } from "./parameters";

const engine = vi.hoisted(() => ({ runs: [] as EngineRun[] }));

vi.mock("./engine", () => ({
  runEngine: (run: EngineRun) => {
    engine.runs.push(run);
    return Promise.resolve({ text: "Zellteilung", confidence: 91 });
  },
}));
vi.mock("./picture", () => ({
  prepareForRecognition: () =>
    Promise.resolve({ image: new Uint8Array([1, 2, 3]), width: 1662, height: 1284 }),
}));
vi.mock("./render", () => ({
  renderPdfPage: (_pdf: Uint8Array, pageNumber: number) =>
    Promise.resolve({
      image: new Uint8Array([4, 5, 6]),
      width: 1224,
      height: 1584,
      pageNumber,
      origin: "pdf-page",
    }),
}));

const { recognizeImage, recognizePdfPages } = await import("./recognize");

beforeEach(() => {
  engine.runs.length = 0;
});

describe("the engine's settings by picture kind", () => {
  it.each([
    ["pdf-page", { user_defined_dpi: "144", tessedit_pageseg_mode: "3" }],
    ["picture", { tessedit_pageseg_mode: "3" }],
  ] as const)("a %s is recognised with %o", (origin, expected) => {
    expect(engineParameters(origin)).toStrictEqual(expected);
  });

  it("lets the engine judge a photo's resolution itself", async () => {
    const result = await recognizeImage(new Uint8Array([0xff, 0xd8, 0xff]), "photo-1");
    expect(result.text).toBe("Zellteilung");
    expect(engine.runs).toHaveLength(1);
    expect(engine.runs[0]!.parameters).not.toHaveProperty("user_defined_dpi");
  });

  it("tells the engine the resolution of every rendered PDF page", async () => {
    await recognizePdfPages(new Uint8Array([0x25]), [2, 5], "scan-1");
    expect(engine.runs.map((run) => run.parameters.user_defined_dpi)).toStrictEqual(["144", "144"]);
  });
});
