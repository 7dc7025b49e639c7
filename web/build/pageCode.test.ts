import { describe, expect, it } from "vitest";
import type { Rolldown } from "vite";
import { workspaceCodeFiles } from "./pageCode";

type Chunk = {
  fileName: string;
  imports: string[];
  css?: string[];
  entry?: boolean;
  facade?: string;
};

function bundle(chunks: Chunk[]): Rolldown.OutputBundle {
  return Object.fromEntries(
    chunks.map((chunk) => [
      chunk.fileName,
      {
        type: "chunk",
        fileName: chunk.fileName,
        imports: chunk.imports,
        isEntry: chunk.entry ?? false,
        facadeModuleId: chunk.facade ?? null,
        viteMetadata: { importedCss: new Set(chunk.css ?? []), importedAssets: new Set() },
      },
    ]),
  ) as unknown as Rolldown.OutputBundle;
}

const HTML = '<script type="module" crossorigin src="/assets/index-1.js"></script>';

describe("the workspace page's code files", () => {
  it("are the page's chunks the entry does not load, dependencies first, then style sheets", () => {
    const files = workspaceCodeFiles(
      bundle([
        { fileName: "assets/index-1.js", imports: ["assets/react-1.js"], entry: true },
        { fileName: "assets/react-1.js", imports: [] },
        {
          fileName: "assets/shared-1.js",
          imports: ["assets/react-1.js"],
          css: ["assets/shared-1.css"],
        },
        {
          fileName: "assets/WorkspacePage-1.js",
          imports: ["assets/react-1.js", "assets/shared-1.js", "assets/index-1.js"],
          css: ["assets/WorkspacePage-1.css"],
          facade: "/repo/web/src/views/WorkspacePage.tsx",
        },
        {
          fileName: "assets/BarPage-1.js",
          imports: ["assets/shared-1.js"],
          facade: "/repo/web/src/bar/BarPage.tsx",
        },
        { fileName: "assets/documents.js", imports: [], entry: true },
      ]),
      HTML,
    );
    expect(files).toEqual([
      "/assets/shared-1.js",
      "/assets/WorkspacePage-1.js",
      "/assets/shared-1.css",
      "/assets/WorkspacePage-1.css",
    ]);
  });

  it("fail the build when the page's chunk is gone", () => {
    expect(() => workspaceCodeFiles(bundle([]), HTML)).toThrow(/workspace page/);
  });
});
